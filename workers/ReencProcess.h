#pragma once

#include "foundation/TaskWorker.h"

#include <memory>

class RecordFields;
class StepOutput;

// Re-encodes a workshop file (AVI, MPEG, QuickTime) into a new AVI with mencoder: another codec
// and bitrate, picture size, crop or black bands, deinterlacing, burnt-in SRT subtitles, the
// sound re-encoded to MP3, copied or left out. One task, or two chained passes sharing the file.
class ReencProcess : public TaskWorker
{
    Q_OBJECT
public:
    ReencProcess(WorkerController* controller, QObject* parent = nullptr);
    ~ReencProcess() override;

    void startProcess(const QString& uid);

    struct Machine
    {
        bool severalProcessors = false;
        bool noOpenDml = false;
        QString passLog;           // the two passes' statistics file
        QString sourceDescription; // what `ffmpeg -i` says of the source: its sound tracks
    };
    // ffmpeg's arguments that lay the source's track `track` (from 1, in ffmpeg's order) beside
    // the picture made alone, both copied as they are.
    static QStringList soundCopyArguments(const QString& picture, const QString& source, int track,
                                          const QString& output);
    // The source's sound track the record asks for, from 1.
    static int chosenTrack(RecordFields& fields);
    // About what the file of this re-encode will hold, from its bitrates and the source's length.
    qint64 expectedBytes(RecordFields& fields, const QString& sourceDescription) const;
    // mencoder's arguments for the checked record; empty with `fields` holding the problem.
    static QStringList mencoderArguments(RecordFields& fields, const Machine& machine,
                                         const QString& output);

protected:
    void handleChunk(const QString& text) override;
    void completeTask() override;
    QStringList expectedOutputs() const override;
    QString contentProblem() const override;

private:
    QString m_pass;
    QString m_written;
    QString m_source;
    int m_soundTrack = 0; // the source's track the film carries; 0 for a silent film
    bool m_copySound = false;
    bool m_changeIcone = true;
    std::unique_ptr<StepOutput> m_output;
};
