#include "ManualClock.h"
#include "PrivateBus.h"
#include "TestHome.h"
#include "TestWorkers.h"
#include "foundation/Localizer.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TaskStore.h"
#include "platform/DesktopNotifier.h"
#include "queue/LauncherProgress.h"
#include "queue/QueueNotices.h"
#include "queue/TaskController.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

// The desktop's notification service, as far as Notify goes: what it was asked, in order.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList shown;
    // Counts on through the whole run: init() clears the texts but not this number.
    uint lastId = 0;
public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int timeout)
    {
        // Actions arrive as pairs of key and label, so value(1) is the label of the first one, or
        // an empty text when there is none.
        Q_UNUSED(replaces)
        Q_UNUSED(icon)
        Q_UNUSED(hints)
        Q_UNUSED(timeout)
        shown << QStringList{app, summary, body, actions.value(1)}.join('|');
        return ++lastId;
    }
};

// What the task bar hears of the launcher entry.
class LauncherListener : public QObject
{
    Q_OBJECT
public:
    QList<QVariantMap> updates;
public slots:
    void onUpdate(const QString& app, const QVariantMap& properties)
    {
        // The signal goes to whoever listens on the bus, so entries of other applications are left
        // out.
        if (app == QLatin1String("application://tevanor3.desktop"))
            updates << properties;
    }
};

} // namespace

// The notices of the queue, heard by a notification service of the test's own on a private
// session bus.
class TestQueueNotices : public QObject
{
    Q_OBJECT

private:
    PrivateBus m_bus; // first made, last gone
    FakeNotifications m_service;
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ManualClock> m_clock; // the queue's waits and the tasks' time

    static const TaskController::Timing& fast()
    {
        static const TaskController::Timing timing{50, 100, 20, 50};
        return timing;
    }

private slots:
    void initTestCase()
    {
        registerTestKind();
        Localizer::instance().setLanguage("en");
        if (!m_bus.start())
            QSKIP("dbus-daemon is not installed (scripts/setup installs it)");
        QDBusConnection fake = PrivateBus::fake();
        QVERIFY(fake.registerObject("/org/freedesktop/Notifications", &m_service,
                                    QDBusConnection::ExportAllSlots));
        QVERIFY(fake.registerService("org.freedesktop.Notifications"));
    }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        QVERIFY(TaskStore::createFolders());
        m_service.shown.clear();
        m_clock = std::make_unique<ManualClock>(QDateTime::currentDateTime());
        m_clock->keepWaits(2); // the notices come over a bus: a fifth of the real time
    }
    void cleanup()
    {
        m_clock.reset();
        m_home.reset();
    }

    // A failure, then the end of the queue; the failure's action opens its details.
    void aFailureAndTheEnd()
    {
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 20}, {"fail", "1"}}));
        QVERIFY(makeTask("20071224183006", "testtask", "Waiting", {{"ms", 20}}));
        TaskController controller;
        controller.setTiming(fast());
        controller.start();
        DesktopNotifier notifier;
        QueueNotices notices(controller, notifier);
        QSignalSpy details(&notices, &QueueNotices::detailsRequested);
        controller.menuStartQueue();
        QVERIFY(m_clock->runUntil([&] { return m_service.shown.size() == 2; }, 10000));
        QCOMPARE(m_service.shown.at(0), QStringLiteral("Tevanor 3|Failed: Task 20071224183005|"
                                                       "the program failed: last words|Details"));
        QCOMPARE(m_service.shown.at(1), QStringLiteral("Tevanor 3|The queue has run out|1 task(s) "
                                                       "done, 1 failed.|Open the queue"));
        // The user chooses the failure's action.
        QDBusMessage invoked = QDBusMessage::createSignal(
            "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
        invoked << uint(1) << QStringLiteral("default");
        QVERIFY(PrivateBus::fake().send(invoked));
        QVERIFY(m_clock->runUntil([&] { return details.size() == 1; }, 5000));
        QCOMPARE(details.at(0).at(0).toString(), QStringLiteral("20071224183005"));
    }

    // The icon in the task bar: the tasks waiting, the progress of the one that runs, and a call
    // for attention once one failed.
    void theTaskBarIconFollowsTheQueue()
    {
        LauncherListener listener;
        QVERIFY(PrivateBus::fake().connect(QString(), QString(),
                                           "com.canonical.Unity.LauncherEntry", "Update", &listener,
                                           SLOT(onUpdate(QString, QVariantMap))));
        // The first task outlasts, four times over, the gathering of the changes the icon hears.
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 400}}));
        QVERIFY(makeTask("20071224183006", "testtask", "Waiting", {{"ms", 20}, {"fail", "1"}}));
        TaskController controller;
        controller.setTiming(fast());
        controller.start();
        LauncherProgress launcher(controller);
        launcher.setGatheringMs(100);
        controller.menuStartQueue();
        QVERIFY(m_clock->runUntil(
            [&] {
                return !listener.updates.isEmpty() &&
                       listener.updates.last().value("progress-visible").toBool();
            },
            5000));
        QCOMPARE(listener.updates.last().value("count").toLongLong(), 1);
        QVERIFY(listener.updates.last().value("count-visible").toBool());
        QVERIFY(m_clock->runUntil(
            [&] { return !controller.queueRunning() && controller.tYellow() == 0; }, 10000));
        QVERIFY(m_clock->runUntil([&] { return listener.updates.last().value("urgent").toBool(); },
                                  3000));
        QCOMPARE(listener.updates.last().value("count").toLongLong(), 0);
        QVERIFY(!listener.updates.last().value("progress-visible").toBool());
    }

    // Nothing while the user looks at the queue, or when the preferences say no.
    void quietWhenNotWanted_data()
    {
        QTest::addColumn<bool>("watching");
        QTest::addColumn<bool>("turnedOff");
        QTest::newRow("the queue window in front") << true << false;
        QTest::newRow("turned off") << false << true;
    }
    void quietWhenNotWanted()
    {
        QFETCH(bool, watching);
        QFETCH(bool, turnedOff);
        Settings::setInteger(SettingsKeys::desktopNoticesOff, turnedOff ? 1 : 0);
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 20}, {"fail", "1"}}));
        TaskController controller;
        controller.setTiming(fast());
        controller.start();
        DesktopNotifier notifier;
        QueueNotices notices(controller, notifier);
        notices.setUserWatching([watching] { return watching; });
        QSignalSpy ended(&controller, &TaskController::queueRunningChanged);
        controller.menuStartQueue();
        QVERIFY(m_clock->runUntil(
            [&] { return !controller.queueRunning() && controller.tYellow() == 0; }, 10000));
        QTest::qWait(200); // real time, for a notice that should not come over the bus
        QVERIFY2(m_service.shown.isEmpty(), qPrintable(m_service.shown.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestQueueNotices)
#include "tst_QueueNotices.moc"
