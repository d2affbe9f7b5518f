#include "ManualClock.h"
#include "PrivateBus.h"
#include "TestHome.h"
#include "TestWorkers.h"
#include "foundation/TaskStore.h"
#include "platform/SleepInhibitor.h"
#include "queue/TaskController.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

namespace {

// logind as far as inhibitors go: each Inhibit gives the write end of a pipe, whose read end
// tells when every copy of it has been closed.
class FakeLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    QStringList calls;
    int readEnd = -1;
    ~FakeLogind() override
    {
        if (readEnd >= 0)
            ::close(readEnd);
    }
    // Has the inhibitor been let go?
    bool released() const
    {
        // Reading an empty pipe gives -1 while a write end is open somewhere and 0, end of file,
        // once the last is closed, so 0 alone counts as let go. Before the first Inhibit readEnd
        // is -1 and the answer is false.
        char byte;
        return readEnd >= 0 && ::read(readEnd, &byte, 1) == 0;
    }
public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode)
    {
        calls << QStringList{what, who, why, mode}.join('|');
        int ends[2];
        if (::pipe(ends) != 0)
            return {};
        if (readEnd >= 0)
            ::close(readEnd);
        // Without O_NONBLOCK the read in released() would block for as long as the inhibitor is
        // held, and the test would hang instead of getting false.
        readEnd = ends[0];
        ::fcntl(readEnd, F_SETFL, O_NONBLOCK);
        // The object duplicates the descriptor it is given, so our own write end must be closed as
        // well: left open, it would keep the pipe from reaching end of file and released() would
        // stay false.
        QDBusUnixFileDescriptor given(ends[1]); // a copy
        ::close(ends[1]);
        return given;
    }
};

class FakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
    QStringList calls;
public slots:
    QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options)
    {
        calls << QStringLiteral("Inhibit %1 %2 %3")
                     .arg(window, QString::number(flags), options.value("reason").toString());
        // This is the path under which initTestCase registers m_request, so a Close sent to the
        // returned handle arrives there.
        return QDBusObjectPath("/org/freedesktop/portal/desktop/request/1_1/t");
    }
};

class FakeRequest : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    // Refers to the portal's own list, so that Inhibit and Close stand in one list in the order
    // they came.
    QStringList& calls;
    explicit FakeRequest(QStringList& c) : calls(c) {}
public slots:
    void Close() { calls << QStringLiteral("Close"); }
};

} // namespace

// The idle-sleep inhibitor, from services of the test's own on a private bus that stands for the
// system bus too: the machine's own are never reached.
class TestSleepInhibitor : public QObject
{
    Q_OBJECT

private:
    PrivateBus m_bus; // first made, last gone
    FakeLogind m_logind;
    FakePortal m_portal;
    FakeRequest m_request{m_portal.calls};
    std::unique_ptr<TestHome> m_home;

    static QDBusConnection fake() { return PrivateBus::fake(); }
    void offerLogind(bool on)
    {
        // Both names are taken off first, so that turning logind on works whether or not it was
        // there before. The object is registered ahead of the service name: whoever sees the name
        // can already call Inhibit.
        fake().unregisterService("org.freedesktop.login1");
        fake().unregisterObject("/org/freedesktop/login1");
        if (on) {
            QVERIFY(fake().registerObject("/org/freedesktop/login1", &m_logind,
                                          QDBusConnection::ExportAllSlots));
            QVERIFY(fake().registerService("org.freedesktop.login1"));
        }
    }

private slots:
    void initTestCase()
    {
        registerTestKind();
        if (!m_bus.start())
            QSKIP("dbus-daemon is not installed (scripts/setup installs it)");
        QVERIFY(fake().registerObject("/org/freedesktop/portal/desktop", &m_portal,
                                      QDBusConnection::ExportAllSlots));
        QVERIFY(fake().registerObject("/org/freedesktop/portal/desktop/request/1_1/t", &m_request,
                                      QDBusConnection::ExportAllSlots));
        QVERIFY(fake().registerService("org.freedesktop.portal.Desktop"));
    }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        // The fakes live as long as the test class, so their lists are emptied here for the exact
        // comparisons below to hold.
        m_logind.calls.clear();
        m_portal.calls.clear();
    }
    void cleanup() { m_home.reset(); }

    void logindHoldsItUntilReleased()
    {
        offerLogind(true);
        SleepInhibitor inhibitor;
        inhibitor.setHeld(true);
        // The fake answers from this same thread, through the event loop that QTRY_COMPARE runs
        // while it polls.
        QTRY_COMPARE(inhibitor.holder(), QStringLiteral("logind"));
        QCOMPARE(m_logind.calls,
                 QStringList{"sleep:idle|Tevanor 3|Encoding films in the queue|block"});
        inhibitor.setHeld(true); // held once
        QCOMPARE(m_logind.calls.size(), 1);
        QVERIFY(!m_logind.released());
        inhibitor.setHeld(false);
        QTRY_VERIFY(m_logind.released());
        QVERIFY(inhibitor.holder().isEmpty());
        offerLogind(false);
    }

    void thePortalWhereLogindIsNotThere()
    {
        SleepInhibitor inhibitor;
        offerLogind(false);
        inhibitor.setHeld(true);
        QTRY_COMPARE(inhibitor.holder(), QStringLiteral("portal"));
        // The two spaces after Inhibit are there because the window argument is empty.
        QCOMPARE(m_portal.calls, QStringList{"Inhibit  12 Encoding films in the queue"});
        inhibitor.setHeld(false);
        QTRY_COMPARE(m_portal.calls.size(), 2);
        QCOMPARE(m_portal.calls.last(), QStringLiteral("Close"));
    }

    // The queue holds it exactly while a task of its own runs.
    void heldWhileATaskRuns()
    {
        offerLogind(true);
        QVERIFY(TaskStore::createFolders());
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 1500}}));
        ManualClock clock(QDateTime::currentDateTime()); // the task's time and the queue's waits
        clock.keepWaits(2); // the inhibitor is held over a bus: 0.3 s of real time for the task
        SleepInhibitor inhibitor;
        // The spy is in place before the queue starts, so it sees both changes: held at index 0,
        // let go at index 1.
        QSignalSpy held(&inhibitor, &SleepInhibitor::heldChanged);
        TaskController controller;
        controller.setSleepInhibitor(&inhibitor);
        controller.setTiming({50, 100, 50, 50});
        controller.start();
        QVERIFY(inhibitor.holder().isEmpty());
        controller.menuStartQueue();
        QVERIFY(clock.runUntil([&] { return held.size() == 1; }, 5000));
        QVERIFY(held.at(0).at(0).toBool());
        QVERIFY(clock.runUntil([&] { return held.size() == 2; }, 5000));
        QVERIFY(!held.at(1).at(0).toBool());
        QVERIFY(m_logind.released());
        offerLogind(false);
    }
};

QTEST_GUILESS_MAIN(TestSleepInhibitor)
#include "tst_SleepInhibitor.moc"
