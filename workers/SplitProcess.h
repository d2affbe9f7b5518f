#pragma once

#include "foundation/TaskWorker.h"

#include <memory>

class StepOutput;

// Cuts an AVI in two at a given time with our avisplit ("cuttask").
class SplitProcess : public TaskWorker
{
    Q_OBJECT
public:
    SplitProcess(WorkerController* controller, QObject* parent = nullptr);
    ~SplitProcess() override;

    void startProcess(const QString& uid);
    const QString& file1() const { return m_file1; }
    const QString& file2() const { return m_file2; }

    // The file to cut: "path.plist" of the task when it exists, else `fileToSplit`.
    static QString fileToCut(const QString& uid, const QVariantMap& cutProcess,
                             bool* fromPathRecord = nullptr);
    // Checks the input and the destination; the reasons, empty when both exist.
    static QString inputProblems(const QString& uid, const QVariantMap& cutProcess);
    // The second piece's start: the cut time, 10 s earlier when not cut exactly, never below 0.
    static qint64 secondStart(qint64 cutTime, bool exactly);
    // Two pieces cut by our avisplit: the first up to the key frame at the cut time, the second
    // from the key frame at its start time, every stream kept.
    static QString command(const QString& file, qint64 cutTime, qint64 secondStart,
                           const QString& file1, const QString& file2);

protected:
    void handleChunk(const QString& text) override;
    void completeTask() override;
    QStringList expectedOutputs() const override;

private:
    QString m_file1;
    QString m_file2;
    std::unique_ptr<StepOutput> m_piece1;
    std::unique_ptr<StepOutput> m_piece2;
};
