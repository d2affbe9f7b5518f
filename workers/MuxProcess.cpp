#include "workers/MuxProcess.h"

#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkerController.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

QString MuxProcess::outputFile(const QVariantMap& muxage)
{
    QString base = muxage.value(QStringLiteral("destination")).toString();
    if (muxage.value(QStringLiteral("needAddName")).toString() == QLatin1String("1")) {
        base = QStringLiteral("%1/%2 (mux)")
                   .arg(base, QFileInfo(muxage.value(QStringLiteral("avipath")).toString())
                                  .completeBaseName());
    }
    return TextHelpers::nextFreeName(base, QStringLiteral("avi"));
}

void MuxProcess::startProcess(const QString& uid)
{
    m_changeIcone = true;
    m_idTaskSave = uid;
    const QVariantMap muxage = TaskStore::readRecord(uid, QStringLiteral("muxage.plist"));
    const QString destination = muxage.value(QStringLiteral("destination")).toString();
    const bool addName =
        muxage.value(QStringLiteral("needAddName")).toString() == QLatin1String("1");
    // With needAddName the destination is the folder itself.
    const QString folder = addName ? destination : QFileInfo(destination).path();
    if (destination.isEmpty() || !QFileInfo(folder).isDir()) {
        setErreur(tr_key(QStringLiteral("muxProcess1")).arg(QString(), destination).trimmed());
        cancelWithErreur();
        return;
    }
    m_needToCreateRecap =
        muxage.value(QStringLiteral("createRecapFile")).toString() == QLatin1String("1");
    m_controller->processStarted(2);
    if (muxage.value(QStringLiteral("needDelDestin")).toString() == QLatin1String("YES"))
        QFile::remove(destination + QStringLiteral(".avi"));
    m_filePath = outputFile(muxage);
    ToolRun::Options options;
    options.libraryEnvironment = false;
    launchDirect(MediaPrograms::avimerge(),
                 {QStringLiteral("-i"), muxage.value(QStringLiteral("avipath")).toString(),
                  QStringLiteral("-o"), m_filePath, QStringLiteral("-p"),
                  muxage.value(QStringLiteral("audiopath")).toString()},
                 options);
}

void MuxProcess::handleChunk(const QString&)
{
    showOutputIconOnce(m_filePath, m_changeIcone);
}

void MuxProcess::announceJoin(const QString& folder)
{
    const TaskStore::AfterTask after = TaskStore::readAfterTask(folder);
    if (!after.isValid())
        return;
    NotificationCenter::instance().post(
        NotificationNames::needJoin2chunks,
        {{QStringLiteral("uid"), TaskStore::chainPrefix(m_idTaskSave)},
         {QStringLiteral("path"), m_filePath},
         {QStringLiteral("myUid"), after.uid},
         {QStringLiteral("number"), after.number}});
}

void MuxProcess::completeTask()
{
    if (!m_controller)
        return;
    // The output appears when avimerge has finished (it writes under another name until then).
    handleChunk(QString());
    // A failed mux hands nothing on: no cut, no recap, no join on a missing file.
    if (m_task && m_task->failed(expectedOutputs())) {
        reportEnd();
        return;
    }
    const QString uid14 = TaskStore::chainPrefix(m_idTaskSave);
    announceJoin(uid14);
    const bool chainMember = m_idTaskSave.size() > 14;
    const QString cutTask = uid14 + QLatin1Char('7');
    if (chainMember && TaskStore::taskExists(cutTask) &&
        QFileInfo::exists(TaskStore::taskFilePath(cutTask, QStringLiteral("path.plist"))))
        TaskStore::writeCutPath(uid14, m_filePath);
    if (m_needToCreateRecap && chainMember &&
        (m_idTaskSave.at(14) == QLatin1Char('6') ||
         !TaskStore::taskExists(uid14 + QLatin1Char('6')))) {
        NotificationCenter::instance().post(
            NotificationNames::needCreateRecapNow,
            {{QStringLiteral("dateFin"), TextHelpers::dateText(QDateTime::currentDateTime())},
             {QStringLiteral("uid"), uid14},
             {QStringLiteral("path"), m_filePath}});
    }
    if (m_idTaskSave != uid14)
        announceJoin(m_idTaskSave);
    reportEnd();
}
