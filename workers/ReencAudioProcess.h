#pragma once

#include "foundation/TaskWorker.h"

#include <memory>

class StepOutput;

// Re-encodes one sound track of an AVI to MP3 with mencoder, the picture copied as it is, into
// a new AVI beside the others ("{name} (new sound).avi").
class ReencAudioProcess : public TaskWorker
{
    Q_OBJECT
public:
    ReencAudioProcess(WorkerController* controller, QObject* parent = nullptr);
    ~ReencAudioProcess() override;

    void startProcess(const QString& uid);

    struct Settings
    {
        int track = 1;     // the player's stream number: 1 for the first sound track of an AVI
        int bitrate = 128; // kbit/s
        int gain = 0;      // volume steps of 4 dB
        bool mono = false;
    };
    static QStringList mencoderArguments(const Settings& s, const QString& input,
                                         const QString& output);

protected:
    void handleChunk(const QString& text) override;
    void completeTask() override;
    QStringList expectedOutputs() const override;
    QString contentProblem() const override;

private:
    QString m_filePath;
    QString m_source;
    int m_track = 1;
    bool m_changeIcone = true;
    std::unique_ptr<StepOutput> m_output;
};
