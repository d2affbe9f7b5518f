#pragma once

#include "foundation/TaskWorker.h"

// One audio track of a DVD title or a video file to an MP3 or AC3 file, in two stages: mencoder
// decodes it to PCM in a scratch file, then ffmpeg encodes that.
class AudioonlyProcess : public TaskWorker
{
    Q_OBJECT
public:
    using TaskWorker::TaskWorker;
    ~AudioonlyProcess() override;

    void startProcess(const QString& uid);
    void stopProcess() override; // the end of the running stage
    void userStop() override;    // the stop button: no further stage
    const QString& pathFile() const { return m_pathFile; }
    QString scratchPath() const;

    // The stage 1 command line and the stage 2 arguments, for a task's records.
    static QString stageOneCommand(const QVariantMap& encodage, const QVariantMap& source,
                                   const QString& scratch, qint64* dureeSec = nullptr);
    static QStringList stageTwoArguments(const QVariantMap& encodage, const QString& scratch,
                                         const QString& output);
    static QString outputFile(const QVariantMap& encodage);

protected:
    void handleChunk(const QString& text) override;
    void handleOutputEnded() override { stopProcess(); }
    QStringList expectedOutputs() const override { return {m_pathFile}; }

private:
    void startStageTwo();
    void endStageTwo();

    QString m_idTaskSave;
    QString m_pathFile;
    qint64 m_dureeSec = 0;
    int m_stage = 0;
    bool m_changeIcone = true;
};
