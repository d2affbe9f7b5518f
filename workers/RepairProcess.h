#pragma once

#include "foundation/TaskWorker.h"

#include <memory>

class StepOutput;

// Rewrites an AVI by stream copy: 1 repair (index rebuilt, optionally from 5 s in), 2 a plain
// copy, 3 the video alone. mencoder writes a single sound track: a film with several is copied
// by ffmpeg instead, every track under its own header, and the record says which was used.
class RepairProcess : public TaskWorker
{
    Q_OBJECT
public:
    RepairProcess(WorkerController* controller, QObject* parent = nullptr);
    ~RepairProcess() override;

    void startProcess(const QString& uid, int mode);
    const QString& filePath() const { return m_filePath; }

    // The output wanted, without ".avi": never the input's own name.
    static QString outputBase(const QVariantMap& repair, int mode);
    static QString command(const QString& input, bool fromFiveSeconds, int mode,
                           const QString& output);
    // ffmpeg's arguments that copy the picture and every sound track (the index rebuilt from the
    // stream for a repair).
    static QStringList allTracksArguments(const QString& input, bool fromFiveSeconds, int mode,
                                          const QString& output);

protected:
    void handleChunk(const QString& text) override;
    void completeTask() override;
    QStringList expectedOutputs() const override;
    QString contentProblem() const override;

private:
    QString m_filePath;
    int m_mode = 1;
    int m_soundTracks = 0; // of the source, all of which the copy keeps (none for mode 3)
    bool m_byFfmpeg = false;
    double m_seconds = 0; // the source's length, the reference of ffmpeg's progress
    std::unique_ptr<StepOutput> m_output;
};
