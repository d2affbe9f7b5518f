/*
 * Launches a task's child program, follows its output to the end and tells the controller how it
 * went. Each launch wires a fresh ToolRun to handleChunk() and handleOutputEnded(); the end then
 * leads through stopProcess() and completeTask() to reportEnd(). That function clears m_controller
 * before it reports, so a later end finds nobody to tell. The refusal checks use the same pointer
 * to cancel a task and belong before a launch, while finishWithOutput() needs it still set and so
 * does its work before calling reportEnd().
 */
#include "foundation/TaskWorker.h"

#include "foundation/FileSignature.h"
#include "foundation/Localizer.h"
#include "foundation/RecordFields.h"
#include "foundation/StepOutput.h"
#include "foundation/WorkerController.h"

#include <QFileInfo>

TaskWorker::TaskWorker(WorkerController* controller, QObject* parent)
    : QObject(parent), m_controller(controller)
{
    // The timer only kills the child. The report follows when the kill ends the output, and
    // m_watchdogFired then makes reportEnd() give the time limit as the reason.
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, [this] {
        m_watchdogFired = true;
        if (m_task)
            m_task->kill();
    });
}

TaskWorker::~TaskWorker()
{
    // The item is going away with us: end the child without reporting to anyone.
    m_controller = nullptr;
    // Qt deletes the child objects only in the QObject destructor, after the members here are
    // gone, so the run is silenced and stopped now.
    if (m_task) {
        m_task->blockSignals(true);
        m_task->stop();
    }
}

ToolRun* TaskWorker::newRun()
{
    // The old run is silenced before it is stopped, so its end cannot be taken for that of the new
    // one. deleteLater() keeps it alive when this is reached from one of its own signals.
    if (m_task) {
        m_task->blockSignals(true);
        m_task->stop();
        m_task->deleteLater();
    }
    m_task = new ToolRun(this);
    connect(m_task, &ToolRun::chunkArrived, this, &TaskWorker::handleChunk);
    connect(m_task, &ToolRun::outputEnded, this, &TaskWorker::handleOutputEnded);
    return m_task;
}

void TaskWorker::launchShell(const QString& commandLine, const ToolRun::Options& options)
{
    newRun()->startShell(commandLine, options);
}

void TaskWorker::launchDirect(const QString& program, const QStringList& arguments,
                              const ToolRun::Options& options)
{
    newRun()->startDirect(program, arguments, options);
}

void TaskWorker::handleChunk(const QString&)
{}

void TaskWorker::handleOutputEnded()
{
    stopProcess();
}

void TaskWorker::stopProcess()
{
    // After a natural end the run is already marked as ended and its stop() returns at once.
    // Otherwise stop() waits for the child, still passing drained output to handleChunk(), so
    // completeTask() comes after the last chunk.
    disarmWatchdog();
    if (m_task)
        m_task->stop();
    completeTask();
}

void TaskWorker::completeTask()
{
    reportEnd();
}

bool TaskWorker::pauseProcess()
{
    return m_task && m_task->pause();
}

bool TaskWorker::resumeProcess()
{
    return m_task && m_task->resume();
}

QString TaskWorker::giveThePID() const
{
    // ToolRun keeps the id after the child has ended, so a number other than 0 does not prove that
    // it still runs.
    return QString::number(m_task ? m_task->pid() : 0);
}

void TaskWorker::reportEnd()
{
    WorkerController* controller = m_controller;
    m_controller = nullptr;
    if (!controller)
        return;
    // Once committed, the outputs have left their partial names: they were checked before.
    const QStringList expected = m_outputsCommitted ? QStringList{} : expectedOutputs();
    // The watchdog is tested first because a killed child also counts as crashed, which would give
    // a less telling reason. A child stopped by the user does not count as failed unless it got
    // stuck, so it ends in processFinished(1).
    if (m_watchdogFired)
        controller->cancelTaskBecause(tr_key(QStringLiteral("TaskWorker2"))
                                          .arg(m_task ? m_task->programName() : QStringLiteral("?"))
                                          .arg(m_watchdog.interval() / 1000)
                                          .arg(double(m_watchedBytes) / 1048576.0, 0, 'f', 1));
    else if (m_task && m_task->failed(expected))
        controller->cancelTaskBecause(m_task->failureReason(expected));
    else
        controller->processFinished(1);
}

bool TaskWorker::endIfFailed(std::initializer_list<StepOutput*> outputs)
{
    if (!m_watchdogFired && (!m_task || !m_task->failed(expectedOutputs())))
        return false;
    // The report comes before the removal because the failure reason is worked out from the files
    // on disk: without them, a short file would be described as a missing one.
    reportEnd();
    for (StepOutput* output : outputs) {
        if (output)
            output->removePartials();
    }
    return true;
}

void TaskWorker::cancelWithErreur()
{
    if (m_controller)
        m_controller->cancelTaskBecause(m_erreur);
}

void TaskWorker::armWatchdog(int ms)
{
    m_watchdog.start(ms);
}

void TaskWorker::armWatchdogFor(const QStringList& inputs)
{
    // Half a minute, and three seconds for every megabyte the inputs really hold.
    m_watchedBytes = 0;
    for (const QString& input : inputs)
        m_watchedBytes += FileSignature::realBytes(input);
    // Inputs holding 100 MiB give 30000 + 100 * 3000 = 330000 ms, five and a half minutes. The
    // division drops a partial megabyte, and the cap of 24 hours, 86400000 ms, keeps the value
    // within an int.
    armWatchdog(int(qMin<qint64>(30000 + m_watchedBytes / 1048576 * 3000, 24 * 3600 * 1000)));
}

void TaskWorker::disarmWatchdog()
{
    m_watchdog.stop();
}

bool TaskWorker::refuseMalformed(const RecordFields& fields)
{
    if (fields.ok())
        return false;
    setErreur(fields.problem());
    cancelWithErreur();
    m_controller = nullptr;
    return true;
}

bool TaskWorker::refuseMissing(const QString& input, const QString& inputKey, const QString& folder,
                               const QString& folderKey)
{
    const bool inputMissing = input.isEmpty() || !QFileInfo(input).isFile();
    const bool folderMissing = folder.isEmpty() || !QFileInfo(folder).isDir();
    // A folder that cannot take the file is said now, not by the program's last words.
    if (!inputMissing && !folderMissing)
        return refuseUnwritable(folder);
    QString erreur;
    if (inputMissing)
        erreur = tr_key(inputKey).arg(input);
    // With both missing, the input's text becomes the first argument of the folder's text. With
    // only the folder missing that argument is empty, hence the trimming below.
    if (folderMissing)
        erreur = tr_key(folderKey).arg(erreur, folder);
    setErreur(erreur.trimmed());
    cancelWithErreur();
    return true;
}

bool TaskWorker::refuseWith(const QString& refusal)
{
    // An empty text means no objection. Otherwise the controller is cleared after the cancel, so
    // that a later end does not report a second time.
    if (refusal.isEmpty())
        return false;
    setErreur(refusal);
    cancelWithErreur();
    m_controller = nullptr;
    return true;
}

bool TaskWorker::refuseUnwritable(const QString& folder)
{
    return refuseWith(StepOutput::folderRefusal(folder));
}

bool TaskWorker::refuseWithoutRoom(const QString& folder, qint64 needed)
{
    return refuseWith(StepOutput::roomRefusal(folder, needed));
}

bool TaskWorker::refuseWithoutRoomFor(const QString& folder, const QStringList& inputs)
{
    qint64 needed = 0;
    for (const QString& input : inputs)
        needed += FileSignature::realBytes(input);
    return refuseWithoutRoom(folder, needed);
}

void TaskWorker::finishWithOutput(StepOutput& output, QString* final)
{
    // A cleared controller means the end was already reported; the output is then neither
    // committed nor removed here.
    if (!m_controller)
        return;
    // Nothing of a failed run is kept: a restart makes it again.
    if (endIfFailed({&output}))
        return;
    // What the user stopped is kept as it is; a finished run is read back.
    const bool stopped = m_task && m_task->stoppedByUser();
    if (const QString problem = stopped ? QString() : contentProblem(); !problem.isEmpty()) {
        // A plainly wrong film never takes its final name.
        output.removePartials();
        WorkerController* controller = m_controller;
        m_controller = nullptr;
        controller->cancelTaskBecause(problem);
        return;
    }
    QStringList finals;
    if (!commitOutput(output, &finals))
        return;
    // setIcone() must come before reportEnd(), which clears m_controller.
    if (!finals.isEmpty()) {
        if (final)
            *final = finals.first();
        m_controller->setIcone(finals.first());
    }
    reportEnd();
}

bool TaskWorker::commitOutput(StepOutput& output, QStringList* finals)
{
    bool ok = true;
    QString error;
    const QStringList done = output.commit(&ok, &error);
    // The caller gets the list from commit() even when it failed. After false it has nothing left
    // to report, since the task is cancelled below.
    if (finals)
        *finals = done;
    if (ok) {
        m_outputsCommitted = true;
        return true;
    }
    WorkerController* controller = m_controller;
    m_controller = nullptr;
    if (controller)
        controller->cancelTaskBecause(tr_key(QStringLiteral("TaskWorker1")).arg(error));
    return false;
}
