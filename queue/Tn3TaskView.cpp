/*
 * Keeps the row state of one queued task in step with its worker, its stored records and the
 * broadcasts that name it. A run goes from launchMe to processStarted, through the progress calls,
 * to processFinished or cancelTaskBecause, the worker reporting back through the WorkerController
 * methods. applyState sets the state with its text, colour and hint in one go; changeMe also
 * stores it and asks for a list update. Tasks of one chain reach each other only by notifications
 * carrying uid lists, so each item changes itself. These methods store Waiting, Deactivated or
 * Finished, but not InProgress.
 */
#include "queue/Tn3TaskView.h"

#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/StepOutput.h"
#include "foundation/TaskKinds.h"
#include "foundation/TaskStore.h"
#include "foundation/TaskWorker.h"
#include "foundation/TextHelpers.h"
#include "platform/DesktopServices.h"
#include "queue/ReniceTask.h"
#include "queue/WorkerRegistry.h"

#include <QFileInfo>

namespace {

const QString kInfo = QStringLiteral("info.plist");
const QString kJoinRecord = QStringLiteral("joinProcess.plist");

bool isEncodeType(const QString& type)
{
    return type == QLatin1String("encodetask") || type == QLatin1String("encodetask2") ||
           type == QLatin1String("encodetask3");
}

QString hintOf(TaskState state)
{
    switch (state) {
    case TaskState::Waiting:
        return QStringLiteral("Tn3TaskView6");
    case TaskState::InProgress:
        return QStringLiteral("Tn3TaskView9");
    case TaskState::Finished:
        return QStringLiteral("Tn3TaskView10");
    case TaskState::Deactivated:
        return QStringLiteral("Tn3TaskView5");
    // Unknown has no hint and gives an empty key. With no default label, a compiler can warn when
    // a new TaskState is left out here.
    case TaskState::Unknown:
        break;
    }
    return {};
}

} // namespace

Tn3TaskView::Tn3TaskView(const QString& uid, QObject* parent) : QObject(parent), m_uid(uid)
{
    NotificationCenter& center = NotificationCenter::instance();
    center.observe(this, NotificationNames::ordreToStart,
                   [this](const Notification& n) { onOrdreToStart(n); });
    center.observe(this, NotificationNames::ordreToDelete,
                   [this](const Notification& n) { onOrdreToDelete(n); });
    center.observe(this, NotificationNames::ordreToChange,
                   [this](const Notification& n) { onOrdreToChange(n); });
    center.observe(this, NotificationNames::needJoin2chunks,
                   [this](const Notification& n) { onJoinInput(n); });
    center.observe(
        this, NotificationNames::sysctlAuthenticated,
        [this](const Notification&) { emit lockChanged(true); }, &ReniceTask::instance());
    center.observe(
        this, NotificationNames::sysctlDeauthenticated,
        [this](const Notification&) { emit lockChanged(false); }, &ReniceTask::instance());

    // The stored state is restored before the damage check, so that showDamage has the last word
    // on state and status line.
    const QVariantMap info = TaskStore::readInfo(uid);
    m_type = info.value(QStringLiteral("type")).toString();
    m_title = info.value(QStringLiteral("titleTask")).toString();
    m_pauseVisible = isEncodeType(m_type);
    m_previewVisible = m_pauseVisible || m_type == QLatin1String("reencAviMpgFiles");
    restoreStoredState();
    // A task that cannot be run as it lies on disk says why, and waits for no one.
    if (const QString damage = damageOf(uid); !damage.isEmpty())
        showDamage(damage);
}

// Asks the store first and the registry second: records can be readable and still name a kind that
// no worker is registered for. It works from the uid alone, so launchMe can repeat the check on
// what is on disk at that moment.
QString Tn3TaskView::damageOf(const QString& uid)
{
    if (const QString damage = TaskStore::damage(uid); !damage.isEmpty())
        return damage;
    const QString type = TaskStore::readInfo(uid).value(QStringLiteral("type")).toString();
    if (!WorkerRegistry::instance().knows(type))
        return tr_key(QStringLiteral("TaskStore10"))
            .arg(type, TaskStore::taskFilePath(uid, QStringLiteral("info.plist")));
    return {};
}

void Tn3TaskView::showDamage(const QString& damage)
{
    m_damaged = true;
    m_errorText = damage;
    m_warningVisible = true;
    if (m_title.isEmpty())
        m_title = m_uid;
    // applyState does not touch the status line, so the reason is put there after it. Nothing is
    // stored here.
    applyState(TaskState::Deactivated);
    m_statusLine = damage;
    emit rowChanged();
}

// The worker is deleted here, not left to the QObject base as a child: by then the members and the
// WorkerController base of this item would already be destroyed. Disconnecting first keeps its
// last signals from reaching a half-destroyed item.
Tn3TaskView::~Tn3TaskView()
{
    NotificationCenter::instance().remove(this);
    if (m_worker) {
        m_worker->disconnect(this);
        delete m_worker;
    }
}

bool Tn3TaskView::isEncode() const
{
    return isEncodeType(m_type);
}

void Tn3TaskView::restoreStoredState()
{
    // processStarted stores no state, so a run that was cut off comes back under the state it had
    // before it started, normally Waiting.
    const TaskState stored = TaskStates::fromText(
        TaskStore::readInfo(m_uid).value(QStringLiteral("stateTask")).toString());
    if (stored == TaskState::Unknown || stored == TaskState::InProgress) {
        // A state in another language (or one never stored): listed, never chosen.
        m_state = TaskState::Unknown;
        m_stateText.clear();
        m_colour.clear();
        m_hintKey.clear();
        return;
    }
    applyState(stored);
    m_statusLine = m_stateText;
}

// Changes only what the row shows; callers that want the state kept must call writeState
// afterwards. The status line is left to them too, since it may hold a reason or a remark in place
// of the state's name.
void Tn3TaskView::applyState(TaskState state)
{
    m_state = state;
    m_stateText = TaskStates::text(state);
    m_colour = TaskStates::colourImage(state);
    m_hintKey = hintOf(state);
    m_processTicked = state != TaskState::Deactivated;
    if (state == TaskState::Finished) {
        m_progressMode = ProgressMode::Determinate;
        m_progressDeterminate = true;
        m_progressValue = 100;
    } else if (state != TaskState::InProgress) {
        // InProgress is left out because processStarted has already chosen between a measured and
        // an animated bar; clearing the flag here would undo its choice for mode 1.
        m_progressDeterminate = false;
    }
    emit rowChanged();
}

// Stores m_stateText, the displayed text, which restoreStoredState turns back into a state.
// applyState must therefore have run first.
void Tn3TaskView::writeState()
{
    // A damaged record is left as it is: rewriting it would only lose what is left of it.
    if (m_damaged)
        return;
    TaskStore::changeRecord(m_uid, kInfo, {{QStringLiteral("stateTask"), m_stateText}});
}

void Tn3TaskView::changeMe(bool deactivated)
{
    applyState(deactivated ? TaskState::Deactivated : TaskState::Waiting);
    // Going back to Waiting hides the old failure, while deactivating leaves the warning alone:
    // cancelTaskBecause sets it just before calling here, and hasFailed depends on it.
    if (!deactivated)
        m_warningVisible = false;
    m_statusLine = m_stateText;
    writeState();
    emit rowChanged();
    // Posted last, so that whoever reacts finds both the row and the record already changed.
    NotificationCenter::instance().post(NotificationNames::mustUpdateTaskList);
}

void Tn3TaskView::launchMe()
{
    // A second start order during a run is ignored, and so is one for an item that has left the
    // queue.
    if (m_state == TaskState::InProgress || m_ended)
        return;
    // Records may have been damaged since the list was read.
    if (const QString damage = damageOf(m_uid); !damage.isEmpty()) {
        m_damaged = true;
        cancelTaskBecause(damage);
        return;
    }
    m_type = TaskStore::readInfo(m_uid).value(QStringLiteral("type")).toString();
    releaseWorker();
    m_paused = false;
    // The worker answers with processStarted or cancelTaskBecause before this returns.
    TaskWorker* worker = WorkerRegistry::instance().launch(m_type, this, this, m_uid);
    if (!worker)
        return;
    // m_worker is still null during launch, so a cancelTaskBecause from inside it has no worker to
    // release. The state tells what happened: anything but InProgress means the new worker must be
    // dropped here.
    if (m_state != TaskState::InProgress) {
        worker->deleteLater(); // cancelled at once: nothing runs
        return;
    }
    m_worker = worker;
    // Its process exists only now: apply the priority last chosen while the rights are held.
    if (isEncode() && ReniceTask::instance().isAuthenticated()) {
        const int nice = Settings::integer(SettingsKeys::actualNiceValue);
        // 0 is the normal priority of a process, so it needs no request; the menu entry is set in
        // either case, replacing the 1 from processStarted.
        if (nice != 0)
            ReniceTask::instance().renicePID(m_worker->giveThePID(), QString::number(nice));
        m_priority = ReniceTask::menuEntryOf(nice);
        emit rowChanged();
    }
}

void Tn3TaskView::forceLaunch()
{
    if (m_state != TaskState::InProgress)
        launchMe();
}

// Uses deleteLater because the worker is often the caller, as when it reports its own end:
// deleting it at once would return into a destroyed object. Once disconnected, its signals no
// longer reach this item.
void Tn3TaskView::releaseWorker()
{
    if (!m_worker)
        return;
    m_worker->disconnect(this);
    m_worker->deleteLater();
    m_worker = nullptr;
}

void Tn3TaskView::processStarted(int mode)
{
    m_priority = 1;
    if (mode == 1) {
        m_progressMode = ProgressMode::Determinate;
        m_progressDeterminate = true;
        m_progressValue = 0;
    } else {
        m_progressMode = ProgressMode::Animated;
        m_progressDeterminate = false;
    }
    // Cleared for each run, so that updateProgressBar waits again for a low first value.
    m_mustUpgrade = false;
    applyState(TaskState::InProgress);
    m_statusLine = TaskStore::readInfo(m_uid).value(QStringLiteral("statusTask")).toString();
    m_stopEnabled = true;
    m_previewEnabled = true;
    m_pauseEnabled = true;
    emit rowChanged();
    NotificationCenter::instance().post(NotificationNames::mustUpdateTaskList);
}

// Ignores values until one between 0 and 6 has been seen in this run. For example, 98 then 3 then
// 40 shows nothing for 98, then 3, then 40. Zero and values above 100 never move the bar.
void Tn3TaskView::updateProgressBar(const QString& percent)
{
    const double value = TextHelpers::leadingNumber(percent); // " 3%" from a stream copy reads 3
    if (value > 0 && value < 6)
        m_mustUpgrade = true;
    if (value > 0 && value <= 100 && m_mustUpgrade) {
        m_progressValue = value;
        emit rowChanged();
    }
}

// Takes any value above 0 and up to 100 at once, without waiting for a low one first.
void Tn3TaskView::updateProgressBar2(const QString& percent)
{
    const double value = TextHelpers::leadingNumber(percent);
    if (value > 0 && value <= 100) {
        m_progressValue = value;
        emit rowChanged();
    }
}

void Tn3TaskView::updateStatus(const QString& status)
{
    m_statusLine = status;
    emit rowChanged();
}

void Tn3TaskView::setIcone(const QString& path)
{
    // Reported before the setting is read, so a produced file is announced even when icons are
    // turned off.
    DesktopServices::instance().fileProduced(path);
    if (Settings::integer(SettingsKeys::setNewIcone) == 1)
        return;
    // Only all-lower or all-upper suffixes match: "film.AVI" gets an icon, "film.Avi" does not.
    const QString suffix = QFileInfo(path).suffix();
    QString icon;
    if (suffix == QLatin1String("avi") || suffix == QLatin1String("AVI"))
        icon = QStringLiteral("avi");
    else if (suffix == QLatin1String("vob") || suffix == QLatin1String("VOB"))
        icon = QStringLiteral("vob");
    else if (suffix == QLatin1String("mp3") || suffix == QLatin1String("MP3"))
        icon = QStringLiteral("MP3");
    else if (suffix == QLatin1String("ac3") || suffix == QLatin1String("AC3"))
        icon = QStringLiteral("AC3");
    if (!icon.isEmpty())
        DesktopServices::instance().setFileIcon(path, icon);
}

void Tn3TaskView::cancelTaskBecause(const QString& reasons)
{
    m_errorText = reasons;
    m_warningVisible = true;
    m_stopEnabled = false;
    m_pauseEnabled = false;
    m_previewEnabled = false;
    m_progressMode = ProgressMode::Determinate;
    releaseWorker();
    // The later members of the chain would run on a missing or broken file: they wait too.
    postLaterMembersChange(true);
    changeMe(true);
}

// Kept until processFinished(1), which shows it in place of the usual final status and then clears
// it.
void Tn3TaskView::setRemark(const QString& remark)
{
    m_remark = remark;
}

void Tn3TaskView::processFinished(int result)
{
    // Any other result only settles the bar: state, buttons, worker and record stay as they are,
    // and no end of task is announced.
    if (result != 1) {
        m_progressMode = ProgressMode::Determinate;
        m_progressDeterminate = false;
        emit rowChanged();
        return;
    }
    m_progressMode = ProgressMode::Determinate;
    m_stopEnabled = false;
    m_previewEnabled = false;
    m_pauseEnabled = false;
    m_paused = false;
    // Finished, with what did not go as planned shown beside it, as a failure's reason is.
    if (!m_remark.isEmpty()) {
        m_errorText = m_remark;
        m_warningVisible = true;
    }
    applyState(TaskState::Finished);
    // The remark is read here before it is cleared, so that the next run starts without it.
    m_statusLine = m_remark.isEmpty() ? tr_key(QStringLiteral("Tn3TaskView11")) : m_remark;
    m_remark.clear();
    releaseWorker();
    // Stored before anything else starts: a queue killed from here on does not run it again.
    writeState();
    emit rowChanged();
    NotificationCenter::instance().post(
        NotificationNames::aTaskHasTermined,
        {{QStringLiteral("needed"),
          TaskKinds::isJoinWithInputs(m_type) ? QStringLiteral("yes") : QStringLiteral("no")}});
}

void Tn3TaskView::saveCLICommand(const QString& command)
{
    TaskStore::writeCommand(m_uid, command);
}

QString Tn3TaskView::commandText() const
{
    return TaskStore::readCommand(m_uid);
}

bool Tn3TaskView::restartTask()
{
    if (m_state != TaskState::Finished) {
        DesktopServices::instance().beep();
        return false;
    }
    // A new run, not the resumption of one: its files take new free names beside the old ones.
    StepOutput::forgetClaims(m_uid);
    changeMe(false);
    return true;
}

bool Tn3TaskView::deleteMe(bool byUser)
{
    if (m_state == TaskState::InProgress) {
        DesktopServices::instance().beep();
        emit alertRequested(QStringLiteral("Tn3TaskView7"), QStringLiteral("Tn3TaskView8"));
        return false;
    }
    if (!TaskStore::deleteTask(m_uid))
        return false;
    // Taken before endItem, after which only locals and the notification center are used: a
    // receiver of ended() may drop this item.
    const bool wasFinished = m_state == TaskState::Finished;
    const QStringList later = TaskStore::laterMembers(m_uid);
    endItem();
    if (!byUser) {
        NotificationCenter::instance().post(NotificationNames::aViewHasBeenDeleted,
                                            {{QStringLiteral("poof"), QStringLiteral("1")}});
        return true;
    }
    NotificationCenter::instance().post(NotificationNames::aViewHasBeenDeleted);
    // The first deleted task names all its later members at once, and those delete themselves with
    // byUser false, so the order is not sent again. Members after a finished task stay.
    if (!wasFinished && !later.isEmpty())
        NotificationCenter::instance().post(NotificationNames::ordreToDelete,
                                            {{QStringLiteral("uidsToDel"), later}});
    return true;
}

// m_ended blocks any later launch, and leaving the notification center stops further orders before
// ended() is emitted.
void Tn3TaskView::endItem()
{
    m_ended = true;
    NotificationCenter::instance().remove(this);
    ReniceTask::instance().deauthenticate();
    releaseWorker();
    emit ended();
}

// True until onJoinInput has received the second file and removed the key.
bool Tn3TaskView::joinWaitsForInputs() const
{
    return m_type == QLatin1String("jointask") &&
           TaskStore::readRecord(m_uid, kJoinRecord).contains(QStringLiteral("taskToFinishBefore"));
}

void Tn3TaskView::menuChange(bool process)
{
    // A join still waiting for its inputs keeps its state, but its later members are told all the
    // same.
    if ((m_state == TaskState::Deactivated || m_state == TaskState::Waiting) &&
        !joinWaitsForInputs())
        changeMe(!process);
    postLaterMembersChange(!process);
}

void Tn3TaskView::postLaterMembersChange(bool deactivate)
{
    const QStringList later = TaskStore::laterMembers(m_uid);
    if (later.isEmpty())
        return;
    // onOrdreToChange compares with "blue" only; any other value means Waiting. Receivers do not
    // pass the order on, so the list must name every member concerned.
    NotificationCenter::instance().post(
        NotificationNames::ordreToChange,
        {{QStringLiteral("uidToChange"), later},
         {QStringLiteral("newState"),
          deactivate ? QStringLiteral("blue") : QStringLiteral("red")}});
}

void Tn3TaskView::stopTask()
{
    // A worker ending its task reports by itself in a moment.
    if (!m_worker || m_worker->isCompleting())
        return;
    QPointer<TaskWorker> worker = m_worker;
    worker->userStop();
    // userStop may call cancelTaskBecause, which releases the worker and may lead to a new launch.
    // Releasing only when the pointer is unchanged spares a newer worker.
    if (worker == m_worker)
        releaseWorker();
}

void Tn3TaskView::pauseAndResumeTask()
{
    if (!m_worker || !isEncode())
        return;
    if (!m_paused) {
        m_paused = true;
        // Stop is unavailable while paused and comes back on resuming.
        m_stopEnabled = false;
        m_worker->pauseProcess();
    } else {
        m_paused = false;
        m_stopEnabled = true;
        m_worker->resumeProcess();
    }
    emit rowChanged();
}

void Tn3TaskView::changeDisplay()
{
    if (m_worker)
        m_worker->changeDisplay();
}

void Tn3TaskView::previewEncoded()
{
    const QString file = TaskStore::readPreview(m_uid);
    const int player = Settings::integer(SettingsKeys::toUseForPreview);
    // An unset choice, 0 or 1 posts launchPreview; 2, for example, opens VLC.
    if (Settings::exists(SettingsKeys::toUseForPreview) && player != 0 && player != 1)
        DesktopServices::instance().openWithVlc(file);
    else
        NotificationCenter::instance().post(NotificationNames::launchPreview,
                                            {{QStringLiteral("cible"), file}});
}

bool Tn3TaskView::chooseNiceEntry(int entry)
{
    ReniceTask& changer = ReniceTask::instance();
    // Rights come first: if they are refused, neither the row nor the setting changes.
    if (!changer.authenticate())
        return false;
    const int nice = ReniceTask::niceValueOf(entry);
    if (m_worker)
        changer.renicePID(m_worker->giveThePID(), QString::number(nice));
    m_priority = ReniceTask::menuEntryOf(nice);
    // Stored even when nothing runs, so that launchMe can apply it to the next encode while the
    // rights are held.
    Settings::setInteger(SettingsKeys::actualNiceValue, nice);
    emit rowChanged();
    return true;
}

void Tn3TaskView::onOrdreToStart(const Notification& n)
{
    if (n.payload.value(QStringLiteral("uid")).toString() == m_uid)
        launchMe();
}

void Tn3TaskView::onOrdreToDelete(const Notification& n)
{
    // Checked here so that a running task skips the order quietly, without the beep and alert of
    // deleteMe.
    if (m_state != TaskState::InProgress &&
        n.payload.value(QStringLiteral("uidsToDel")).toStringList().contains(m_uid))
        deleteMe(false);
}

void Tn3TaskView::onOrdreToChange(const Notification& n)
{
    // A running or finished task keeps its state, and one whose stored state was not understood is
    // not activated by a chain.
    if (m_state == TaskState::InProgress || m_state == TaskState::Finished ||
        m_state == TaskState::Unknown)
        return;
    if (n.payload.value(QStringLiteral("uidToChange")).toStringList().contains(m_uid))
        changeMe(n.payload.value(QStringLiteral("newState")).toString() == QLatin1String("blue"));
}

void Tn3TaskView::onJoinInput(const Notification& n)
{
    if (n.payload.value(QStringLiteral("myUid")).toString() != m_uid)
        return;
    QVariantMap join = TaskStore::readRecord(m_uid, kJoinRecord);
    const QString path = n.payload.value(QStringLiteral("path")).toString();
    const QStringList stored = join.value(QStringLiteral("filesToJoin")).toStringList();
    if (stored.isEmpty()) {
        join.insert(QStringLiteral("filesToJoin"), QStringList{path});
        TaskStore::writeRecord(m_uid, kJoinRecord, join);
        return;
    }
    // Inputs may arrive in either order, and the number of the second settles it. If part 2 was
    // stored first and part 1 now comes with "1", the list becomes part 1, part 2; if part 2 comes
    // second, the stored file stays in front.
    const bool first = n.payload.value(QStringLiteral("number")).toString() == QLatin1String("1");
    join.insert(QStringLiteral("filesToJoin"),
                first ? QStringList{path, stored.first()} : QStringList{stored.first(), path});
    join.remove(QStringLiteral("taskToFinishBefore"));
    TaskStore::writeRecord(m_uid, kJoinRecord, join);
    // Called only once the record holds both files, since it makes the join Waiting and asks for a
    // list update, which may lead to its start.
    changeMe(false);
}
