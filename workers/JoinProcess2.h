#pragma once

#include "foundation/TaskWorker.h"

#include <memory>

class StepOutput;

// Joins AVI files byte-wise with cat into a scratch file, then rewrites that with mencoder
// without its index, which rebuilds a valid file ("jointask2").
class JoinProcess2 : public TaskWorker
{
    Q_OBJECT
public:
    JoinProcess2(WorkerController* controller, QObject* parent = nullptr);
    ~JoinProcess2() override;

    void startProcess(const QString& uid);
    void stopProcess() override; // the end of the running stage
    void userStop() override;    // either stage: no deletion, no further stage
    const QString& pathFile() const { return m_pathFile; }
    QString scratchPath() const;
    // The joined copy is written twice, once as scratch and once as the film.
    bool refuseWithoutRoomForCopies();

protected:
    void handleChunk(const QString& text) override;
    void handleOutputEnded() override { stopProcess(); }
    QStringList expectedOutputs() const override;

private:
    QString writtenFile() const;

    QString m_idTaskSave;
    QString m_pathFile;
    QString m_suffix;
    QStringList m_filesToJoin;
    bool m_needDel = false;
    int m_stage = 0;
    std::unique_ptr<StepOutput> m_output;
};
