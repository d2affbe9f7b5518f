#include "SampleDvd.h"
#include "TestHome.h"
#include "app/InstanceLink.h"
#include "foundation/PropertyList.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TaskStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

// One instance per user, with two real launches of the application: the second hands its file
// to the first, which analyses it, and ends at once instead of meeting the queue's lock.
class TestInstanceLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("TEVANOR_RESOURCES", QByteArray()); }

    void aSecondLaunchHandsItsFileOver()
    {
        TestHome home;
        const QString vob = home.filePath("title.vob");
        QVERIFY(QFile::copy(TEVANOR_SAMPLE_DVD "/VIDEO_TS/VTS_02_1.VOB", vob));
        QProcess first;
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(APP_PROGRAM, {});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(InstanceLink::socketPath()), 10000);

        QElapsedTimer clock;
        clock.start();
        QProcess second;
        second.start(APP_PROGRAM, {vob});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(first.state(), QProcess::Running);
        // The first instance analyses what the second was given.
        const QString record = TaskStore::encTmpFolder() + "/info.plist";
        QTRY_COMPARE_WITH_TIMEOUT(PropertyList::readDictionary(record).value("path").toString(),
                                  vob, 30000);
        first.terminate();
        QVERIFY(first.waitForFinished(10000));
    }

    // A task queued from the terminal while the window is open joins its queue at once and runs
    // there (its queue starts tasks by itself here); the terminal does not run it.
    void aTaskQueuedByTheTerminalRunsInTheWindow()
    {
        TestHome home;
        Settings::setInteger(SettingsKeys::autolaunchTasks, 1);
        QVERIFY(QDir().mkpath(home.filePath("films")));
        QProcess window;
        window.setProcessChannelMode(QProcess::ForwardedChannels);
        window.start(APP_PROGRAM, {});
        QVERIFY(window.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(InstanceLink::socketPath()), 10000);
        QProcess terminal;
        terminal.start(CLI_PROGRAM,
                       {"encode", TEVANOR_SAMPLE_DVD, "-o", home.filePath("films/F.avi"),
                        "--length", "3", "--bitrate", "400"});
        QVERIFY(terminal.waitForFinished(60000));
        QVERIFY2(terminal.exitCode() == 0, terminal.readAllStandardError().constData());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.filePath("films/F.avi")), 60000);
        window.terminate();
        QVERIFY(window.waitForFinished(10000));
    }

    // What travels on the link: files to open, or the news of tasks queued elsewhere.
    void tasksAndFilesAreTold()
    {
        TestHome home;
        InstanceLink link;
        QVERIFY(link.listen());
        QStringList files, tasks;
        bool told = false;
        connect(&link, &InstanceLink::handedOver, this, [&](const QStringList& f) { files = f; });
        connect(&link, &InstanceLink::tasksQueued, this, [&](const QStringList&) { told = true; });
        QProcess other;
        other.start(APP_PROGRAM, {home.path()});
        QTRY_COMPARE_WITH_TIMEOUT(other.state(), QProcess::NotRunning, 10000);
        QCOMPARE(files, QStringList{home.path()});
        QVERIFY(!told);
        QProcess terminal;
        terminal.start(CLI_PROGRAM, {"tools", "--help"});
        QTRY_COMPARE_WITH_TIMEOUT(terminal.state(), QProcess::NotRunning, 10000);
        QVERIFY(told);
        QCOMPARE(files, QStringList{home.path()});
    }

    // A socket left by an instance that did not end well does not stop the next one.
    void aDeadInstanceIsReplaced()
    {
        TestHome home;
        QFile stale(InstanceLink::socketPath());
        QVERIFY(stale.open(QIODevice::WriteOnly)); // not a socket anyone listens on
        stale.close();
        QVERIFY(!InstanceLink::handOver({}, 500));
        InstanceLink link;
        QVERIFY(link.listen());
        QStringList received;
        connect(&link, &InstanceLink::handedOver, this,
                [&received](const QStringList& files) { received = files; });
        QProcess other;
        other.start(APP_PROGRAM, {home.path()});
        // Waited for in the event loop: this process is the instance that answers.
        QTRY_COMPARE_WITH_TIMEOUT(other.state(), QProcess::NotRunning, 10000);
        QCOMPARE(other.exitCode(), 0);
        QCOMPARE(received, QStringList{home.path()});
    }
};

QTEST_GUILESS_MAIN(TestInstanceLink)
#include "tst_InstanceLink.moc"
