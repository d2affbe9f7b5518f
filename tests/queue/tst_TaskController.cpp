/*
 * Checks how a task queue lists, starts, limits, stops and ends its tasks, with one store folder
 * and one hand-driven clock per test. A test usually writes task folders and settings first, then
 * builds a TaskController, gives it short waits, attaches its spies and calls start(). From there
 * it issues menu commands or posts notifications and moves the clock with advance() or runUntil(),
 * reading the colour counters, item states and signals in between. The clock moves only when told
 * to, so two checks with no such call between them see the same instant. StateLog adds the order
 * of events, which the counters alone cannot show.
 */
#include "ManualClock.h"
#include "TestHome.h"
#include "TestWorkers.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "queue/ProgrammedStart.h"
#include "queue/TaskController.h"
#include "queue/Tn3TaskView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <memory>

namespace {

// Writes down, in order, every change of state of the items of a controller.
class StateLog : public QObject
{
public:
    // Covers both the rows already listed and those announced later through rowAdded, so it may be
    // made before or after start(). Changes that happened before a row is watched are not logged.
    explicit StateLog(TaskController& controller)
    {
        for (Tn3TaskView* item : controller.items())
            watch(item);
        connect(&controller, &TaskController::rowAdded, this,
                [this](Tn3TaskView* item) { watch(item); });
    }
    void watch(Tn3TaskView* item)
    {
        // The state at the time of watching is the starting point: the first rowChanged logs
        // nothing unless the state has really moved since.
        m_last[item->myUid()] = item->state();
        // The handler is not told what changed, so it compares the state with the last one seen; a
        // row change that leaves the state alone adds no event. With `this` as context, the
        // connection ends with the log.
        connect(item, &Tn3TaskView::rowChanged, this, [this, item] {
            if (m_last.value(item->myUid()) != item->state()) {
                m_last[item->myUid()] = item->state();
                // Events read like "20071224183005 started". Tests look them up by exact text with
                // indexOf, so the leading space and the wording matter. A state other than
                // InProgress or Finished is logged as " changed".
                events << item->myUid() + (item->state() == TaskState::InProgress ? " started"
                                           : item->state() == TaskState::Finished ? " finished"
                                                                                  : " changed");
            }
        });
    }
    QStringList events;

private:
    // The last state seen, by uid, updated before the event is written so that one transition
    // gives one event.
    QHash<QString, TaskState> m_last;
};

// The queue's waits, ten times shorter than a user sees them (tst_QueueIntegration keeps them).
const TaskController::Timing kFast{100, 300, 20, 200};
// 30 ms more than the 100 ms guard of kFast: one advance by it after start() lets the next start
// command launch a task at once.
constexpr int kPastTheGuard = 130;
// A guard and a repeat long beside a task's 20 ms, so that a slow machine keeps them apart.
const TaskController::Timing kApart{250, 750, 20, 200};
// Goes with kApart: 150 ms more than its 750 ms repeat, so a repeat still armed would have come by
// then.
constexpr int kPastTheRepeat = 900;

} // namespace

// Each controller is a local of its test function, so it is destroyed before cleanup() runs, also
// when a check fails and returns early.
class TestTaskController : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ManualClock> m_clock; // the queue's waits and the tasks' time run on it

private slots:
    // Runs once, before the first test; the "testtask" kind that the tests write into their stores
    // has to be known before a controller lists them.
    void initTestCase() { registerTestKind(); }
    // Qt Test calls this before each test function and again before each data row, so no row
    // inherits tasks, settings or clock time from the one before.
    void init()
    {
        // Several tests compare English words, such as "4 tasks" or "cannot be written", so the
        // language is fixed rather than taken from the machine.
        Localizer::instance().setLanguage("en");
        m_home = std::make_unique<TestHome>();
        QVERIFY(TaskStore::createFolders());
        m_clock = std::make_unique<ManualClock>(QDateTime::currentDateTime());
        m_clock->keepWaits();
    }
    // Undoes init() in reverse order: the clock goes first, then the home whose store was in use.
    void cleanup()
    {
        m_clock.reset();
        m_home.reset();
    }

    // The folders are made out of order, yet the list comes back sorted by uid as text:
    // 200712241830052 stands right after 20071224183005 and before 20071224183006, although as a
    // number it would be the largest. That keeps a chain's members next to its first task.
    void startUpListsTheStoreAndWritesThePlayerKeys()
    {
        QVERIFY(makeTask("20071224183006"));
        QVERIFY(makeTask("20071224183005", "testtask", "Finished"));
        QVERIFY(makeTask("200712241830052", "testtask", "Deactivated"));
        QVERIFY(makeTask("20071224183007", "testtask", "En attente")); // another language
        // A value left over from an earlier session; it must read 0 once the controller has
        // started, as checked below.
        Settings::setInteger(SettingsKeys::actualNiceValue, 20);
        TaskController controller;
        controller.setTiming(kFast);
        controller.start();
        QCOMPARE(controller.listeDesTaches(), (QStringList{"20071224183005", "200712241830052",
                                                           "20071224183006", "20071224183007"}));
        // The four counters add up to three while four tasks are listed, so the status text, which
        // says 4, cannot be derived from their sum.
        QCOMPARE(controller.tRed(), 1);
        QCOMPARE(controller.tGreen(), 1);
        QCOMPARE(controller.tBlue(), 1);
        QCOMPARE(controller.tYellow(), 0);
        QCOMPARE(controller.statusText(), QStringLiteral("4 tasks"));
        QCOMPARE(Settings::integer(SettingsKeys::actualNiceValue), 0);
        QVERIFY(!controller.queueRunning());
        QFile keys(m_home->filePath(".mplayer/input.conf"));
        QVERIFY(keys.open(QIODevice::ReadOnly));
        // The whole content is compared, so an added key binding or a final line break would fail
        // here.
        QCOMPARE(keys.readAll(), QByteArray("h seek +10\nj seek -10"));
        QVERIFY(controller.holdsRunnerLock());
    }

    // The uids ending in 2 and 3 after 20071224183005 form a chain with it; 20071224183006 stands
    // alone. With room for two, the free place must go to the lone task, because the chain's
    // second member has to wait for its first to finish.
    void chainMembersRunOneAfterAnother()
    {
        // 450 ms outlasts the 300 ms repeat, so the chain's first task is still running when the
        // second place is filled. A shorter one could finish first and hide a wrong choice.
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 450}}));
        QVERIFY(makeTask("200712241830052", "testtask", "Waiting", {{"ms", 20}}));
        QVERIFY(makeTask("200712241830053", "testtask", "Waiting", {{"ms", 20}}));
        QVERIFY(makeTask("20071224183006", "testtask", "Waiting", {{"ms", 20}}));
        // The setting is one less than the limit: 0 allows one task at a time, 1 allows two.
        Settings::setInteger(SettingsKeys::maxLaunchedTasks, 1);
        TaskController controller;
        controller.setTiming(kFast);
        controller.start();
        QCOMPARE(controller.nbreTasksMaxi(), 2);
        // Made after start(), when the four tasks are already listed, so the log holds only what
        // the queue does with them.
        StateLog log(controller);
        m_clock->advance(kPastTheGuard); // past the guard after start-up
        controller.menuStartQueue();
        QVERIFY(m_clock->runUntil([&] { return !controller.queueRunning(); }, 20000));
        QCOMPARE(log.events.mid(0, 2),
                 (QStringList{"20071224183005 started", "20071224183006 started"}));
        const int firstEnds = log.events.indexOf("20071224183005 finished");
        // indexOf gives -1 for a missing event; without this check the next comparison could pass
        // although the first task had not finished.
        QVERIFY(firstEnds > 0);
        QVERIFY(log.events.indexOf("200712241830052 started") > firstEnds);
        // Were the "finished" event missing, its -1 would let this pass; the count of four
        // finished tasks below rules that out.
        QVERIFY(log.events.indexOf("200712241830053 started") >
                log.events.indexOf("200712241830052 finished"));
        QCOMPARE(controller.tGreen(), 4);
    }

    // The terminal makes its job a moment after the start-up and runs it at once; only the
    // window's queue holds its first start a second after the start-up. Starts stay a guard
    // apart either way.
    void firstStartRightAfterStartUpWhenAsked_data()
    {
        QTest::addColumn<bool>("asked");
        QTest::newRow("terminal") << true;
        QTest::newRow("window") << false;
    }
    // Both rows follow the same clock: commands at 0, 240 and 260 ms with a guard of 250.
    // "terminal" gives 1, 1 and 2 running tasks, "window" gives 0, 0 and 1. The 750 ms repeat lies
    // beyond the last check, and the tasks take 5000 ms, so none ends and lowers the count.
    void firstStartRightAfterStartUpWhenAsked()
    {
        QFETCH(bool, asked);
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 5000}}));
        QVERIFY(makeTask("20071224183006", "testtask", "Waiting", {{"ms", 5000}}));
        Settings::setInteger(SettingsKeys::maxLaunchedTasks, 1);
        TaskController controller;
        controller.setTiming(kApart);
        controller.start();
        // Comes after start() and before the first start command, since it lifts only the wait
        // that start-up imposes on the first launch.
        if (asked)
            controller.startRightAfterStartUp();
        controller.menuStartQueue();
        QCOMPARE(controller.tYellow(), asked ? 1 : 0);
        // False in both rows for different reasons: in "window" the start-up guard still holds, in
        // "terminal" the task just launched has opened a guard of its own.
        QCOMPARE(controller.startGuardPassed(), false);
        m_clock->advance(kApart.guardMs - 10);
        controller.menuStartQueue();
        QCOMPARE(controller.tYellow(), asked ? 1 : 0);
        m_clock->advance(20);
        controller.menuStartQueue();
        QCOMPARE(controller.tYellow(), asked ? 2 : 1);
        // Asked once a task has started, it holds back nothing more.
        controller.startRightAfterStartUp();
        QVERIFY(!controller.startGuardPassed());
    }

    // The queue is started while empty and must stay running, so that tasks arriving afterwards
    // are picked up without another command.
    void fiveTasksAddedWithinASecondStartOneByOne()
    {
        TaskController controller;
        controller.setTiming(kFast);
        controller.start();
        controller.menuStartQueue();
        QVERIFY(controller.queueRunning());
        for (int i = 0; i < 5; ++i) {
            const QString uid = QStringLiteral("2007122418300%1").arg(i);
            QVERIFY(makeTask(uid, "testtask", "Waiting", {{"ms", 300}}));
            // The folder must exist before the notification is posted, which carries only the uid.
            // The row is added before post() returns: the count of five below is read without
            // moving the clock.
            NotificationCenter::instance().post(NotificationNames::newTaskSend, {{"uid", uid}});
        }
        QCOMPARE(controller.items().size(), 5);
        QVERIFY(m_clock->runUntil([&] { return controller.tYellow() == 1; }, 5000));
        QCOMPARE(controller.tRed(), 4);
        QCOMPARE(controller.items().first()->state(), TaskState::InProgress);
        // Past the 100 ms guard but short of the 300 ms repeat and of the task's own 300 ms, so
        // the first task must still be the only one running.
        m_clock->advance(150);
        QCOMPARE(controller.tYellow(), 1);
        QVERIFY(!controller.canQuit()); // refused while a task runs
    }

    // A front end that ends with the queue need not wait for the repeat of the start step to
    // learn that nothing is left: asked, the queue runs out at once, and only then.
    void queueAskedRunsOutAtOnceWhenNothingIsLeft()
    {
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 20}}));
        QVERIFY(makeTask("20071224183006", "testtask", "Waiting", {{"ms", 20}}));
        // A deactivated task does not count as waiting: the queue may run out with it in the list,
        // and it must keep its state.
        QVERIFY(makeTask("20071224183007", "testtask", "Deactivated"));
        TaskController controller;
        // The 20 ms tasks end well inside the 250 ms guard, which leaves a wide gap before the 750
        // ms repeat in which to question the queue.
        controller.setTiming(kApart);
        controller.start();
        QVERIFY(!controller.endIfRunOut()); // stopped
        QVERIFY(m_clock->runUntil([&] { return controller.startGuardPassed(); }, 2000));
        int ranOut = 0;
        QObject observer;
        NotificationCenter::instance().observe(&observer, NotificationNames::lastTaskEnding,
                                               [&ranOut](const Notification&) { ++ranOut; });
        controller.menuStartQueue();
        QCOMPARE(controller.tYellow(), 1);
        QVERIFY(!controller.endIfRunOut()); // a task runs
        QVERIFY(m_clock->runUntil([&] { return controller.tGreen() == 1; }, 2000));
        // The second waits for the repeat, the guard not being over: the queue has not run out.
        QCOMPARE(controller.tYellow(), 0);
        QCOMPARE(controller.tRed(), 1);
        QVERIFY(!controller.endIfRunOut());
        QVERIFY(controller.queueRunning());
        QVERIFY(m_clock->runUntil([&] { return controller.tGreen() == 2; }, 4000));
        QVERIFY(controller.queueRunning()); // its repeat is most of a second away
        // Called between the end of the last task and the repeat. It stops the queue and sends the
        // run-out notice before it returns, as the next two checks read both without moving the
        // clock.
        QVERIFY(controller.endIfRunOut());
        QVERIFY(!controller.queueRunning());
        QCOMPARE(ranOut, 1);
        QCOMPARE(controller.item("20071224183007")->state(), TaskState::Deactivated);
        m_clock->advance(kPastTheRepeat); // the repeat, come to nothing
        QCOMPARE(ranOut, 1);
    }

    // A failed task ends deactivated with its warning shown, and the chain member behind it is
    // deactivated too rather than run on a missing result. The lone task still runs, and since
    // deactivated tasks do not wait, the queue can then end.
    void queueMovesOnAfterAFailedPass()
    {
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 20}, {"fail", "1"}}));
        QVERIFY(makeTask("200712241830052", "testtask", "Waiting", {{"ms", 20}}));
        QVERIFY(makeTask("20071224183006", "testtask", "Waiting", {{"ms", 20}}));
        TaskController controller;
        controller.setTiming(kFast);
        controller.start();
        m_clock->advance(kPastTheGuard);
        controller.menuStartQueue();
        QVERIFY(m_clock->runUntil([&] { return !controller.queueRunning(); }, 15000));
        QCOMPARE(controller.item("20071224183005")->state(), TaskState::Deactivated);
        QVERIFY(controller.item("20071224183005")->warningVisible());
        QCOMPARE(controller.item("200712241830052")->state(), TaskState::Deactivated);
        QCOMPARE(controller.item("20071224183006")->state(), TaskState::Finished);
    }

    void endOfQueueCountdown_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("call");
        // Per row: the value stored in afterEncoding, the message key the countdown announces, and
        // the desktop call expected at its end.
        QTest::newRow("shut down") << 4 << "TaskController15"
                                   << "poweroff";
    }
    void endOfQueueCountdown()
    {
        QFETCH(int, action);
        QFETCH(QString, message);
        QFETCH(QString, call);
        // Declared before the controller, so it is destroyed after it and can take its calls until
        // the end.
        RecordingDesktop desktop;
        Settings::setInteger(SettingsKeys::afterEncoding, action);
        Settings::setInteger(SettingsKeys::closeManager, 1);
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 20}}));
        TaskController controller;
        controller.setTiming(kFast);
        QSignalSpy started(&controller, &TaskController::countdownStarted);
        QSignalSpy ticks(&controller, &TaskController::countdownChanged);
        QSignalSpy close(&controller, &TaskController::windowCloseRequested);
        controller.start();
        m_clock->advance(kPastTheGuard);
        controller.menuStartQueue();
        QVERIFY(m_clock->runUntil([&] { return started.count() == 1; }, 10000));
        // The signal carries the message key itself, not the translated words.
        QCOMPARE(started.first().first().toString(), message);
        // The desktop is not touched when the countdown starts; the call comes only after the
        // ticks have gone from 15 down to 0.
        QVERIFY(desktop.calls.isEmpty());
        QVERIFY(m_clock->runUntil([&] { return desktop.calls.contains(call); }, 17000));
        QCOMPARE(ticks.first().first().toInt(), 15);
        QCOMPARE(ticks.last().first().toInt(), 0);
        QCOMPARE(close.count(), 0); // the window stays for the countdown
    }

    void countdownCanBeCancelled()
    {
        RecordingDesktop desktop;
        Settings::setInteger(SettingsKeys::afterEncoding, 2);
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 20}}));
        TaskController controller;
        controller.setTiming(kFast);
        QSignalSpy started(&controller, &TaskController::countdownStarted);
        controller.start();
        m_clock->advance(kPastTheGuard);
        controller.menuStartQueue();
        QVERIFY(m_clock->runUntil([&] { return started.count() == 1; }, 10000));
        QCOMPARE(started.first().first().toString(), QStringLiteral("TaskController13"));
        // Three steps, so that the countdown has visibly left 15 before it is cancelled and the
        // check on secRebour() proves it was under way.
        m_clock->advance(3 * kFast.countdownStepMs);
        controller.cancelCountdown();
        QVERIFY(!controller.countdownRunning());
        QVERIFY(controller.secRebour() < 15);
        // Twenty steps are more than a full countdown from 15, so one that went on despite the
        // cancel would have reached its suspend by now.
        m_clock->advance(20 * kFast.countdownStepMs);
        QVERIFY(!desktop.calls.contains("suspend"));
    }

    // A task queued during the countdown starts by itself: the machine is not put down under
    // it. And a sleep the desktop refuses is said, not passed over.
    // Tasks the terminal queued in the store while the window shows it join the list in the
    // store's order and start as any new task; a folder still being written waits.
    void tasksQueuedElsewhereJoin()
    {
        Settings::setInteger(SettingsKeys::autolaunchTasks, 1);
        TaskController controller;
        controller.setTiming(kFast);
        controller.start();
        QVERIFY(controller.items().isEmpty());
        // Written in reverse order, so that the list below shows sorting by uid and not the order
        // of arrival.
        QVERIFY(makeTask("20071224183006", "testtask", "Waiting", {{"ms", 20}}));
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 20}}));
        QVERIFY(QDir().mkpath(TaskStore::taskFolder("20071224183007"))); // no common record yet
        controller.addTasksQueuedElsewhere();
        QCOMPARE(controller.listeDesTaches(), (QStringList{"20071224183005", "20071224183006"}));
        controller.addTasksQueuedElsewhere(); // told twice: listed once
        QCOMPARE(controller.items().size(), 2);
        // No time has passed since start(), so this command still falls within the start-up guard;
        // the tasks are launched only as runUntil moves the clock.
        controller.menuStartQueue();
        QVERIFY(m_clock->runUntil([&] { return controller.tGreen() == 2; }, 10000));
    }

    // An empty "call" column means that no power action may reach the desktop, an empty "said"
    // that nothing may be reported. With a task added, the action is dropped before the desktop is
    // asked, yet the reason is still given once. In the "sleep refused" row the desktop is asked,
    // and its own answer is what gets reported.
    void noPowerActionUnderATask_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("taskAdded");
        QTest::addColumn<QString>("desktopRefusal");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("said");
        QTest::newRow("power-off, task added") << 4 << true << ""
                                               << ""
                                               << "TaskController34";
        QTest::newRow("sleep, task added") << 2 << true << ""
                                           << ""
                                           << "TaskController33";
        QTest::newRow("sleep refused by the desktop") << 2 << false << "Not authorised"
                                                      << "suspend"
                                                      << "Not authorised";
        QTest::newRow("power-off taken") << 4 << false << ""
                                         << "poweroff"
                                         << "";
    }
    // Lets the queue run out and the countdown start, then adds a task or not, and judges only
    // after the countdown has ended by whatever means.
    void noPowerActionUnderATask()
    {
        QFETCH(int, action);
        QFETCH(bool, taskAdded);
        QFETCH(QString, desktopRefusal);
        QFETCH(QString, call);
        QFETCH(QString, said);
        RecordingDesktop desktop;
        desktop.powerRefusal = desktopRefusal;
        Settings::setInteger(SettingsKeys::afterEncoding, action);
        Settings::setInteger(SettingsKeys::autolaunchTasks, 1);
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 20}}));
        TaskController controller;
        controller.setTiming(kFast);
        QSignalSpy started(&controller, &TaskController::countdownStarted);
        QSignalSpy refused(&controller, &TaskController::powerActionRefused);
        controller.start();
        m_clock->advance(kPastTheGuard);
        controller.menuStartQueue();
        QVERIFY(m_clock->runUntil([&] { return started.count() == 1; }, 10000));
        if (taskAdded) {
            // At 60000 ms it is sure to be unfinished when the countdown ends, at most 10000 ms
            // later, so the power action would hit a task with work left.
            QVERIFY(makeTask("20071224183006", "testtask", "Waiting", {{"ms", 60000}}));
            NotificationCenter::instance().post(NotificationNames::newTaskSend,
                                                {{"uid", "20071224183006"}});
        }
        QVERIFY(m_clock->runUntil([&] { return !controller.countdownRunning(); }, 10000));
        m_clock->advance(200);
        // Both power calls are looked for, so a wrong action fails as well as an unexpected one;
        // the next check then names the right one.
        QCOMPARE(desktop.calls.contains("poweroff") || desktop.calls.contains("suspend"),
                 !call.isEmpty());
        if (!call.isEmpty())
            QVERIFY(desktop.calls.contains(call));
        QCOMPARE(refused.count(), said.isEmpty() ? 0 : 1);
        // Unlike the countdown's message, the refusal arrives as finished text, so the key from
        // the table is translated before comparing.
        if (!said.isEmpty())
            QCOMPARE(refused.first().first().toString(), tr_key(said));
        // The long task would otherwise still be running when the controller is destroyed.
        if (taskAdded)
            controller.item("20071224183006")->stopTask();
    }

    // A stop lets the running task finish. Its end then counts as the end of the queue, with the
    // sound and the request to close the window, although another task still waits. No countdown
    // runs for this action, so the window may close at once.
    void stoppedQueueEndsWithItsRunningTask()
    {
        RecordingDesktop desktop;
        Settings::setInteger(SettingsKeys::afterEncoding, 1);
        Settings::setInteger(SettingsKeys::closeManager, 1);
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 500}}));
        QVERIFY(makeTask("20071224183006", "testtask", "Waiting", {{"ms", 20}}));
        TaskController controller;
        controller.setTiming(kFast);
        QSignalSpy close(&controller, &TaskController::windowCloseRequested);
        controller.start();
        m_clock->advance(kPastTheGuard);
        controller.menuStartQueue();
        QVERIFY(m_clock->runUntil([&] { return controller.tYellow() == 1; }, 5000));
        controller.menuStopQueue();
        QVERIFY(m_clock->runUntil([&] { return desktop.calls.contains("sound:end"); }, 5000));
        QCOMPARE(controller.tRed(), 1);
        QCOMPARE(close.count(), 1);
    }

    // The repeat of the start step is armed while there is room; a start command given again
    // once the guard is over may fill that room before the repeat comes.
    void aStartCommandAndTheRepeatNeverRunMoreThanTheLimit()
    {
        for (const char* uid : {"20071224183005", "20071224183006", "20071224183007"})
            QVERIFY(makeTask(uid, "testtask", "Waiting", {{"ms", 700}}));
        TaskController controller;
        controller.setTiming(kFast);
        int most = 0;
        // Takes the highest number of running tasks at every counter change; reading it only at
        // the end would miss a brief third one.
        connect(&controller, &TaskController::countersChanged, this,
                [&] { most = std::max(most, controller.tYellow()); });
        controller.start();
        controller.setSimultaneousTasks(2);
        QVERIFY(m_clock->runUntil([&] { return controller.startGuardPassed(); }, 2000));
        controller.menuStartQueue();
        QCOMPARE(controller.tYellow(), 1);
        QVERIFY(m_clock->runUntil([&] { return controller.startGuardPassed(); }, 2000));
        // Counted from the first start, this second one comes at about 100 ms, when the guard is
        // over. The repeat armed by the first comes at 300 ms, while both 700 ms tasks still run,
        // so it has to look at the room again instead of relying on what it found when it was
        // armed.
        controller.menuStartQueue();
        QCOMPARE(controller.tYellow(), 2);
        QVERIFY(m_clock->runUntil([&] { return controller.tGreen() == 3; }, 8000));
        QCOMPARE(most, 2);
    }

    // A task that ends within the guard leaves the next one to the repeat; a stop meanwhile
    // cancels it, and says what the repeat would have found: nothing runs, and, when nothing
    // waits either, the queue has run out.
    void aStopCancelsTheRepeat_data()
    {
        QTest::addColumn<bool>("anotherWaits");
        QTest::newRow("another task waits") << true;
        QTest::newRow("nothing waits") << false;
    }
    // The task ends 20 ms after its start and the repeat is due at 750, so the stop falls between
    // them. With another task waiting there is no run-out notice and one red row stays; with none,
    // the stop itself sends the notice.
    void aStopCancelsTheRepeat()
    {
        QFETCH(bool, anotherWaits);
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 20}}));
        if (anotherWaits)
            QVERIFY(makeTask("20071224183006", "testtask", "Waiting", {{"ms", 20}}));
        TaskController controller;
        controller.setTiming(kApart);
        QSignalSpy busy(&controller, &TaskController::busyChanged);
        int ranOut = 0;
        QObject observer;
        NotificationCenter::instance().observe(&observer, NotificationNames::lastTaskEnding,
                                               [&ranOut](const Notification&) { ++ranOut; });
        controller.start();
        QVERIFY(m_clock->runUntil([&] { return controller.startGuardPassed(); }, 2000));
        controller.menuStartQueue();
        QVERIFY(m_clock->runUntil([&] { return controller.tGreen() == 1; }, 2000));
        QVERIFY(controller.queueRunning()); // the repeat is due
        controller.menuStopQueue();
        QVERIFY(!busy.isEmpty());
        QCOMPARE(busy.last().first().toBool(), false);
        // Read before the clock moves again, so the notice has to come from the stop and not from
        // a later step.
        QCOMPARE(ranOut, anotherWaits ? 0 : 1);
        // Goes beyond the moment the repeat was due: a surviving one would launch the waiting task
        // or send the notice a second time.
        m_clock->advance(kPastTheRepeat);
        QCOMPARE(controller.tYellow(), 0);
        QCOMPARE(controller.tRed(), anotherWaits ? 1 : 0);
        QCOMPARE(ranOut, anotherWaits ? 0 : 1);
    }

    // Allowing two tasks at once in the preferences starts nothing while the queue is stopped.
    void moreRoomStartsNothingInAStoppedQueue()
    {
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 20}}));
        Settings::setInteger(SettingsKeys::maxLaunchedTasks, 0);
        TaskController controller;
        controller.setTiming(kFast);
        controller.start();
        QCOMPARE(controller.nbreTasksMaxi(), 1);
        m_clock->advance(kPastTheGuard);
        // Stored before the notification is posted, because that carries no value and the
        // controller has to read the new limit from the settings.
        Settings::setInteger(SettingsKeys::maxLaunchedTasks, 1);
        NotificationCenter::instance().post(NotificationNames::maxLaunchedChange);
        QCOMPARE(controller.nbreTasksMaxi(), 2);
        m_clock->advance(500); // past the repeat
        // Running and finished tasks are added up, since a 20 ms task started by mistake would be
        // over long before these 500 ms have passed.
        QCOMPARE(controller.tYellow() + controller.tGreen(), 0);
        QCOMPARE(controller.tRed(), 1);
    }

    void cleanRemovesFinishedRows()
    {
        QVERIFY(makeTask("20071224183005", "testtask", "Finished"));
        QVERIFY(makeTask("20071224183006", "testtask", "Finished"));
        QVERIFY(makeTask("20071224183007"));
        TaskController controller;
        controller.setTiming(kFast);
        QSignalSpy removed(&controller, &TaskController::rowRemoved);
        controller.start();
        // Removes the finished rows and their folders in the store as well, so a cleaned task
        // cannot come back at the next start-up.
        controller.cleanTerminedTask();
        QCOMPARE(removed.count(), 2);
        QVERIFY(removed.first().at(1).toBool()); // no puff for an order
        QCOMPARE(controller.listeDesTaches(), QStringList{"20071224183007"});
        QCOMPARE(controller.tGreen(), 0);
        QCOMPARE(controller.statusText(), QStringLiteral("1 task"));
        QVERIFY(!TaskStore::taskExists("20071224183005"));
    }

    void answersWhetherTheStoreMayMove()
    {
        QObject listener;
        QString answer;
        // Question and answer are both notifications, and the answer must arrive before post()
        // returns. `answer` starts out null, which differs from "0", so a question left unanswered
        // fails too.
        NotificationCenter::instance().observe(
            &listener, NotificationNames::reponseChange,
            [&](const Notification& n) { answer = n.payload.value("reponse").toString(); });
        TaskController controller;
        controller.setTiming(kFast);
        controller.start();
        NotificationCenter::instance().post(NotificationNames::canIChange);
        QCOMPARE(answer, QStringLiteral("0"));
    }

    void oneRunnerPerStore()
    {
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 20}}));
        // Held by pointer so that it can be destroyed in mid-test, which releases the lock. Its
        // queue is never started, so the task is still waiting when the second controller takes
        // over.
        auto first = std::make_unique<TaskController>();
        first->setTiming(kFast);
        first->start();
        TaskController second;
        second.setTiming(kFast);
        QSignalSpy refused(&second, &TaskController::runnerLockRefused);
        second.start();
        QCOMPARE(refused.count(), 1);
        QVERIFY(!second.holdsRunnerLock());
        QCOMPARE(second.listeDesTaches(), QStringList{"20071224183005"}); // it lists
        m_clock->advance(kPastTheGuard);
        second.menuStartQueue();
        QVERIFY(!second.queueRunning());
        QCOMPARE(second.tYellow(), 0);
        QCOMPARE(refused.count(), 2); // the start says why, naming the holder
        // Both controllers live in this process, so the holder named in the refusal is the test's
        // own process id.
        QVERIFY2(refused.last().first().toString().contains(
                     QString::number(QCoreApplication::applicationPid())),
                 qPrintable(refused.last().first().toString()));

        // Once the holder has gone, a start takes the queue over.
        first.reset();
        // The lock is tried again at a start command, so a controller refused at start-up needs no
        // restart once the holder has gone.
        second.menuStartQueue();
        QVERIFY(second.holdsRunnerLock());
        QVERIFY(m_clock->runUntil([&] { return second.tGreen() == 1; }, 5000));
    }

    void aStoreThatCannotBeWrittenSaysSo()
    {
        const QString storage = m_home->filePath("locked");
        // The inner folder has to be made while the outer one is still writable. Only the outer
        // one loses its write permission afterwards.
        QVERIFY(QDir().mkpath(storage + "/tasks.bundle"));
        Settings::setInteger(SettingsKeys::emplacementChoice, 1);
        Settings::setString(SettingsKeys::emplacementPath, storage);
        QFile::setPermissions(storage, QFile::ReadOwner | QFile::ExeOwner);
        // Permission bits do not stop the superuser, for whom the refusal would not occur.
        if (QFileInfo(storage).isWritable())
            QSKIP("the administrator writes everywhere");
        TaskController controller;
        QSignalSpy refused(&controller, &TaskController::runnerLockRefused);
        controller.start();
        QCOMPARE(refused.count(), 1);
        QVERIFY2(refused.first().first().toString().contains("cannot be written"),
                 qPrintable(refused.first().first().toString()));
        // Entries of a folder without write permission cannot be deleted, so it is given back
        // before cleanup() lets go of the home.
        QFile::setPermissions(storage, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A new task starts the queue by itself two seconds later: that start, like the toolbar's,
    // ends a programmed one.
    void autolaunchCancelsAProgrammedStart()
    {
        Settings::setInteger(SettingsKeys::autolaunchTasks, 1);
        TaskController controller;
        controller.setTiming(kFast);
        controller.start();
        // A day ahead is far beyond the few seconds the clock is moved here, so the programmed
        // start cannot come due by itself; when it stops pending, the automatic start has ended
        // it.
        const QDateTime later = QDateTime::currentDateTime().addDays(1);
        QVERIFY(controller.programmedStart().validate(later.toString("dd/MM/yyyy"),
                                                      later.toString("HH:mm")));
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 20}}));
        NotificationCenter::instance().post(NotificationNames::newTaskSend,
                                            {{"uid", "20071224183005"}});
        // The arrival of the task alone leaves the programmed start pending; it is dropped only
        // when the queue really starts.
        QVERIFY(controller.programmedStart().pending());
        QVERIFY(m_clock->runUntil([&] { return !controller.programmedStart().pending(); }, 5000));
        QVERIFY(m_clock->runUntil([&] { return controller.tGreen() == 1; }, 5000));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include that follows
// is required because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestTaskController)
#include "tst_TaskController.moc"
