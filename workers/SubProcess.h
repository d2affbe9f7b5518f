#pragma once

#include "foundation/TaskWorker.h"

// One subtitle stream of a DVD title to a VobSub pair (".idx" and ".sub") beside the destination.
class SubProcess : public TaskWorker
{
    Q_OBJECT
public:
    using TaskWorker::TaskWorker;
    void startProcess(const QString& uid);
    static QStringList arguments(const QVariantMap& subProcess, const QVariantMap& source);

protected:
    void handleChunk(const QString& text) override;
    QStringList expectedOutputs() const override;

private:
    QString m_destination;
};
