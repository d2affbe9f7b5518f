#pragma once

#include "foundation/TaskWorker.h"

// Joins AVI files byte-wise with cat into a scratch file, then rewrites that with mencoder
// without its index, which rebuilds a valid file ("jointask2").
class JoinProcess2 : public TaskWorker
{
    Q_OBJECT
public:
    using TaskWorker::TaskWorker;
    ~JoinProcess2() override;

    void startProcess(const QString& uid);
    void stopProcess() override; // the end of the running stage
    void userStop() override;    // either stage: no deletion, no further stage
    const QString& pathFile() const { return m_pathFile; }
    QString scratchPath() const;

protected:
    void handleChunk(const QString& text) override;
    void handleOutputEnded() override { stopProcess(); }
    QStringList expectedOutputs() const override;

private:
    QString m_idTaskSave;
    QString m_pathFile;
    QStringList m_filesToJoin;
    bool m_needDel = false;
    bool m_changeIcone = true;
    int m_stage = 0;
};
