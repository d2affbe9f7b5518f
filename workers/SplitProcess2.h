#pragma once

#include "foundation/TaskWorker.h"

// Cuts an AVI into pieces of a given size with avisplit ("cuttask2").
class SplitProcess2 : public TaskWorker
{
    Q_OBJECT
public:
    using TaskWorker::TaskWorker;

    void startProcess(const QString& uid);
    const QString& basefile() const { return m_basefile; }
    static QString pieceName(const QString& basefile, int number); // "{base}-0000.avi"

protected:
    void handleChunk(const QString& text) override;
    void completeTask() override;
    QStringList expectedOutputs() const override { return {pieceName(m_basefile, 0)}; }

private:
    QString m_basefile;
    int m_numActu = 0;
};
