/*
 * Turns each callback of a task wrapper or a worker into one string at the end of a list, so that
 * a test can check what was reported and in which order. Texts that a test wants whole, the output
 * and the cancel reason, are also kept in fields of their own.
 */
#pragma once

#include "foundation/TaskWrapperController.h"
#include "foundation/WorkerController.h"

#include <QStringList>

// Controllers that write down every callback, in order, as "name:argument".
class RecordingWrapperController : public TaskWrapperController
{
public:
    void processStarted() override { calls << QStringLiteral("started"); }
    void appendOutput(const QString& text) override
    {
        calls << QStringLiteral("output:") + text;
        output += text;
    }
    void processFinished() override { calls << QStringLiteral("finished"); }
    // Matches whole strings: an output is counted only when asked for with its text, as
    // "output:abc".
    int count(const QString& call) const { return calls.count(call); }

    QStringList calls;
    QString output;
};

class RecordingWorkerController : public WorkerController
{
public:
    void processStarted(int mode) override { calls << QStringLiteral("started:%1").arg(mode); }
    void updateProgressBar(const QString& p) override { calls << QStringLiteral("progress:") + p; }
    void updateProgressBar2(const QString& p) override
    {
        calls << QStringLiteral("progress2:") + p;
    }
    void updateStatus(const QString& s) override { calls << QStringLiteral("status:") + s; }
    void setIcone(const QString& path) override { calls << QStringLiteral("icon:") + path; }
    void setRemark(const QString& remark) override { calls << QStringLiteral("remark:") + remark; }
    void cancelTaskBecause(const QString& reasons) override
    {
        // Recorded without the reason, since ended() looks for the bare word.
        calls << QStringLiteral("cancel");
        reason = reasons;
    }
    void processFinished(int result) override
    {
        calls << QStringLiteral("finished:%1").arg(result);
    }
    void saveCLICommand(const QString& command) override
    {
        calls << QStringLiteral("command:") + command;
    }
    // A cancel or a finish with result 1 ends the task; "finished:0" alone does not.
    bool ended() const
    {
        return calls.contains(QStringLiteral("cancel")) ||
               calls.contains(QStringLiteral("finished:1"));
    }

    QStringList calls;
    QString reason;
};
