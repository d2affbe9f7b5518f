#pragma once

#include "foundation/TaskWorker.h"

// Adds an audio file to an AVI as a further track, with avimerge. In an encode chain it makes
// the final file, and so also names it to the cut task, ends the job for the recap and hands a
// half to a join.
class MuxProcess : public TaskWorker
{
    Q_OBJECT
public:
    using TaskWorker::TaskWorker;

    void startProcess(const QString& uid);
    const QString& filePath() const { return m_filePath; }
    // The output: "{destination}.avi", or "{destination}/{avi name} (mux).avi" with needAddName,
    // numbered when taken.
    static QString outputFile(const QVariantMap& muxage);

protected:
    void handleChunk(const QString& text) override;
    void completeTask() override;
    QStringList expectedOutputs() const override { return {m_filePath}; }

private:
    void announceJoin(const QString& folder);

    QString m_idTaskSave;
    QString m_filePath;
    bool m_changeIcone = true;
    bool m_needToCreateRecap = false;
};
