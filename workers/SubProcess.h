#pragma once

#include "foundation/TaskWorker.h"

#include <memory>

class StepOutput;

// One subtitle stream of a DVD title to a VobSub pair (".idx" and ".sub") beside the destination.
// The pair takes the first base of which neither file exists, and its names once it is complete.
class SubProcess : public TaskWorker
{
    Q_OBJECT
public:
    SubProcess(WorkerController* controller, QObject* parent = nullptr);
    ~SubProcess() override;

    void startProcess(const QString& uid);
    // The arguments, or none (and the reason naming the key) when a record value is refused.
    static QStringList arguments(const QVariantMap& subProcess, const QVariantMap& source,
                                 const QString& pairBase, QString* problem);
    // The pair made, once the task is over.
    const QStringList& pair() const { return m_pair; }

protected:
    void handleChunk(const QString& text) override;
    void completeTask() override;
    QStringList expectedOutputs() const override;

private:
    std::unique_ptr<StepOutput> m_output;
    QStringList m_pair;
};
