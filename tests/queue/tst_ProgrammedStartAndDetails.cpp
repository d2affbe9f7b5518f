#include "TestHome.h"
#include "TestWorkers.h"
#include "foundation/Localizer.h"
#include "foundation/TaskStore.h"
#include "queue/ProgrammedStart.h"
#include "queue/TaskController.h"
#include "queue/TaskDetails.h"
#include "queue/Tn3TaskView.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

// The programmed start and what the details sheets show.
class TestProgrammedStartAndDetails : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

private slots:
    void initTestCase() { registerTestKind(); }
    void init()
    {
        Localizer::instance().setLanguage("en");
        m_home = std::make_unique<TestHome>();
        QVERIFY(TaskStore::createFolders());
    }

    void sheetAndStepper()
    {
        const auto sheet =
            ProgrammedStart::openSheet(QDateTime(QDate(2026, 12, 24), QTime(9, 59, 30)));
        QCOMPARE(sheet.date, QStringLiteral("24/12/2026"));
        QCOMPARE(sheet.time, QStringLiteral("09:59"));
        int stepper = sheet.stepper;
        for (int i = 0; i < 5; ++i)
            stepper =
                ProgrammedStart::step(stepper, 1, true); // five clicks with Option: 50 minutes
        QCOMPARE(ProgrammedStart::stepperText(stepper), QStringLiteral("10:49:00"));
    }

    void refusesThePastAndStartsTheQueue()
    {
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 100}}));
        TaskController controller;
        controller.start();
        ProgrammedStart start(controller);
        const QDateTime now(QDate(2026, 12, 24), QTime(9, 59, 30));
        QVERIFY(!start.validate("24/12/2026", "09:59", now)); // the current minute
        QVERIFY(!start.validate("23/12/2026", "10:00", now));
        QVERIFY(start.validate("24/12/2026", "10:00", now)); // in 30 s
        QVERIFY(qAbs(start.millisecondsLeft() - 30000) < 1000);
        start.cancel();
        QVERIFY(!start.pending());
        QCOMPARE(start.clockImage(), QStringLiteral("clock"));

        // Programmed for the next minute from now, it starts the stopped queue.
        const QDateTime real = QDateTime::currentDateTime();
        QSignalSpy images(&start, &ProgrammedStart::clockImageChanged);
        QSignalSpy fired(&start, &ProgrammedStart::fired);
        const QDateTime next = real.addSecs(60 - real.time().second());
        QVERIFY(start.validate(next.toString("dd/MM/yyyy"), next.toString("HH:mm"), real));
        QVERIFY(fired.wait(65000));
        QVERIFY(images.count() >= 2);
        QVERIFY(controller.queueRunning() || controller.tYellow() == 1 || controller.tGreen() == 1);
    }

    void encodeSheet()
    {
        const QVariantMap encodage{
            {"codecVideo", "1"}, {"QetV", "2"},         {"crop", "crop=720:576:0:0"},
            {"largeur", "640"},  {"hauteur", "352"},    {"debitVideo", "1000"},
            {"codecAudio", "0"}, {"debitAudio", "128"}, {"gain", "0"},
            {"canaux", "2"},     {"bivx", "NO"},        {"processAudio", "0"},
            {"processSub", "1"}, {"deinterlace", "1"},  {"filters", ",hqdn3d"}};
        QVERIFY(makeTask("20071224183005", "encodetask2", "Finished", {},
                         {{"encodage.plist", encodage},
                          {"infoSource.plist", {{"duree", "01:30:00"}, {"type", "VIDEO_TS"}}}}));
        Tn3TaskView item("20071224183005");
        const auto sheet = TaskDetails::encode(item);
        QVERIFY(TaskDetails::usesEncodeSheet(item.type()));
        QVERIFY(sheet.commandEnabled);
        QVERIFY(!sheet.priorityEnabled);
        QCOMPARE(sheet.fields["vidCodecInfo"], QStringLiteral("Divx 4"));
        QCOMPARE(sheet.fields["qvInfo"], QStringLiteral("Best"));
        QCOMPARE(sheet.fields["passInfo"], QStringLiteral("Pass 1/2"));
        QCOMPARE(sheet.fields["cropInfo"], QStringLiteral("No"));
        QCOMPARE(sheet.fields["dimInfo"], QStringLiteral("640x352"));
        QCOMPARE(sheet.fields["channelInfo"],
                 QStringLiteral("This task is running.")); // the key the sheet borrows
        QCOMPARE(sheet.fields["reducBruitInfo"], QStringLiteral("Yes"));
        QCOMPARE(sheet.fields["accentuationInfo"], QStringLiteral("No"));
        QCOMPARE(sheet.fields["subInfo"], QStringLiteral("Burnt into the picture"));
        QCOMPARE(sheet.fields["statusInfo"], QStringLiteral("Finished"));
    }

    void generalSheets()
    {
        QVERIFY(makeTask(
            "20071224183005", "jointask", "Deactivated", {},
            {{"joinProcess.plist", {{"filesToJoin", QStringList{"/films/First half.avi"}}}}}));
        Tn3TaskView join("20071224183005");
        const auto sheet = TaskDetails::general(join);
        QCOMPARE(sheet.icon, QStringLiteral("ferAVI"));
        QCOMPARE(sheet.description, QStringLiteral("1 files joined:\nFirst half.avi\n"));
        QVERIFY(makeTask("20071224183006", "extractOnlyAudio"));
        Tn3TaskView other("20071224183006");
        const auto empty = TaskDetails::general(other);
        QVERIFY(empty.description.isEmpty());
        QCOMPARE(empty.uid, QStringLiteral("20071224183006"));
        QCOMPARE(empty.state, QStringLiteral("Waiting"));
    }
};

QTEST_GUILESS_MAIN(TestProgrammedStartAndDetails)
#include "tst_ProgrammedStartAndDetails.moc"
