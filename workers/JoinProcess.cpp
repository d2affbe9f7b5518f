#include "workers/JoinProcess.h"

#include "foundation/MediaPrograms.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkerController.h"
#include "workers/JoinRecord.h"

#include <QFileInfo>

JoinProcess::JoinProcess(WorkerController* controller, QObject* parent)
    : TaskWorker(controller, parent)
{
    m_timer3.setInterval(500);
    connect(&m_timer3, &QTimer::timeout, this, &JoinProcess::measure);
}

void JoinProcess::startProcess(const QString& uid)
{
    m_idSaveTask = uid;
    m_changeIcone = true;
    const QVariantMap record = JoinRecord::read(uid);
    const QString problems = JoinRecord::inputProblems(record, folderKey(), inputKey());
    if (!problems.isEmpty()) {
        setErreur(problems);
        cancelWithErreur();
        return;
    }
    m_controller->processStarted(1);
    m_deleteFiles = record.contains(deleteKey());
    m_filesToJoin = JoinRecord::filesToJoin(record);
    m_pathFile = JoinRecord::outputName(record);
    m_sizeToHave = JoinRecord::totalSize(m_filesToJoin);
    launchJoin();
    m_timer3.start();
}

void JoinProcess::launchJoin()
{
    ToolRun::Options options;
    options.libraryEnvironment = false;
    launchDirect(MediaPrograms::avimerge(),
                 QStringList{QStringLiteral("-o"), m_pathFile, QStringLiteral("-i")} +
                     m_filesToJoin,
                 options);
}

void JoinProcess::measure()
{
    if (!m_controller || m_sizeToHave <= 0)
        return;
    // avimerge writes under "<output>.part" until it has finished.
    const qint64 size =
        qMax(QFileInfo(m_pathFile).size(), QFileInfo(m_pathFile + QStringLiteral(".part")).size());
    const float percent = static_cast<float>(size) / static_cast<float>(m_sizeToHave) * 100.0f;
    reportPercent(QString::number(percent, 'f', 2));
    showOutputIconOnce(m_pathFile, m_changeIcone);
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
    measure();
    const bool stoppedByUser = m_task && m_task->stoppedByUser();
    const bool failed = m_task && m_task->failed(expectedOutputs());
    // The inputs go only after a join that ran to its end and holds them all.
    const bool complete = !stoppedByUser && !failed &&
                          JoinRecord::outputHoldsInputs(m_pathFile, m_filesToJoin, byteWise());
    reportEnd();
    if (complete && m_deleteFiles) {
        JoinRecord::deleteInputs(m_filesToJoin);
        JoinRecord::clearFilesToJoin(m_idSaveTask);
    }
}
