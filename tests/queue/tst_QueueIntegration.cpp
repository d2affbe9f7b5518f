/*
 * Runs the queue with its real waits and, in the last test, with real encodes of the sample DVD.
 * Each test makes its own home, writes its tasks, starts a controller without setTiming() and then
 * measures how long the queue takes. The time checks have two limits, one against a wait cut short
 * and one against a wait that drags on. Expect the run to take minutes, as one test waits for the
 * next full minute and another encodes.
 */
#include "../workers/EncodeTaskFixture.h"
#include "SampleDvd.h"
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

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

// The queue running real encodes of the sample DVD, and its waits on real time (the unit tests
// shorten them).
class TestQueueIntegration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TEVANOR_RESOURCES", QByteArray());
        Localizer::instance().setLanguage("en");
        registerTestKind();
    }

    // Two starts are a second apart at least: the one refused by the guard comes three seconds
    // later.
    void startsKeepTheirGuard()
    {
        // Declared first so that it outlives the controller, whose tasks are stored in it.
        TestHome home;
        QVERIFY(TaskStore::createFolders());
        // Ten seconds each, longer than the 6 s allowed below, so neither task can end while the
        // starts are being counted.
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 10000}}));
        QVERIFY(makeTask("20071224183006", "testtask", "Waiting", {{"ms", 10000}}));
        // With this value the queue still runs two tasks side by side, as the count of 2 below
        // requires.
        Settings::setInteger(SettingsKeys::maxLaunchedTasks, 1);
        TaskController controller;
        controller.start();
        // Lets the one-second guard that follows start() run out, so that the first start is not
        // refused as well.
        QTest::qWait(1100);
        QElapsedTimer clock;
        clock.start();
        controller.menuStartQueue();
        QCOMPARE(controller.tYellow(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(controller.tYellow(), 2, 6000);
        // The refused start is expected after about 3000 ms. Under 1000 ms the guard would have
        // been ignored; 4500 ms leaves room for a slow machine.
        QVERIFY2(clock.elapsed() >= 1000 && clock.elapsed() < 4500,
                 qPrintable(QString::number(clock.elapsed())));
        for (Tn3TaskView* item : controller.items())
            item->stopTask();
    }

    void aNewTaskStartsTheQueueTwoSecondsLater()
    {
        TestHome home;
        QVERIFY(TaskStore::createFolders());
        Settings::setInteger(SettingsKeys::autolaunchTasks, 1);
        TaskController controller;
        controller.start();
        // Written after start(), so the controller has to learn of it from the notification posted
        // below.
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 100}}));
        QElapsedTimer clock;
        clock.start();
        NotificationCenter::instance().post(NotificationNames::newTaskSend,
                                            {{"uid", "20071224183005"}});
        QTRY_COMPARE_WITH_TIMEOUT(controller.tGreen(), 1, 5000);
        // Two seconds of waiting and 100 ms of work make about 2100 ms; the time is taken from
        // just before the post.
        QVERIFY2(clock.elapsed() >= 1900 && clock.elapsed() < 3500,
                 qPrintable(QString::number(clock.elapsed())));
    }

    void theCountdownLastsFifteenSeconds()
    {
        TestHome home;
        QVERIFY(TaskStore::createFolders());
        // Catches the suspend request as a line of text; without it the test would ask the real
        // desktop to put the machine to sleep.
        RecordingDesktop desktop;
        // The value that makes the queue suspend once it has run out, as the last check but one
        // shows.
        Settings::setInteger(SettingsKeys::afterEncoding, 2);
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 100}}));
        TaskController controller;
        QSignalSpy started(&controller, &TaskController::countdownStarted);
        controller.start();
        QTest::qWait(1100);
        controller.menuStartQueue();
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 5000);
        // Begins when the test notices the signal, which can be a little after the countdown
        // began, so the lower limit is 14500 ms and not 15000.
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(desktop.calls.contains("suspend"), 20000);
        QVERIFY2(clock.elapsed() >= 14500 && clock.elapsed() < 16500,
                 qPrintable(QString::number(clock.elapsed())));
    }

    // Programmed for the next minute: it starts the queue at that minute, by the real clock.
    void aProgrammedStartFiresOnTheMinute()
    {
        TestHome home;
        QVERIFY(TaskStore::createFolders());
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 100}}));
        TaskController controller;
        controller.start();
        ProgrammedStart& start = controller.programmedStart();
        QSignalSpy fired(&start, &ProgrammedStart::fired);
        const QDateTime now = QDateTime::currentDateTime();
        // Adds what is left of the minute: at 10:07:20 it adds 40 s and gives 10:08. At second 0
        // it adds a whole minute.
        const QDateTime next = now.addSecs(60 - now.time().second());
        QVERIFY(start.validate(next.toString("dd/MM/yyyy"), next.toString("HH:mm")));
        // The wait is never longer than one minute, and five seconds are added for slowness.
        QVERIFY(fired.wait(65000));
        // Built again from hour and minute because `next` still carries the milliseconds of `now`.
        // A negative result would mean that the start fired early.
        const qint64 late = QDateTime(next.date(), QTime(next.time().hour(), next.time().minute()))
                                .msecsTo(QDateTime::currentDateTime());
        QVERIFY2(late >= 0 && late < 1500, qPrintable(QString::number(late)));
        QTRY_COMPARE(controller.tGreen(), 1);
    }

    // Two chains of two passes each, the failing one first, so that the queue has to get past it
    // to reach the good one. The uid of a second pass is that of its first pass with a "2" added.
    void twoPassChainAndAFailedJob()
    {
        TestHome home;
        const SampleDvd dvd(TEVANOR_SAMPLE_DVD);
        QVERIFY(dvd.isValid());
        QVERIFY(TaskStore::createFolders());
        QVERIFY(QDir().mkpath(home.filePath("films")));
        const QVariantMap source = EncodeTaskFixture::infoSource(dvd.videoTs(), "00:02:00");
        QVariantMap good = EncodeTaskFixture::encodage(home.filePath("films/Good"));
        // Limits each pass to ten seconds of the film, which keeps the test short.
        good["whathToEncode"] = "1";
        good["timeToEnc"] = "10";
        QVariantMap bad = good;
        bad["destination"] = home.filePath("films/Bad");
        bad["filters"] = ",nosuchfilter"; // the encoder refuses its command line
        QVERIFY(EncodeTaskFixture::create("20071224183005", "encodetask2", bad, source));
        QVERIFY(EncodeTaskFixture::create("200712241830052", "encodetask3", bad, source));
        QVERIFY(EncodeTaskFixture::create("20071224183006", "encodetask2", good, source));
        QVERIFY(EncodeTaskFixture::create("200712241830062", "encodetask3", good, source));

        TaskController controller;
        controller.start();
        QTest::qWait(1100);
        controller.menuStartQueue();
        // Five minutes for all the jobs together.
        QTRY_VERIFY_WITH_TIMEOUT(!controller.queueRunning(), 300000);
        QCOMPARE(controller.item("20071224183005")->state(), TaskState::Deactivated);
        QVERIFY2(controller.item("20071224183005")->errorText().contains("nosuchfilter"),
                 qPrintable(controller.item("20071224183005")->errorText()));
        // The failure of the first pass takes its second pass with it, while the other chain goes
        // on to its end.
        QCOMPARE(controller.item("200712241830052")->state(), TaskState::Deactivated);
        QCOMPARE(controller.item("20071224183006")->state(), TaskState::Finished);
        QCOMPARE(controller.item("200712241830062")->state(), TaskState::Finished);
        QVERIFY(QFileInfo(home.filePath("films/Good.avi")).size() > 100000);
        // Both passes have one destination, so no numbered second file may appear beside it.
        QVERIFY(!QFileInfo::exists(home.filePath("films/Good 2.avi")));
        // Read from the store, to see that the end was written there and not just kept in the
        // controller's item.
        QCOMPARE(TaskStore::readInfo("200712241830062").value("stateTask").toString(),
                 QStringLiteral("Finished"));
    }
};

QTEST_GUILESS_MAIN(TestQueueIntegration)
#include "tst_QueueIntegration.moc"
