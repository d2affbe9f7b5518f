#include "queue/ReniceTask.h"

#include <QProcess>
#include <QTest>
#include <sys/resource.h>
#include <unistd.h>

// The priority changer: its menu, and a change of an encoder's priority.
class TestReniceTask : public QObject
{
    Q_OBJECT

private slots:
    void menuEntries_data()
    {
        QTest::addColumn<int>("nice");
        QTest::addColumn<int>("entry");
        QTest::newRow("lowest") << 20 << 0;
        QTest::newRow("normal") << 0 << 1;
        QTest::newRow("highest") << -20 << 2;
    }
    void menuEntries()
    {
        QFETCH(int, nice);
        QFETCH(int, entry);
        QCOMPARE(ReniceTask::menuEntryOf(nice), entry);
        QCOMPARE(ReniceTask::niceValueOf(entry), nice);
    }

    // Lowering a priority needs no rights.
    void lowersAProcessPriority()
    {
        QProcess child;
        child.start("/bin/sleep", {"10"});
        QVERIFY(child.waitForStarted());
        const QString pid = QString::number(child.processId());
        QVERIFY(ReniceTask::instance().renicePID(pid, "10"));
        QCOMPARE(::getpriority(PRIO_PROCESS, static_cast<id_t>(child.processId())), 10);
        QVERIFY(!ReniceTask::instance().renicePID("not a pid", "10"));
        child.kill();
        child.waitForFinished();
    }

    void rightsAreHeldUntilGivenUp()
    {
        if (::geteuid() != 0)
            QSKIP("asking for the administrator's password needs a person");
        ReniceTask& changer = ReniceTask::instance();
        QVERIFY(changer.isAuthenticated()); // root holds the right
        QVERIFY(changer.authenticate());
        changer.deauthenticate();
        QVERIFY(changer.isAuthenticated());
    }
};

QTEST_GUILESS_MAIN(TestReniceTask)
#include "tst_ReniceTask.moc"
