/*
 * Joins in two stages run one after the other: cat writes the inputs end to end into a scratch
 * file, then mencoder copies its streams into the claimed output. m_stage tells stopProcess,
 * reached at the end of each stage's output, whether to launch the rewrite or to commit the film.
 * The scratch file is removed at the start, on failure, on a user stop, after the rewrite and in
 * the destructor.
 */
#include "workers/JoinProcess2.h"

#include "foundation/FileSignature.h"
#include "foundation/MediaPrograms.h"
#include "foundation/ScratchFolder.h"
#include "foundation/StepOutput.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkerController.h"
#include "workers/JoinRecord.h"
#include "workers/ParenthesisProgress.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

JoinProcess2::JoinProcess2(WorkerController* controller, QObject* parent)
    : TaskWorker(controller, parent)
{}

// An empty id means startProcess never ran, so no scratch file belongs to this object.
JoinProcess2::~JoinProcess2()
{
    if (!m_idTaskSave.isEmpty())
        QFile::remove(scratchPath());
}

QString JoinProcess2::scratchPath() const
{
    return ScratchFolder::filePath(QStringLiteral("tevanorCatAvi%1.avi").arg(m_idTaskSave));
}

bool JoinProcess2::refuseWithoutRoomForCopies()
{
    const QString scratch = QFileInfo(scratchPath()).absolutePath();
    const QString destination = QFileInfo(m_pathFile).absolutePath();
    qint64 copy = 0;
    for (const QString& input : m_filesToJoin)
        copy += FileSignature::realBytes(input);
    // Inputs of 700 MB need 1400 MB when both folders share a device, else 700 MB on each. When
    // either stat fails they count as separate disks.
    struct stat first, second;
    const bool sameDisk = ::stat(QFile::encodeName(scratch).constData(), &first) == 0 &&
                          ::stat(QFile::encodeName(destination).constData(), &second) == 0 &&
                          first.st_dev == second.st_dev;
    if (sameDisk)
        return refuseWithoutRoom(destination, 2 * copy);
    return refuseWithoutRoom(scratch, copy) || refuseWithoutRoom(destination, copy);
}

QString JoinProcess2::writtenFile() const
{
    return m_output ? m_output->partialPath(m_suffix) : QString();
}

QStringList JoinProcess2::expectedOutputs() const
{
    // The failure check must look at the file of the running stage: during stage 1 nothing has
    // been written to the output's partial name yet.
    return {m_stage == 1 ? scratchPath() : writtenFile()};
}

void JoinProcess2::startProcess(const QString& uid)
{
    m_idTaskSave = uid;
    QFile::remove(scratchPath());
    const QVariantMap record = JoinRecord::read(uid);
    m_needDel = record.contains(QStringLiteral("delOthers"));
    QString problems = JoinRecord::inputProblems(record, QStringLiteral("joinProcess21"),
                                                 QStringLiteral("joinProcess22"));
    if (problems.isEmpty())
        problems = JoinRecord::malformed(record);
    if (!problems.isEmpty()) {
        setErreur(problems);
        cancelWithErreur();
        // Later calls of handleChunk, stopProcess or userStop then report nothing more for a
        // refused task.
        m_controller = nullptr;
        return;
    }
    m_controller->processStarted(2);
    m_filesToJoin = JoinRecord::filesToJoin(record);
    m_suffix = JoinRecord::outputSuffix(record);
    m_output = JoinRecord::claimOutput(uid, record);
    m_pathFile = m_output->finalPath(m_suffix);
    if (refuseWithoutRoomForCopies())
        return;
    // The redirection needs a shell, so each path is quoted; the order of the list is the order of
    // the film.
    QString command = QStringLiteral("/bin/cat");
    for (const QString& input : m_filesToJoin)
        command += QLatin1Char(' ') + TextHelpers::shellQuote(input);
    command += QStringLiteral(" > ") + TextHelpers::shellQuote(scratchPath());
    m_stage = 1;
    launchShell(command, ToolRun::Options{});
    armWatchdogFor(m_filesToJoin);
}

void JoinProcess2::handleChunk(const QString& text)
{
    if (m_stage != 2 || !m_controller)
        return;
    const auto percent = parenthesisPercent(text);
    if (!percent)
        return;
    m_controller->updateProgressBar(*percent);
}

void JoinProcess2::stopProcess()
{
    disarmWatchdog();
    if (m_task)
        m_task->stop();
    if (!m_controller)
        return;
    // Tested before the stage is looked at, so a failed cat never leads to a rewrite.
    if (m_task && m_task->failed(expectedOutputs())) {
        QFile::remove(scratchPath());
        endIfFailed({m_output.get()});
        return;
    }
    if (m_stage == 1) {
        m_controller->processFinished(2);
        m_controller->processStarted(1);
        m_stage = 2;
        // Without "-noidx" only the first file's frames would survive the rewrite.
        const QString command = QStringLiteral("%1 %2 -noidx -ovc copy -oac copy -o %3")
                                    .arg(TextHelpers::shellQuote(MediaPrograms::mencoder()),
                                         TextHelpers::shellQuote(scratchPath()),
                                         TextHelpers::shellQuote(writtenFile()));
        launchShell(command, ToolRun::Options{});
        armWatchdogFor({scratchPath()});
        return;
    }
    QFile::remove(scratchPath());
    QStringList finals;
    if (!commitOutput(*m_output, &finals))
        return;
    m_pathFile = finals.value(0, m_pathFile);
    if (!finals.isEmpty())
        m_controller->setIcone(m_pathFile);
    // Judged while the inputs still exist, and by the looser rule, since mencoder's rewrite does
    // not keep the byte count.
    const bool complete = JoinRecord::outputHoldsInputs(m_pathFile, m_filesToJoin, false);
    reportEnd();
    if (complete && m_needDel)
        JoinRecord::deleteInputs(m_filesToJoin);
}

void JoinProcess2::userStop()
{
    if (m_task) {
        // Stopping with signals live could report the end of the output and so start stage 2 or
        // commit; the cleared controller also turns away a later stopProcess.
        m_task->blockSignals(true);
        m_task->stop();
    }
    QFile::remove(scratchPath());
    WorkerController* controller = m_controller;
    m_controller = nullptr;
    if (controller)
        controller->processFinished(1);
}
