#pragma once

#include "foundation/TaskWorker.h"

#include <memory>

class StepOutput;

// Converts a sound file to MP3 or AC3 with ffmpeg. An Ogg Vorbis file is first decoded to a
// WAV in the private scratch folder by the player, then encoded; the others go straight.
class SoundProcess : public TaskWorker
{
    Q_OBJECT
public:
    SoundProcess(WorkerController* controller, QObject* parent = nullptr);
    ~SoundProcess() override;

    void startProcess(const QString& uid);
    const QString& fileToCreate() const { return m_fileToCreate; }

    struct Settings
    {
        QString input;
        bool ac3 = false;
        bool mono = false;
        int bitrate = 128; // kbit/s
        int rate = 44100;  // Hz
    };
    static QStringList ffmpegArguments(const Settings& s, const QString& input,
                                       const QString& output);
    // The shell line of an Ogg input: decode to `wav`, then encode.
    static QString oggCommand(const Settings& s, const QString& wav, const QString& output);
    static QString scratchWav(const QString& uid);
    // The percentage of `seconds` done out of `total`, at most 100.
    static double percent(qint64 seconds, qint64 total);

protected:
    void handleChunk(const QString& text) override;
    void completeTask() override;
    QStringList expectedOutputs() const override;
    QString contentProblem() const override;

private:
    QString m_uid;
    QString m_suffix;
    QString m_source;
    QString m_fileToCreate;
    qint64 m_dureeTotal = -1;
    bool m_changeIcone = true;
    std::unique_ptr<StepOutput> m_output;
};
