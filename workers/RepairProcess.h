#pragma once

#include "foundation/TaskWorker.h"

#include <memory>

class StepOutput;

// Rewrites an AVI by stream copy: 1 repair (index rebuilt, optionally from 5 s in), 2 a plain
// copy, 3 the video alone.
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

protected:
    void handleChunk(const QString& text) override;
    void completeTask() override;
    QStringList expectedOutputs() const override;

private:
    QString m_filePath;
    std::unique_ptr<StepOutput> m_output;
};
