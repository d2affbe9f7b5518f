#pragma once

#include "foundation/ToolRun.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <initializer_list>

class RecordFields;
class StepOutput;
class WorkerController;

// The common part of every task worker: its current child (`task`), the task item it reports to
// (`controller`, cleared once the task is over) and the reasons that keep the task from starting
// (`erreur`).
//
// A worker launches its program with launchShell() or launchDirect(); each chunk of output goes
// to handleChunk(), and the end of the output to handleOutputEnded(), which by default calls
// stopProcess(). stopProcess() terminates and drains the child, then runs completeTask().
class TaskWorker : public QObject
{
    Q_OBJECT
public:
    explicit TaskWorker(WorkerController* controller, QObject* parent = nullptr);
    ~TaskWorker() override;

    virtual void stopProcess();
    // The stop asked by the user; two-stage workers skip their second stage here.
    virtual void userStop() { stopProcess(); }
    // Switches the form of the status line, for the workers that have two.
    virtual void changeDisplay() {}
    // The end of the task is being made (a film mended with the events running): a stop then
    // would end nothing, and the worker must stay until it reports.
    virtual bool isCompleting() const { return false; }
    virtual bool pauseProcess();
    virtual bool resumeProcess();
    QString giveThePID() const; // "%d" of the child's process id; "0" when none

    ToolRun* task() const { return m_task; }
    WorkerController* controller() const { return m_controller; }
    const QString& erreur() const { return m_erreur; }

protected:
    void launchShell(const QString& commandLine, const ToolRun::Options& options);
    void launchDirect(const QString& program, const QStringList& arguments,
                      const ToolRun::Options& options);

    virtual void handleChunk(const QString& text);
    virtual void handleOutputEnded();
    // The steps after the child has stopped. By default: the end report of reportEnd().
    virtual void completeTask();
    // Expected output files of the run, checked by reportEnd().
    virtual QStringList expectedOutputs() const { return {}; }
    // Why the finished files of a successful run are not what the step was to make (read back
    // from them before they take their final names); empty when they are right.
    virtual QString contentProblem() const { return {}; }

    // processFinished 1, or cancelTaskBecause with the reason when the run failed.
    void reportEnd();
    // When the run failed: the reason is reported and what the step wrote under its partial
    // names is removed (a restart makes it again); true then.
    bool endIfFailed(std::initializer_list<StepOutput*> outputs);
    // The task cannot start: cancelTaskBecause with `erreur`; nothing is launched.
    void cancelWithErreur();
    void setErreur(const QString& erreur) { m_erreur = erreur; }
    // A record value that may not reach a command: cancels the task with the reason naming its
    // key, and returns true. Nothing is launched then.
    bool refuseMalformed(const RecordFields& fields);
    // Puts the step's finished files in place under their final names. False when that failed:
    // the task is then cancelled with the reason.
    bool commitOutput(StepOutput& output, QStringList* finals = nullptr);
    // The start check of the tools' workers: the input file and the destination folder exist;
    // otherwise the task is cancelled with both reasons (`inputKey` with the input, then
    // `folderKey` with that text and the folder), and true is returned.
    bool refuseMissing(const QString& input, const QString& inputKey, const QString& folder,
                       const QString& folderKey);
    // A destination folder in which no file can be written: cancelled with why (a full disk, no
    // permission, a read-only disk) before the program starts; true then.
    bool refuseUnwritable(const QString& folder);
    // Ends the task before it starts with `refusal`, when there is one.
    bool refuseWith(const QString& refusal);
    // A long step that would fill the disk holding `folder` (it will write about `needed` bytes
    // there): cancelled with how much it needs instead of failing at the end; true then.
    bool refuseWithoutRoom(const QString& folder, qint64 needed);
    // The same for a step that copies its inputs into `folder`.
    bool refuseWithoutRoomFor(const QString& folder, const QStringList& inputs);
    // The end of a step that writes one file: a failed run is reported as such; otherwise the
    // file takes its final name (given in `final` when asked) and becomes the task's icon.
    void finishWithOutput(StepOutput& output, QString* final = nullptr);

    // The watchdog: ends the child if it is still there after `ms`.
    void armWatchdog(int ms);
    void disarmWatchdog();
    // The watchdog of a step that copies its inputs: a bound that grows with the data they
    // really hold (a file of holes holds none), so that no input makes the step wait forever.
    void armWatchdogFor(const QStringList& inputs);

    ToolRun* m_task = nullptr;
    WorkerController* m_controller;
    QString m_erreur;

private:
    ToolRun* newRun();
    QTimer m_watchdog;
    bool m_watchdogFired = false;
    qint64 m_watchedBytes = 0;
    bool m_outputsCommitted = false;
};
