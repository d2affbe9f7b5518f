/*
 * Lays a sound file beside an AVI's picture with avimerge and passes the finished film on to the
 * later tasks of its chain. startProcess checks the record, claims an output name and launches the
 * program on the partial file; completeTask commits that file and then tells the preview, the
 * join, the cut and the recap where it lies. Both halves work on m_output, so the claim has to
 * come before anything that asks for the partial path. m_filePath holds the claimed name at first
 * and the committed one afterwards, which is the one handed on.
 */
#include "workers/MuxProcess.h"

#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/RecordFields.h"
#include "foundation/StepOutput.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkerController.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kAvi = QStringLiteral(".avi");

} // namespace

MuxProcess::MuxProcess(WorkerController* controller, QObject* parent)
    : TaskWorker(controller, parent)
{}

// Defined here because the header only forward-declares StepOutput, and unique_ptr needs the
// complete type to delete it.
MuxProcess::~MuxProcess() = default;

// Only the last extension of the AVI's name is dropped: "/films" with an avipath of
// "/tmp/Film.cd1.avi" gives "/films/Film.cd1 (mux)".
QString MuxProcess::outputBase(const QVariantMap& muxage)
{
    const QString base = muxage.value(QStringLiteral("destination")).toString();
    if (muxage.value(QStringLiteral("needAddName")).toString() != QLatin1String("1"))
        return base;
    return QStringLiteral("%1/%2 (mux)")
        .arg(base,
             QFileInfo(muxage.value(QStringLiteral("avipath")).toString()).completeBaseName());
}

QStringList MuxProcess::expectedOutputs() const
{
    // m_output is used unguarded: valid only once startProcess has claimed it.
    return {m_output->partialPath(kAvi)};
}

void MuxProcess::startProcess(const QString& uid)
{
    m_idTaskSave = uid;
    const QVariantMap muxage = TaskStore::readRecord(uid, QStringLiteral("muxage.plist"));
    RecordFields fields(muxage, QStringLiteral("muxage.plist"));
    const QString avi = fields.path(QStringLiteral("avipath"));
    const QString audio = fields.path(QStringLiteral("audiopath"));
    const QString destination = fields.text(QStringLiteral("destination"));
    const bool addName = fields.choice(QStringLiteral("needAddName"), {"0", "1"},
                                       QStringLiteral("0")) == QLatin1String("1");
    // With needAddName the destination is the folder itself.
    const QString folder = addName ? destination : QFileInfo(destination).path();
    // Tested ahead of refuseMalformed, so an empty destination or an absent folder is reported
    // with its own message. For "/films/Out" without needAddName the folder tested is "/films".
    if (destination.isEmpty() || !QFileInfo(folder).isDir()) {
        setErreur(tr_key(QStringLiteral("muxProcess1")).arg(QString(), destination).trimmed());
        cancelWithErreur();
        return;
    }
    fields.path(QStringLiteral("destination"));
    if (refuseMalformed(fields))
        return;
    m_needToCreateRecap =
        muxage.value(QStringLiteral("createRecapFile")).toString() == QLatin1String("1");
    m_controller->processStarted(2);
    // Deleted before the claim below, so that the old film does not make its own name count as
    // taken and the new one get a number.
    if (muxage.value(QStringLiteral("needDelDestin")).toString() == QLatin1String("YES"))
        QFile::remove(destination + kAvi);
    // The encode of the chain may have named the film already, for the subtitles beside it.
    m_output = std::make_unique<StepOutput>(uid, QStringLiteral("film"));
    m_output->claim(outputBase(muxage), {kAvi});
    m_output->removePartials();
    m_filePath = m_output->finalPath(kAvi);
    if (refuseWithoutRoomFor(QFileInfo(m_filePath).absolutePath(), {avi, audio}))
        return;
    ToolRun::Options options;
    options.libraryEnvironment = false;
    launchDirect(MediaPrograms::avimerge(),
                 {QStringLiteral("-i"), avi, QStringLiteral("-o"), m_output->partialPath(kAvi),
                  QStringLiteral("-p"), audio},
                 options);
    armWatchdogFor({avi, audio});
}

void MuxProcess::announceJoin(const QString& folder)
{
    // The task folder says which join waits for this film; without a valid entry nothing is
    // posted.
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
    // A failed mux hands nothing on: no cut, no recap, no join on a missing file.
    if (endIfFailed({m_output.get()}))
        return;
    QStringList finals;
    // Without a committed film the method stops here, so no later task is given a path that does
    // not exist.
    if (!commitOutput(*m_output, &finals))
        return;
    if (!finals.isEmpty()) {
        m_filePath = finals.first();
        m_controller->setIcone(m_filePath);
    }
    // The film this member made, as the encode's last pass records its own: a join made after
    // it ended finds it there.
    TaskStore::writePreview(m_idTaskSave, m_filePath);
    const QString uid14 = TaskStore::chainPrefix(m_idTaskSave);
    announceJoin(uid14);
    // An id is a prefix of 14 characters, with more after it for a member of a chain. The size is
    // tested before at(14) is read below, which would be out of range for a bare prefix.
    const bool chainMember = m_idTaskSave.size() > 14;
    const QString cutTask = uid14 + QLatin1Char('7');
    if (chainMember && TaskStore::taskExists(cutTask) &&
        QFileInfo::exists(TaskStore::taskFilePath(cutTask, QStringLiteral("path.plist"))))
        TaskStore::writeCutPath(uid14, m_filePath);
    // A single recap per chain: a member whose 15th character is '6' posts it itself, and another
    // one does so only if the chain has no task '6'.
    if (m_needToCreateRecap && chainMember &&
        (m_idTaskSave.at(14) == QLatin1Char('6') ||
         !TaskStore::taskExists(uid14 + QLatin1Char('6')))) {
        NotificationCenter::instance().post(
            NotificationNames::needCreateRecapNow,
            {{QStringLiteral("dateFin"), TextHelpers::dateText(QDateTime::currentDateTime())},
             {QStringLiteral("uid"), uid14},
             {QStringLiteral("path"), m_filePath}});
    }
    // A join may be noted in the member's own folder as well as in the chain's. When the id is the
    // bare prefix the two are the same folder, and a second call would announce the same join
    // twice.
    if (m_idTaskSave != uid14)
        announceJoin(m_idTaskSave);
    reportEnd();
}
