#pragma once

#include "analysis/EncodeSettings.h"

#include <QObject>
#include <QStringList>
#include <memory>

class ToolRun;
struct Notification;

// The preview: the player on the source as it would be encoded, on one chapter, on a command
// line of the tools window, or on an encoded file. One at a time. Its remote's buttons become
// single keys on the player's standard input; "PAUSE" in its output keeps the play/pause state in
// step. The argument builders are pure, for the rules to be checked without a player.
class PreviewPlayer : public QObject
{
    Q_OBJECT
public:
    explicit PreviewPlayer(QObject* parent = nullptr);
    ~PreviewPlayer() override;

    // The source with the encode's crop, size, range, sound track and subtitles; from a second
    // of the source when given (the crop sheet plays from its slider).
    static QStringList sourceArguments(const EncodeSettings& s, const SourceDescription& source,
                                       int fromSecond = 0);
    // One chapter (from 1) of a DVD.
    static QStringList chapterArguments(const EncodeSettings& s, const SourceDescription& source,
                                        int chapter);
    // An encoded file: its index rebuilt unless the setting says no. mpv takes its own options
    // and reads no keys from a pipe: it plays without the remote.
    static QStringList fileArguments(const QString& file, const QString& program = {});
    static bool isMpv(const QString& program);
    // The program that plays encoded files: the one chosen in the preferences (a path, or a name
    // found on PATH), else our player. Empty when the chosen one cannot be found.
    static QString fileProgram();

    bool previewSource(const EncodeSettings& s, const SourceDescription& source,
                       int fromSecond = 0);
    bool previewChapter(const EncodeSettings& s, const SourceDescription& source, int chapter);
    bool previewCommand(const QStringList& arguments, const QString& build);
    bool previewFile(const QString& file);

    bool isRunning() const;
    // Does the running player take the remote's keys?
    bool controllable() const { return m_controllable; }
    bool paused() const { return m_paused; }
    QString lastError() const { return m_error; }

    // The remote's buttons.
    void playPause();
    void stop();
    void forward();
    void backward();

signals:
    void started();
    void pausedChanged(bool paused);
    void ended();
    // A preview was asked while one runs, or of nothing: why, in words.
    void refused(const QString& reason);
    // The player could not be started, or ended on an error: why, in words.
    void failed(const QString& reason);

private:
    bool start(const QString& program, const QStringList& arguments);
    void send(const char* key, bool playing);
    void onOutput(const QString& text);

    std::unique_ptr<ToolRun> m_run;
    bool m_paused = false;
    bool m_controllable = true;
    QString m_error;
};
