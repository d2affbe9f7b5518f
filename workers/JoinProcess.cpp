/*
 * Runs one external join from a task's record to the finished film. startProcess checks the
 * record, claims an output and launches the program through the virtual launchJoin, while a timer
 * compares the growing partial file with the inputs' total size. When the program ends,
 * completeTask commits the partial file under its final name and only then considers deleting the
 * inputs.
 */
#include "workers/JoinProcess.h"

#include "foundation/MediaPrograms.h"
#include "foundation/StepOutput.h"
#include "foundation/WorkerController.h"
#include "workers/JoinRecord.h"

#include <QFileInfo>

JoinProcess::JoinProcess(WorkerController* controller, QObject* parent)
    : TaskWorker(controller, parent)
{
    m_timer3.setInterval(500);
    connect(&m_timer3, &QTimer::timeout, this, &JoinProcess::measure);
}

// Defined here, where StepOutput is complete, because the header only declares it and unique_ptr
// needs the whole type to delete it.
JoinProcess::~JoinProcess() = default;

QString JoinProcess::writtenFile() const
{
    return m_output ? m_output->partialPath(m_suffix) : QString();
}

void JoinProcess::startProcess(const QString& uid)
{
    m_idSaveTask = uid;
    const QVariantMap record = JoinRecord::read(uid);
    const QString problems = JoinRecord::inputProblems(record, folderKey(), inputKey());
    if (!problems.isEmpty()) {
        setErreur(problems);
        cancelWithErreur();
        return;
    }
    const QString malformed = JoinRecord::malformed(record);
    if (!malformed.isEmpty()) {
        setErreur(malformed);
        cancelWithErreur();
        m_controller = nullptr;
        return;
    }
    m_controller->processStarted(1);
    // The key's presence is what counts, here and for soundEndsWithPicture, not the value stored
    // under it.
    m_deleteFiles = record.contains(deleteKey());
    m_soundEndsWithPicture = record.contains(QStringLiteral("soundEndsWithPicture"));
    m_finalName = record.value(QStringLiteral("finalName")).toString();
    m_filesToJoin = JoinRecord::filesToJoin(record);
    m_suffix = JoinRecord::outputSuffix(record);
    // The suffix and the claim must precede launchJoin, since writtenFile() is built from both and
    // is empty without an output.
    m_output = JoinRecord::claimOutput(uid, record);
    m_pathFile = m_output->finalPath(m_suffix);
    m_sizeToHave = JoinRecord::totalSize(m_filesToJoin);
    if (refuseWithoutRoomFor(QFileInfo(m_pathFile).absolutePath(), m_filesToJoin))
        return;
    launchJoin();
    m_timer3.start();
}

void JoinProcess::launchJoin()
{
    ToolRun::Options options;
    options.libraryEnvironment = false;
    QStringList arguments{QStringLiteral("-o"), writtenFile()};
    if (m_soundEndsWithPicture)
        arguments << QStringLiteral("-e");
    launchDirect(MediaPrograms::avimerge(), arguments << QStringLiteral("-i") << m_filesToJoin,
                 options);
    armWatchdogFor(m_filesToJoin);
}

void JoinProcess::measure()
{
    if (!m_controller || m_sizeToHave <= 0)
        return;
    // avimerge writes under "<output>.part" until it has finished.
    const QString written = writtenFile();
    // A file that does not exist counts as 0 bytes, so whichever name is in use wins: 350 MB
    // written of 700 MB reports "50.00".
    const qint64 size =
        qMax(QFileInfo(written).size(), QFileInfo(written + QStringLiteral(".part")).size());
    const float percent = static_cast<float>(size) / static_cast<float>(m_sizeToHave) * 100.0f;
    reportPercent(QString::number(percent, 'f', 2));
}

void JoinProcess::reportPercent(const QString& percent)
{
    m_controller->updateProgressBar(percent);
}

void JoinProcess::completeTask()
{
    m_timer3.stop();
    if (!m_controller)
        return;
    // The last reading is taken before commitOutput, while the film is still under its partial
    // name.
    measure();
    const bool stoppedByUser = m_task && m_task->stoppedByUser();
    if (endIfFailed({m_output.get()}))
        return;
    QStringList finals;
    if (!commitOutput(*m_output, &finals))
        return;
    m_pathFile = finals.value(0, m_pathFile);
    // The inputs go only after a join that ran to its end and holds them all.
    const bool complete =
        !stoppedByUser && JoinRecord::outputHoldsInputs(m_pathFile, m_filesToJoin, byteWise());
    // Deleting comes before the renaming because an input may still hold the final name.
    if (complete && m_deleteFiles) {
        JoinRecord::deleteInputs(m_filesToJoin);
        JoinRecord::clearFilesToJoin(m_idSaveTask);
        m_pathFile = JoinRecord::takeFinalName(m_finalName, m_pathFile);
    }
    if (!finals.isEmpty())
        m_controller->setIcone(m_pathFile);
    reportEnd();
}
