#pragma once

#include "foundation/TaskWorker.h"

// Cuts an AVI in two at a given time with two stream copies of mencoder ("cuttask").
class SplitProcess : public TaskWorker
{
    Q_OBJECT
public:
    using TaskWorker::TaskWorker;

    void startProcess(const QString& uid);
    const QString& file1() const { return m_file1; }
    const QString& file2() const { return m_file2; }

    // The file to cut: "path.plist" of the task when it exists, else `fileToSplit`.
    static QString fileToCut(const QString& uid, const QVariantMap& cutProcess,
                             bool* fromPathRecord = nullptr);
    // Checks the input and the destination; the reasons, empty when both exist.
    static QString inputProblems(const QString& uid, const QVariantMap& cutProcess);
    // The second piece's start: the cut time, 10 s earlier when not cut exactly, never below 0.
    static qint64 secondStart(const QVariantMap& cutProcess);
    // Two pieces cut by our avisplit: the first up to the key frame at the cut time, the second
    // from the key frame at its start time, every stream kept.
    static QString command(const QString& file, const QVariantMap& cutProcess, const QString& file1,
                           const QString& file2);

protected:
    void handleChunk(const QString& text) override;
    QStringList expectedOutputs() const override { return {m_file1, m_file2}; }

private:
    QString m_file1;
    QString m_file2;
    bool m_changeIcone1 = true;
    bool m_changeIcone2 = true;
};
