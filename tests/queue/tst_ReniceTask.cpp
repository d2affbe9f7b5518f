#include "TestHome.h"
#include "WaitUntil.h"
#include "foundation/Localizer.h"
#include "foundation/ToolRun.h"
#include "queue/ReniceRules.h"
#include "queue/ReniceTask.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <unistd.h>

namespace {

// The nice value of a process, from the 19th field of /proc/<pid>/stat.
int niceOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 1000;
    const QByteArray text = stat.readAll();
    // The name, in parentheses, may hold spaces: count the fields after it.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.value(16).toInt();
}

// The children of a process, from /proc.
QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> children;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.value(1).toLongLong() == parent)
            children << pid;
    }
    return children;
}

} // namespace

// The priority changer: its menu, a change that reaches the encoder behind the shell, and the
// administrator's rights asked for once.
class TestReniceTask : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    QByteArray m_path;

    // A pkexec that asks nothing and counts how often it was asked; `status` other than 0 is a
    // dismissed dialog.
    void fakePkexec(int status = 0)
    {
        const QString bin = m_home->filePath("bin");
        QDir().mkpath(bin);
        QFile script(bin + "/pkexec");
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho asked >> \"" + m_home->filePath("asked").toUtf8() + "\"\n");
        if (status != 0)
            script.write("echo 'Request dismissed' >&2\nexit " + QByteArray::number(status) + "\n");
        // As pkexec does: the program replaces it, told who asked.
        script.write("PKEXEC_UID=$(id -u) exec \"$@\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ReniceTask::instance().setPkexecProgram(script.fileName());
    }
    int timesAsked() const
    {
        QFile asked(m_home->filePath("asked"));
        return asked.open(QIODevice::ReadOnly) ? asked.readAll().count('\n') : 0;
    }

private slots:
    void initTestCase()
    {
        Localizer::instance().setLanguage("en");
        m_path = qgetenv("PATH");
    }
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        ReniceTask::instance().deauthenticate();
        ReniceTask::instance().setPrivilegedCheck({});
        ReniceTask::instance().setPkexecProgram({});
        m_home.reset();
    }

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

    // An encode is a shell that runs the encoder: the encoder is what must slow down.
    void theEncoderBehindTheShellChanges()
    {
        ToolRun run;
        run.startShell(QStringLiteral("sleep 30; true"), ToolRun::Options{});
        QVERIFY(waitUntil([&] { return !childrenOf(run.pid()).isEmpty(); }));
        const qint64 encoder = childrenOf(run.pid()).first();
        QVERIFY(ReniceTask::instance().renicePID(QString::number(run.pid()), "20"));
        QCOMPARE(niceOf(encoder), 19); // the kernel's lowest
        QCOMPARE(niceOf(run.pid()), 19);
        QVERIFY(!ReniceTask::instance().renicePID("not a pid", "10"));
        QVERIFY(!ReniceTask::instance().renicePID(QString::number(run.pid()), "0; reboot"));
        run.kill();
    }

    // Raising a priority asks for the password once, then never again while the right is held;
    // giving the right up means asking again.
    void rightsAreAskedForOnce()
    {
        if (::geteuid() != 0)
            QSKIP("the pretended administrator's renice needs the real one");
        fakePkexec();
        ReniceTask& changer = ReniceTask::instance();
        changer.setPrivilegedCheck([] { return false; });
        QVERIFY(!changer.isAuthenticated());
        ToolRun run;
        run.startShell(QStringLiteral("sleep 30; true"), ToolRun::Options{});
        QVERIFY(waitUntil([&] { return !childrenOf(run.pid()).isEmpty(); }));
        const qint64 encoder = childrenOf(run.pid()).first();
        const QString group = QString::number(run.pid());
        QVERIFY(changer.renicePID(group, "20")); // lowering: no rights
        QCOMPARE(timesAsked(), 0);
        QVERIFY2(changer.renicePID(group, "-20"), qPrintable(changer.lastError()));
        QCOMPARE(niceOf(encoder), -20);
        QCOMPARE(timesAsked(), 1);
        QVERIFY(changer.isAuthenticated());
        QVERIFY(changer.renicePID(group, "20"));
        QVERIFY(changer.renicePID(group, "-20"));
        QCOMPARE(timesAsked(), 1);
        // The helper, root for the session, renices nothing that is not one of our tasks.
        QVERIFY(!changer.renicePID(QString::number(::getpgrp()), "-20"));
        QVERIFY2(changer.lastError().contains("not one of the queue's tasks"),
                 qPrintable(changer.lastError()));
        changer.deauthenticate();
        QVERIFY(!changer.isAuthenticated());
        QVERIFY(changer.renicePID(group, "20"));
        QVERIFY(changer.renicePID(group, "0"));
        QCOMPARE(timesAsked(), 2);
        QCOMPARE(niceOf(encoder), 0);
        run.kill();
    }

    // What the root helper accepts, checked against this machine's processes: a task of ours is
    // a group that a child of the application leads.
    void helperChecksEveryRequest_data()
    {
        QTest::addColumn<QString>("priority");
        QTest::addColumn<QString>("group"); // "task": our task's; "ours": this test's own group
        QTest::addColumn<int>("uidShift");  // added to our user for the caller
        QTest::addColumn<QString>("refusal");
        QTest::newRow("our task, raised") << "-20"
                                          << "task" << 0 << "";
        QTest::newRow("our task, normal") << "0"
                                          << "task" << 0 << "";
        QTest::newRow("another user asks")
            << "-20"
            << "task" << 1 << "the group holds another user's process";
        QTest::newRow("a priority not offered") << "-19"
                                                << "task" << 0 << "not a priority the queue offers";
        QTest::newRow("words after it") << "0;reboot"
                                        << "task" << 0 << "not a priority the queue offers";
        QTest::newRow("init's group") << "-20"
                                      << "1" << 0 << "not a process group";
        QTest::newRow("no such group") << "20"
                                       << "999999999" << 0 << "no such process group";
        QTest::newRow("not a number") << "20"
                                      << "12a" << 0 << "not a process group";
        QTest::newRow("not a task of ours") << "-20"
                                            << "ours" << 0 << "not one of the queue's tasks";
    }
    void helperChecksEveryRequest()
    {
        QFETCH(QString, priority);
        QFETCH(QString, group);
        QFETCH(int, uidShift);
        QFETCH(QString, refusal);
        ToolRun run;
        run.startShell(QStringLiteral("sleep 30; true"), ToolRun::Options{});
        QVERIFY(waitUntil([&] { return !childrenOf(run.pid()).isEmpty(); }));
        const QString asked = group == "task"   ? QString::number(run.pid())
                              : group == "ours" ? QString::number(::getpgrp())
                                                : group;
        const std::string why = ReniceRules::refusal(priority.toStdString(), asked.toStdString(),
                                                     long(::getuid()) + uidShift, long(::getpid()),
                                                     ReniceRules::readProcesses());
        QCOMPARE(QString::fromStdString(why), refusal);
        run.kill();
    }

    // A process of the same user that joins a task's group from outside the application (any
    // program of the session may) must not be raised with it; nor one that changed users.
    void helperRefusesAGroupJoinedFromOutside()
    {
        using ReniceRules::Process;
        const long me = 1000;
        const std::vector<Process> task{{100, 1, 100, me}, // the application
                                        {200, 100, 200, me},
                                        {201, 200, 200, me}};
        QCOMPARE(ReniceRules::refusal("-20", "200", me, 100, task), std::string());
        std::vector<Process> joined = task;
        joined.push_back({300, 50, 200, me});
        QCOMPARE(ReniceRules::refusal("-20", "200", me, 100, joined),
                 std::string("not one of the queue's tasks"));
        std::vector<Process> changedUser = task;
        changedUser.push_back({202, 200, 200, -1});
        QCOMPARE(ReniceRules::refusal("-20", "200", me, 100, changedUser),
                 std::string("the group holds another user's process"));
        QCOMPARE(ReniceRules::members(200, task), (std::vector<long>{200, 201}));
    }

    void aDismissedPasswordSaysSo()
    {
        fakePkexec(126);
        ReniceTask& changer = ReniceTask::instance();
        changer.setPrivilegedCheck([] { return false; });
        QSignalSpy failed(&changer, &ReniceTask::reniceFailed);
        QVERIFY(!changer.authenticate());
        QCOMPARE(failed.count(), 1);
        QVERIFY2(changer.lastError().contains("password was not given"),
                 qPrintable(changer.lastError()));
        QVERIFY(!changer.isAuthenticated());
    }
};

QTEST_GUILESS_MAIN(TestReniceTask)
#include "tst_ReniceTask.moc"
