#pragma once

#include <QString>

// What a worker reports to the task item that owns it.
class WorkerController
{
public:
    virtual ~WorkerController() = default;
    // 1: percentages will follow (determinate bar); 2: none (animated bar).
    virtual void processStarted(int mode) = 0;
    // A percentage as text, shown only after a value below 6 has been seen since the start.
    virtual void updateProgressBar(const QString& percent) = 0;
    // A percentage as text, shown whenever it is above 0 and at most 100.
    virtual void updateProgressBar2(const QString& percent) = 0;
    virtual void updateStatus(const QString& status) = 0;
    // The output file now exists.
    virtual void setIcone(const QString& path) = 0;
    // The task cannot start, or its program failed; no processFinished follows.
    virtual void cancelTaskBecause(const QString& reasons) = 0;
    // The task's output is kept but is not what was planned (a size far from its target): said
    // with the task once it has finished. Before processFinished.
    virtual void setRemark(const QString& remark) { Q_UNUSED(remark); }
    // 1: the task is over; 2: one stage is over and another processStarted follows.
    virtual void processFinished(int result) = 0;
    virtual void saveCLICommand(const QString& command) = 0;
};
