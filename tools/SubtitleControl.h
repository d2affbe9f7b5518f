#pragma once

#include "services/UpdateRecord.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class ToolRun;

// The subtitle panel as logic: the maker's subtitle editor (whether it is installed, its version
// against the one announced, its launch) and the conversion of an SRT file by quillet.
class SubtitleControl : public QObject
{
    Q_OBJECT
public:
    explicit SubtitleControl(QObject* parent = nullptr);
    ~SubtitleControl() override;

    // --- The subtitle editor ---
    static QString editorName() { return QStringLiteral("velmora"); }
    // The editor on PATH, or empty.
    static QString editorProgram();
    // Looks the editor up again (the panel is shown); its version, the first line its --version
    // prints, follows with editorChanged().
    void refreshEditor();
    bool editorInstalled() const { return !m_editor.isEmpty(); }
    // The installed version, or "not installed".
    QString installedText() const;
    // Reads the editor's update record; the announced version is "N/A" (and a beep) when it
    // cannot be read.
    void verifyVersion(int timeoutSeconds = 10);
    QString announcedText() const { return m_announced; }
    // The download is offered when the announced version is another text than the installed one.
    bool downloadOffered() const;
    // Starts the editor on its own; false (and a beep) when it is not installed.
    bool launchEditor();

    // --- SRT to another format ---
    static QStringList formats() { return {QStringLiteral(".sub")}; }
    QString srtFile() const { return m_srt; }
    // The folder of the last SRT file chosen, where the next choice starts.
    static QString srtStart();
    // False (and a beep) for anything but an existing file.
    bool setSrtFile(const QString& path);
    // The SRT file's folder and name, with the format's ending in place of ".srt".
    QString suggestedOutput(const QString& format) const;

    enum class Convert
    {
        Started,
        NoSrt,       // beep
        SameFile,    // the output would replace the SRT file itself
        NoFolder,    // the output's folder does not exist
        NoConverter, // quillet is missing from the installation
        Busy
    };
    // Runs quillet on the SRT file into a temporary file beside `output`, which takes the
    // output's name only once quillet says it succeeded. The SRT file is forgotten either way.
    Convert convert(const QString& output);
    bool isConverting() const { return !m_run.isNull(); }
    static QString converterProgram();

    // The end of a conversion: quillet's status and its messages, the banner left out.
    struct Conversion
    {
        bool succeeded = false;
        int exitCode = -1;
        QString output;
        QString messages;
    };
    const Conversion& lastConversion() const { return m_last; }

signals:
    void editorChanged();
    void srtFileChanged();
    void conversionFinished(bool succeeded);

private:
    void onConverted();
    void onVersionRead();

    QString m_editor;
    QString m_installed;
    QString m_announced;
    QString m_srt;
    QString m_temporary;
    QString m_output;
    QString m_messages;
    QPointer<ToolRun> m_run;
    QPointer<ToolRun> m_versionRun;
    QString m_versionText;
    QPointer<UpdateRecord> m_record;
    Conversion m_last;
};
