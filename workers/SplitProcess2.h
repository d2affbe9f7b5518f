#pragma once

#include "foundation/TaskWorker.h"

#include <memory>

class StepOutput;

// Cuts an AVI into pieces of a given size with avisplit ("cuttask2"). The pieces are written
// under a partial base and take their names when the cut is complete; the base is one that no
// piece of any number uses yet.
class SplitProcess2 : public TaskWorker
{
    Q_OBJECT
public:
    SplitProcess2(WorkerController* controller, QObject* parent = nullptr);
    ~SplitProcess2() override;

    void startProcess(const QString& uid);
    const QString& basefile() const { return m_basefile; }
    const QStringList& pieces() const { return m_pieces; }
    static QString pieceName(const QString& basefile, int number); // "{base}-0000.avi"

protected:
    void completeTask() override;
    QStringList expectedOutputs() const override;

private:
    QString m_basefile;
    QStringList m_pieces;
    std::unique_ptr<StepOutput> m_output;
};
