#pragma once

#include "foundation/TaskWorker.h"

#include <memory>

class StepOutput;

// Adds an audio file to an AVI as a further track, with avimerge. In an encode chain it makes
// the final file, and so also names it to the cut task, ends the job for the recap and hands a
// half to a join.
class MuxProcess : public TaskWorker
{
    Q_OBJECT
public:
    MuxProcess(WorkerController* controller, QObject* parent = nullptr);
    ~MuxProcess() override;

    void startProcess(const QString& uid);
    const QString& filePath() const { return m_filePath; }
    // The output base: "{destination}", or "{destination}/{avi name} (mux)" with needAddName; the
    // file is that base with ".avi", numbered when taken.
    static QString outputBase(const QVariantMap& muxage);

protected:
    void completeTask() override;
    QStringList expectedOutputs() const override;

private:
    void announceJoin(const QString& folder);

    QString m_idTaskSave;
    QString m_filePath;
    bool m_needToCreateRecap = false;
    std::unique_ptr<StepOutput> m_output;
};
