#pragma once

#include "foundation/TaskWorker.h"

// Rewrites an AVI by stream copy: 1 repair (index rebuilt, optionally from 5 s in), 2 a plain
// copy, 3 the video alone.
class RepairProcess : public TaskWorker
{
    Q_OBJECT
public:
    using TaskWorker::TaskWorker;
    void startProcess(const QString& uid, int mode);
    const QString& filePath() const { return m_filePath; }

    static QString outputFile(const QVariantMap& repair, int mode); // never the input, never taken
    static QString command(const QVariantMap& repair, int mode, const QString& output);

protected:
    void handleChunk(const QString& text) override;
    QStringList expectedOutputs() const override { return {m_filePath}; }

private:
    QString m_filePath;
    bool m_changeIcone = true;
};
