/*
 * Keeps the list of tasks, counts them by state and posts the order that starts the next one.
 * Start commands, new tasks, ended tasks and a retry timer all lead to startNextTask(), which
 * wants the runner lock, room under the limit and the guard delay before it picks a task. Room and
 * the end of the queue are judged by counters that recount() refreshes, so a change of state
 * matters there only after a recount. When nothing runs or waits, the queue stops and the chosen
 * end action follows, for some actions after a countdown.
 */
#include "queue/TaskController.h"

#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/StepOutput.h"
#include "foundation/TaskStore.h"
#include "foundation/WallClock.h"
#include "platform/DesktopServices.h"
#include "platform/SleepInhibitor.h"
#include "queue/ProgrammedStart.h"
#include "queue/Tn3TaskView.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int kCountdownSeconds = 15;

} // namespace

TaskController::TaskController(QObject* parent)
    : QObject(parent), m_programmed(new ProgrammedStart(*this, this))
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &ClockTimer::timeout, this, &TaskController::startNextTask);
    m_autolaunch.setSingleShot(true);
    connect(&m_autolaunch, &ClockTimer::timeout, this, &TaskController::menuStartQueue);
    m_countdown.setInterval(m_timing.countdownStepMs);
    // The count falls before it is announced: from 15 the listeners hear 14, 13 and so on to 0,
    // and the action runs in the same step as the 0.
    connect(&m_countdown, &ClockTimer::timeout, this, [this] {
        --m_secRebour;
        emit countdownChanged(m_secRebour);
        if (m_secRebour <= 0)
            runCountdownAction();
    });
}

void TaskController::setTiming(const Timing& timing)
{
    m_timing = timing;
    m_countdown.setInterval(timing.countdownStepMs);
}

TaskController::~TaskController()
{
    // The observers capture this object, so they go before the rows are deleted: nothing posted
    // meanwhile can reach a controller half destroyed.
    NotificationCenter::instance().remove(this);
    qDeleteAll(m_items);
}

void TaskController::start()
{
    // Despite the numbers, part 2 comes first: part 1 reads the settings, locks a file in the
    // storage folder and lists the tasks, so the migration and the folders must be done by then.
    startUpPart2();
    startUpPart1();
}

void TaskController::startRightAfterStartUp()
{
    // A negative time lets startGuardPassed() succeed at once. Call this after start(), which
    // records the start-up time over it; once a start step has passed the guard, the call changes
    // nothing.
    if (!m_launchedOnce)
        m_lastLaunchMs = -1;
}

void TaskController::startUpPart2()
{
    Settings::migrateOldPreferences();
    TaskStore::createFolders();
    writePlayerKeys();
}

void TaskController::writePlayerKeys()
{
    const QString folder = QDir::homePath() + QStringLiteral("/.mplayer");
    QDir().mkpath(folder);
    // QSaveFile replaces the file only on commit(), so a write that fails leaves the former one
    // whole.
    QSaveFile keys(folder + QStringLiteral("/input.conf"));
    if (keys.open(QIODevice::WriteOnly)) {
        keys.write("h seek +10\nj seek -10");
        keys.commit();
    }
}

void TaskController::startUpPart1()
{
    // The start-up counts as a launch, so the first start step waits for the guard too.
    m_lastLaunchMs = WallClock::current().steadyMs();
    Settings::setInteger(SettingsKeys::actualNiceValue, 0);
    // The setting is a switch, not a number of tasks: 1 allows two at once, any other value one.
    m_nbreTasksMaxi = Settings::integer(SettingsKeys::maxLaunchedTasks) == 1 ? 2 : 1;
    takeRunnerLock();
    m_uids = TaskStore::listTasks();
    for (const QString& uid : m_uids)
        addItem(uid);
    // The members after a damaged task would run on what it never made: they wait with it.
    for (Tn3TaskView* damaged : m_items) {
        if (!damaged->isDamaged())
            continue;
        for (const QString& later : TaskStore::laterMembers(damaged->myUid(), m_uids)) {
            Tn3TaskView* member = item(later);
            if (member && member->state() == TaskState::Waiting)
                member->changeMe(true);
        }
    }
    // The rows were added without counting them, so the counters become true only here, before any
    // notification is observed.
    recount();

    NotificationCenter& center = NotificationCenter::instance();
    center.observe(this, NotificationNames::newTaskSend,
                   [this](const Notification& n) { onNewTask(n); });
    // A row's change of state may have freed a place, so a running queue tries a start after the
    // recount.
    center.observe(this, NotificationNames::mustUpdateTaskList, [this](const Notification&) {
        recount();
        if (m_queueRunning)
            runStartStepIfRoom();
    });
    center.observe(this, NotificationNames::aTaskHasTermined,
                   [this](const Notification& n) { onTaskEnded(n); });
    center.observe(this, NotificationNames::aViewHasBeenDeleted,
                   [this](const Notification& n) { onRowDeleted(n); });
    center.observe(this, NotificationNames::needCreateRecapNow, [this](const Notification& n) {
        emit recapRequested(n.payload.value(QStringLiteral("uid")).toString(),
                            n.payload.value(QStringLiteral("dateFin")).toString(),
                            n.payload.value(QStringLiteral("path")).toString());
    });
    center.observe(this, NotificationNames::maxLaunchedChange,
                   [this](const Notification&) { onMaxLaunchedChange(); });
    center.observe(this, NotificationNames::canIChange, [this](const Notification&) {
        // Another program running this store's queue counts as a running task; a store this
        // user cannot lock (unwritable, gone) does not: moving away from it is the way out.
        recount();
        tryRunnerLock();
        const int running = m_tYellow + (m_lockedByAnother ? 1 : 0);
        NotificationCenter::instance().post(
            NotificationNames::reponseChange,
            {{QStringLiteral("reponse"), QString::number(running)}});
    });
    center.observe(this, NotificationNames::storageMoved, [this](const Notification&) {
        // The lock held belongs to the former folder. It must be dropped first, as tryRunnerLock()
        // returns early while a lock is held and would never lock the new folder.
        m_lock.reset();
        m_lockHeld = false;
        takeRunnerLock();
    });
    center.observe(this, NotificationNames::deleteAllTasks, [this](const Notification&) {
        NotificationCenter::instance().post(NotificationNames::ordreToDelete,
                                            {{QStringLiteral("uidsToDel"), m_uids}});
    });
}

// The variant that tells the user: a refusal is also signalled with the message that
// tryRunnerLock() prepared.
bool TaskController::takeRunnerLock()
{
    if (tryRunnerLock())
        return true;
    emit runnerLockRefused(m_lockMessage);
    return false;
}

bool TaskController::tryRunnerLock()
{
    // A lock already held is kept; making a new QLockFile would release it.
    if (holdsRunnerLock())
        return true;
    const QString path = TaskStore::storageFolder() + QStringLiteral("/queue.lock");
    m_lock = std::make_unique<QLockFile>(path);
    m_lock->setStaleLockTime(0); // held for the program's life: only a dead owner makes it stale
    // A zero timeout makes a single attempt, so the interface does not wait for the other program.
    m_lockHeld = m_lock->tryLock(0);
    m_lockedByAnother = false;
    if (m_lockHeld) {
        m_lockMessage.clear();
        return true;
    }
    // LockFailedError means that another process holds the file. Other errors come from the folder
    // itself and leave m_lockedByAnother false, which canIChange and tasksStillToRun() rely on.
    if (m_lock->error() == QLockFile::LockFailedError) {
        m_lockedByAnother = true;
        // These stay 0 and empty if the lock file cannot be read; the message then shows "?" for
        // the program.
        qint64 pid = 0;
        QString host, application;
        m_lock->getLockInfo(&pid, &host, &application);
        m_lockMessage = tr_key(QStringLiteral("TaskController30"))
                            .arg(application.isEmpty() ? QStringLiteral("?") : application,
                                 QString::number(pid));
    } else {
        // Not another program: the folder cannot take the lock. Its own reason is found by
        // writing a byte there (a full disk, no permission, a read-only disk …).
        m_lockMessage = tr_key(QStringLiteral("TaskController31")).arg(path, whyNotWritable(path));
    }
    return false;
}

QString TaskController::whyNotWritable(const QString& path)
{
    // The probe may find nothing wrong although the lock failed; the system's text for an
    // input/output error then stands in, so the message always has a reason.
    const QString why = StepOutput::whyNotWritable(QFileInfo(path).absolutePath());
    return why.isEmpty() ? QString::fromLocal8Bit(std::strerror(EIO)) : why;
}

Tn3TaskView* TaskController::item(const QString& uid) const
{
    for (Tn3TaskView* item : m_items) {
        if (item->myUid() == uid)
            return item;
    }
    return nullptr;
}

void TaskController::addItem(const QString& uid)
{
    emit raiseWindowRequested();
    auto* item = new Tn3TaskView(uid);
    m_items.append(item);
    emit rowAdded(item);
    emit statusTextChanged();
    // No recount is needed before this step: a new waiting row does not change the number running,
    // and nextTask() reads the states from the rows themselves.
    if (m_queueRunning)
        runStartStepIfRoom();
    NotificationCenter::instance().post(NotificationNames::canRollOver);
}

void TaskController::onNewTask(const Notification& n)
{
    const QString uid = n.payload.value(QStringLiteral("uid")).toString();
    // A task already listed is ignored, so announcing the same one twice adds no second row.
    if (uid.isEmpty() || item(uid))
        return;
    m_uids.append(uid);
    addItem(uid);
    recount();
    // The automatic start goes through menuStartQueue(), so it takes the lock and cancels a
    // programmed start as the command does.
    if (Settings::integer(SettingsKeys::autolaunchTasks) == 1)
        m_autolaunch.start(m_timing.autolaunchMs);
}

QString TaskController::statusText() const
{
    if (m_items.isEmpty())
        return tr_key(QStringLiteral("TaskController10"));
    if (m_items.size() == 1)
        return tr_key(QStringLiteral("TaskController11"));
    return tr_key(QStringLiteral("TaskController12")).arg(m_items.size());
}

void TaskController::recount()
{
    // Counted from zero each time rather than adjusted, so a missed notification cannot leave a
    // lasting error. Rows in the Unknown state enter no counter, and the four may add up to less
    // than the number of rows.
    m_tRed = m_tYellow = m_tGreen = m_tBlue = 0;
    for (const Tn3TaskView* item : m_items) {
        switch (item->state()) {
        case TaskState::Waiting:
            ++m_tRed;
            break;
        case TaskState::InProgress:
            ++m_tYellow;
            break;
        case TaskState::Finished:
            ++m_tGreen;
            break;
        case TaskState::Deactivated:
            ++m_tBlue;
            break;
        case TaskState::Unknown:
            break;
        }
    }
    // Only tasks running here keep the machine awake; another program's queue holds its own.
    if (m_sleep)
        m_sleep->setHeld(m_tYellow > 0);
    emit countersChanged();
}

void TaskController::addTasksQueuedElsewhere()
{
    for (const QString& uid : TaskStore::listTasks()) {
        // Only tasks written whole: their common record is written last.
        if (!item(uid) &&
            QFileInfo::exists(TaskStore::taskFilePath(uid, QStringLiteral("info.plist"))))
            onNewTask({NotificationNames::newTaskSend, nullptr, {{QStringLiteral("uid"), uid}}});
    }
}

void TaskController::setSleepInhibitor(SleepInhibitor* inhibitor)
{
    m_sleep = inhibitor;
    // A task may already be running when the inhibitor is given, and the next recount could be far
    // off.
    if (m_sleep)
        m_sleep->setHeld(m_tYellow > 0);
}

// Returns the first waiting task in list order, passing over members of a chain that is at work.
// Members share their first 14 characters and differ in a 15th from 0 to 8: while ABCDEFGHIJKLMN0
// runs, ABCDEFGHIJKLMN1 is skipped and a waiting task of another chain below it may start. The
// comparison is with the nearest running row above. Empty when no waiting task may start.
QString TaskController::nextTask() const
{
    QString prefix;
    for (const Tn3TaskView* item : m_items) {
        const QString uid = item->myUid();
        if (item->state() == TaskState::InProgress) {
            prefix = uid.left(14);
        } else if (item->state() == TaskState::Waiting) {
            const bool memberOfRunningChain =
                !prefix.isEmpty() && uid.size() == 15 && uid.startsWith(prefix) &&
                uid.back() >= QLatin1Char('0') && uid.back() <= QLatin1Char('8');
            if (!memberOfRunningChain)
                return uid;
        }
    }
    return {};
}

bool TaskController::hasRoom() const
{
    return m_tYellow < m_nbreTasksMaxi;
}

void TaskController::runStartStepIfRoom()
{
    if (hasRoom())
        startNextTask();
}

void TaskController::startNextTask()
{
    // The repeat, armed while there was room, may come after a start command has filled it.
    if (!holdsRunnerLock() || !hasRoom())
        return;
    // Too soon after the last launch: the step is repeated later, and a repeat already due is kept
    // so that several calls do not push it back.
    if (!startGuardPassed()) {
        if (!m_retry.isActive())
            m_retry.start(m_timing.retryMs);
        return;
    }
    // Recorded even when no task is found below, so the guard spaces the searches as well as the
    // starts.
    m_lastLaunchMs = WallClock::current().steadyMs();
    m_launchedOnce = true;
    const QString uid = nextTask();
    if (!uid.isEmpty()) {
        emit busyChanged(true);
        NotificationCenter::instance().post(NotificationNames::ordreToStart,
                                            {{QStringLiteral("uid"), uid}});
    } else if (m_tYellow == 0 && m_tRed == 0) {
        queueRanOut();
    }
}

bool TaskController::startGuardPassed() const
{
    // The comparison is strict: with the default guard, 1000 ms after a launch is still too soon
    // and 1001 ms is enough.
    return m_lastLaunchMs < 0 ||
           WallClock::current().steadyMs() - m_lastLaunchMs > m_timing.guardMs;
}

bool TaskController::endIfRunOut()
{
    if (!m_queueRunning || m_tYellow != 0 || m_tRed != 0 || !holdsRunnerLock())
        return false;
    // A repeat left armed would find the empty queue again and carry out its end a second time.
    m_retry.stop();
    queueRanOut();
    return true;
}

void TaskController::queueRanOut()
{
    // Stopped before anyone is told, so a task added in answer to the notification waits in the
    // list instead of being started by addItem().
    setQueueRunning(false);
    emit busyChanged(false);
    NotificationCenter::instance().post(NotificationNames::lastTaskEnding);
    endOfQueueAction();
    if (closeManagerWanted())
        emit windowCloseRequested();
}

bool TaskController::closeManagerWanted() const
{
    // The window is asked to close only after the choices without a countdown: none made, 0 or 1.
    // For 2 to 4 it stays, as the countdown has just begun.
    const std::optional<int> after = Settings::afterEncoding();
    return Settings::integer(SettingsKeys::closeManager) == 1 &&
           (!after || *after == 0 || *after == 1);
}

void TaskController::endOfQueueAction()
{
    const int action = Settings::afterEncoding().value_or(0);
    if (action == 1) {
        DesktopServices::instance().playSound(QStringLiteral("end"));
        return;
    }
    // Values outside 2 to 4, and an unset preference read as 0, end the queue without any action.
    if (action < 2 || action > 4)
        return;
    m_countdownAction = action;
    m_secRebour = kCountdownSeconds;
    emit raiseWindowRequested();
    // The message key follows the action: 2 gives TaskController13, 3 gives TaskController14 and 4
    // gives TaskController15.
    emit countdownStarted(QStringLiteral("TaskController%1").arg(11 + action));
    emit countdownChanged(m_secRebour);
    m_countdown.start();
}

bool TaskController::tasksStillToRun()
{
    // States may have changed since the countdown began, so the counters are refreshed before they
    // decide on cutting the power.
    recount();
    // Waiting tasks count when something will start them: the running queue, the automatic
    // start, a programmed start; and another program running this store's queue may be at work.
    return m_tYellow > 0 || m_lockedByAnother ||
           (m_tRed > 0 && (m_queueRunning || m_autolaunch.isActive() || m_programmed->pending()));
}

void TaskController::runCountdownAction()
{
    m_countdown.stop();
    emit countdownFinished();
    // Actions 2 and 4 stop the machine and need the check on remaining tasks. Action 3 only quits,
    // and canQuit() guards it below.
    const bool power = m_countdownAction == 2 || m_countdownAction == 4;
    // A task added during the countdown may have started, or be about to: its work would be lost.
    if (power && tasksStillToRun()) {
        emit powerActionRefused(
            tr_key(QStringLiteral("TaskController%1")
                       .arg(m_countdownAction == 2 ? QStringLiteral("33") : QStringLiteral("34"))));
        return;
    }
    // The refusal may be reported after this controller is gone; the QPointer is then null and the
    // reason is dropped.
    QPointer<TaskController> self(this);
    const auto refused = [self](const QString& reason) {
        if (self && !reason.isEmpty())
            emit self->powerActionRefused(reason);
    };
    switch (m_countdownAction) {
    case 2:
        DesktopServices::instance().suspend(refused);
        break;
    case 3:
        if (canQuit())
            DesktopServices::instance().quitApplication();
        break;
    case 4:
        DesktopServices::instance().powerOff(refused);
        break;
    default:
        break;
    }
}

void TaskController::cancelCountdown()
{
    // Listeners get the same countdownFinished as when the time runs out, but no action follows.
    m_countdown.stop();
    emit countdownFinished();
}

void TaskController::onTaskEnded(const Notification&)
{
    // The ended task must leave the running count first, or hasRoom() would still find its place
    // taken.
    recount();
    if (m_queueRunning) {
        // Also finds out that the queue has run out. If the guard has not passed, that too waits
        // for the repeat.
        startNextTask();
    } else if (m_tYellow == 0) {
        emit busyChanged(false);
        endOfQueueAction();
        if (closeManagerWanted())
            emit windowCloseRequested();
    }
    if (Settings::integer(SettingsKeys::supprGreenNow) == 1)
        cleanTerminedTask();
    if (Settings::integer(SettingsKeys::afterTask) != 1)
        emit endOfTaskPanelRequested();
    // Sent even when the value is unchanged, unlike in setQueueRunning(). The start step above may
    // have stopped the queue, so the member is read only now.
    emit queueRunningChanged(m_queueRunning);
}

void TaskController::onRowDeleted(const Notification& n)
{
    const bool poof = n.payload.contains(QStringLiteral("poof"));
    // Goes backwards because removeAt() shifts the rows behind it. Every row that has ended is
    // taken out, so one notification can serve several deletions.
    for (int i = m_items.size() - 1; i >= 0; --i) {
        Tn3TaskView* item = m_items[i];
        if (!item->hasEnded())
            continue;
        m_items.removeAt(i);
        m_uids.removeAll(item->myUid());
        emit rowRemoved(item, poof);
        // Deferred, so the row is still valid for the listeners of rowRemoved and for any call of
        // its own that is under way.
        item->deleteLater();
    }
    emit statusTextChanged();
    recount();
}

void TaskController::setSimultaneousTasks(int count)
{
    // Values are brought into 1 to 2: 0 becomes 1 and 5 becomes 2. Call this after start(), which
    // sets the limit from the preference; from then on the session's number prevails over changes
    // to that preference.
    m_sessionTasks = qBound(1, count, 2);
    m_nbreTasksMaxi = m_sessionTasks;
}

void TaskController::onMaxLaunchedChange()
{
    const int wanted = m_sessionTasks > 0                                       ? m_sessionTasks
                       : Settings::integer(SettingsKeys::maxLaunchedTasks) == 1 ? 2
                                                                                : 1;
    if (wanted == 2) {
        m_nbreTasksMaxi = 2;
        // A raised limit is used at once by a running queue instead of at the next end of a task.
        if (m_queueRunning && m_tBlue + m_tRed + m_tYellow > 0 && m_tYellow < 2)
            startNextTask();
    } else {
        // Lowering the limit stops nothing: two running tasks go on, and hasRoom() refuses new
        // ones until none is running.
        m_nbreTasksMaxi = 1;
    }
}

void TaskController::setQueueRunning(bool running)
{
    if (m_queueRunning == running)
        return;
    m_queueRunning = running;
    emit queueRunningChanged(running);
}

void TaskController::menuStartQueue()
{
    // The program that held the queue may have ended since: try again before refusing.
    if (!takeRunnerLock())
        return;
    // The queue starts now, so a start programmed for later has no purpose left.
    m_programmed->cancel();
    setQueueRunning(true);
    runStartStepIfRoom();
}

void TaskController::menuStopQueue()
{
    // A repeat still due would start a task after the stop. When nothing runs, what it would
    // otherwise have found is said now: the queue has run out if nothing waits, else is idle.
    const bool repeatDue = m_retry.isActive();
    // The repeat would have declared the end of the queue; endIfRunOut() does it here, with the
    // end action, and has then already stopped the timer and the queue.
    if (repeatDue && endIfRunOut())
        return;
    m_retry.stop();
    // Running tasks are left to finish; onTaskEnded() handles the end of the last one.
    setQueueRunning(false);
    if (repeatDue && m_tYellow == 0)
        emit busyChanged(false);
}

void TaskController::startPauseQueue(int entry)
{
    if (entry == 0)
        menuStartQueue();
    else
        menuStopQueue();
}

void TaskController::cleanTerminedTask()
{
    QStringList finished;
    for (const Tn3TaskView* item : m_items) {
        // Only finished tasks go; deactivated ones, among them those that failed, stay listed. The
        // rows leave the list later, when their deletion is notified.
        if (item->state() == TaskState::Finished)
            finished << item->myUid();
    }
    if (!finished.isEmpty())
        NotificationCenter::instance().post(NotificationNames::ordreToDelete,
                                            {{QStringLiteral("uidsToDel"), finished}});
}

bool TaskController::canQuit()
{
    recount();
    // Waiting tasks do not prevent quitting: they are in the store and are listed again at the
    // next start.
    if (m_tYellow >= 1) {
        DesktopServices::instance().beep();
        return false;
    }
    return true;
}
