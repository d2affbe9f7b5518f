/*
 * Checks when a programmed start fires, and what the details sheets say about a task. The first
 * tests give ProgrammedStart a clock of their own, so its time moves when the test changes now,
 * and setLongestWait keeps the real waits between two looks at that clock to some milliseconds.
 * The others write a task's records with makeTask, read the task back through Tn3TaskView and
 * compare the fields that TaskDetails builds from them. The expected texts are English, which is
 * why init sets the language.
 */
#include "TestHome.h"
#include "TestWorkers.h"
#include "WaitUntil.h"
#include "foundation/Localizer.h"
#include "foundation/ResourceFolder.h"
#include "foundation/TaskStore.h"
#include "queue/ProgrammedStart.h"
#include "queue/TaskController.h"
#include "queue/TaskDetails.h"
#include "queue/Tn3TaskView.h"

#include <QFileInfo>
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
        // The home must be there before createFolders makes the task folders. QTest calls init
        // ahead of each data row too, so rows and tests can use the same uid again.
        m_home = std::make_unique<TestHome>();
        QVERIFY(TaskStore::createFolders());
    }

    void sheetAndStepper()
    {
        const auto sheet =
            ProgrammedStart::openSheet(QDateTime(QDate(2026, 12, 24), QTime(9, 59, 30)));
        // The seconds of the opening time are dropped: 09:59:30 opens as 09:59.
        QCOMPARE(sheet.date, QStringLiteral("24/12/2026"));
        QCOMPARE(sheet.time, QStringLiteral("09:59"));
        // A step with Option is ten minutes, so five of them take 09:59 over the hour to 10:49.
        int stepper = sheet.stepper;
        for (int i = 0; i < 5; ++i)
            stepper =
                ProgrammedStart::step(stepper, 1, true); // five clicks with Option: 50 minutes
        QCOMPARE(ProgrammedStart::stepperText(stepper), QStringLiteral("10:49:00"));
    }

    void refusesThePastAndStartsTheQueue()
    {
        QVERIFY(makeTask("20071224183005", "testtask", "Waiting", {{"ms", 20}}));
        TaskController controller;
        // The queue's guard after its start-up, ten times shorter than a user's: the fired start
        // need not wait for its repeat.
        controller.setTiming({100, 300, 100, 200});
        controller.start();
        ProgrammedStart& start = controller.programmedStart();
        QDateTime now(QDate(2026, 12, 24), QTime(9, 59, 30));
        // The lambda holds now by reference: a later assignment to now is what ProgrammedStart
        // reads at its next look.
        start.setClock([&now] { return now; });
        start.setLongestWait(20);
        // Now is 09:59:30, and 09:59 means 09:59:00, already 30 seconds gone. The next minute,
        // 10:00:00, is 30000 ms away and is accepted.
        QVERIFY(!start.validate("24/12/2026", "09:59")); // the current minute
        QVERIFY(!start.validate("23/12/2026", "10:00"));
        QVERIFY(start.validate("24/12/2026", "10:00")); // in 30 s
        QCOMPARE(start.millisecondsLeft(), qint64(30000));
        start.cancel();
        QVERIFY(!start.pending());
        QCOMPARE(start.clockImage(), QStringLiteral("clock"));

        QSignalSpy fired(&start, &ProgrammedStart::fired);
        QVERIFY(start.validate("24/12/2026", "10:00"));
        // In real time this is room for about five waits of 20 ms, while now stands still at
        // 09:59:30.
        QTest::qWait(100); // the timer looks at the clock again and again: not yet
        QCOMPARE(fired.count(), 0);
        // This brings now to 10:00:00 exactly: reaching the chosen time is enough, it need not be
        // passed.
        now = now.addSecs(30);
        QVERIFY(fired.wait(1000));
        QVERIFY(!start.pending());
        QVERIFY(waitUntil([&] { return controller.tYellow() == 1 || controller.tGreen() == 1; }));
    }

    // Weeks ahead: a timer's interval in milliseconds would overflow (25 days and more) or wrap
    // round (50 to 74 days, firing weeks early). The start waits for its day.
    void farAheadStartsOnItsDay_data()
    {
        QTest::addColumn<int>("days");
        // 30 days are 2,592,000,000 ms, more than the 2,147,483,647 a signed 32-bit integer holds.
        // 60 days are 5,184,000,000 ms, which wrapped at 32 bits leaves 889,032,704 ms, a little
        // over ten days.
        QTest::newRow("30 days") << 30;
        QTest::newRow("60 days") << 60;
    }
    void farAheadStartsOnItsDay()
    {
        QFETCH(int, days);
        TaskController controller;
        controller.start();
        ProgrammedStart& start = controller.programmedStart();
        QDateTime now(QDate(2026, 12, 24), QTime(9, 0));
        start.setClock([&now] { return now; });
        start.setLongestWait(10);
        const QDateTime day = now.addDays(days);
        QVERIFY(start.validate(day.toString("dd/MM/yyyy"), day.toString("HH:mm")));
        // The qint64 comes first so that the whole product is worked out in 64 bits. It counts
        // days of 24 hours, so the comparison holds where the local time has no clock change
        // between 24 December and 22 February, the later of the two days.
        QCOMPARE(start.millisecondsLeft(), qint64(days) * 24 * 3600 * 1000);
        QSignalSpy fired(&start, &ProgrammedStart::fired);
        // Goes forward a week at a time and stops short of the day: after 28 days in the first
        // row, after 56 in the second. Each stop lasts 40 ms, room for about four looks at the
        // clock.
        while (now.addDays(7) < day) {
            now = now.addDays(7);
            QTest::qWait(40);
            QCOMPARE(fired.count(), 0);
            QVERIFY(start.pending());
        }
        // One second early must still be too early, so the start is held to the minute asked for
        // and not just to the right day.
        now = day.addSecs(-1);
        QTest::qWait(40);
        QCOMPARE(fired.count(), 0);
        now = day;
        QVERIFY(fired.wait(1000));
    }

    void encodeSheet()
    {
        // The record keeps codes as strings, and the sheet turns them into words: codecVideo 1
        // reads as Divx 4, QetV 2 as Best, processSub 1 as Burnt into the picture.
        const QVariantMap encodage{
            {"codecVideo", "1"}, {"QetV", "2"},         {"crop", "crop=720:576:0:0"},
            {"largeur", "640"},  {"hauteur", "352"},    {"debitVideo", "1000"},
            {"codecAudio", "0"}, {"debitAudio", "128"}, {"gain", "0"},
            {"canaux", "2"},     {"bivx", "NO"},        {"processAudio", "0"},
            {"processSub", "1"}, {"deinterlace", "1"},  {"filters", ",hqdn3d"}};
        // These two records carry the values the sheet needs; any other that the kind lists is
        // added by makeTask as an empty one.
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
        // A crop of 720:576 at offset 0:0 is shown as no crop, although the record has a crop
        // value.
        QCOMPARE(sheet.fields["cropInfo"], QStringLiteral("No"));
        QCOMPARE(sheet.fields["dimInfo"], QStringLiteral("640x352"));
        QCOMPARE(sheet.fields["channelInfo"],
                 QStringLiteral("This task is running.")); // the key the sheet borrows
        // With hqdn3d alone in filters, reducBruitInfo is Yes and accentuationInfo is No.
        QCOMPARE(sheet.fields["reducBruitInfo"], QStringLiteral("Yes"));
        QCOMPARE(sheet.fields["accentuationInfo"], QStringLiteral("No"));
        QCOMPARE(sheet.fields["subInfo"], QStringLiteral("Burnt into the picture"));
        QCOMPARE(sheet.fields["statusInfo"], QStringLiteral("Finished"));
    }

    // The details and the recap give the length the encode makes, not the whole title's.
    void encodedLengths_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("timeToEnc");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole title") << "0"
                                     << ""
                                     << "01:30:00";
        // timeToEnc counts seconds: 915 is 15 × 60 + 15, shown as 00:15:15. Where it is left out,
        // the length shown is duree from infoSource.plist.
        QTest::newRow("chapters") << "2"
                                  << "915"
                                  << "00:15:15";
        QTest::newRow("a length") << "1"
                                  << "600"
                                  << "00:10:00";
        QTest::newRow("an older record") << ""
                                         << ""
                                         << "01:30:00";
    }
    void encodedLengths()
    {
        QFETCH(QString, what);
        QFETCH(QString, timeToEnc);
        QVariantMap encodage{{"codecVideo", "2"}};
        // An empty column means that the key is missing from the record, not that it is there with
        // an empty value. The older record has neither key and must still give the full length.
        if (!what.isEmpty())
            encodage.insert("whathToEncode", what);
        if (!timeToEnc.isEmpty())
            encodage.insert("timeToEnc", timeToEnc);
        QVERIFY(makeTask("20071224183007", "encodetask", "Waiting", {},
                         {{"encodage.plist", encodage},
                          {"infoSource.plist", {{"duree", "01:30:00"}, {"type", "VIDEO_TS"}}}}));
        Tn3TaskView item("20071224183007");
        QTEST(TaskDetails::encode(item).fields["timeInfo"], "shown");
    }

    void generalSheets()
    {
        QVERIFY(makeTask(
            "20071224183005", "jointask", "Deactivated", {},
            {{"joinProcess.plist", {{"filesToJoin", QStringList{"/films/First half.avi"}}}}}));
        Tn3TaskView join("20071224183005");
        const auto sheet = TaskDetails::general(join);
        QCOMPARE(sheet.icon, QStringLiteral("ferAVI"));
        // The folder is left out of the name, and a newline follows the last file too.
        QCOMPARE(sheet.description, QStringLiteral("1 files joined:\nFirst half.avi\n"));
        // No values are given for this task: its description must come out empty, while uid and
        // state are still filled in.
        QVERIFY(makeTask("20071224183006", "extractOnlyAudio"));
        Tn3TaskView other("20071224183006");
        const auto empty = TaskDetails::general(other);
        QVERIFY(empty.description.isEmpty());
        QCOMPARE(empty.uid, QStringLiteral("20071224183006"));
        QCOMPARE(empty.state, QStringLiteral("Waiting"));
    }

    // Each kind's label, icon and description, from its own record.
    void generalSheetOfEachKind_data()
    {
        // The record column names the plist that values is written to, since the kinds do not all
        // keep their settings in the same one.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("description");
        // The codes belong to their kind: mono is audioCanal 1 here, but canaux 2 in the audio
        // only rows and canauxAudio 2 in the workshop one.
        QTest::newRow("sound to AC3 mono")
            << "soundtask"
            << "soundProcess.plist"
            << QVariantMap{{"fileToEnc", "/music/Song.wav"},
                           {"audioCodec", "1"},
                           {"audioCanal", "1"},
                           {"audioFreq", "48000"},
                           {"audioDebit", "192"}}
            << "audio"
            << "File: Song.wav\nAC3\nMono\nFrequency: 48000 Hz\nBitrate: 192 kbit/s";
        QTest::newRow("OGM") << "demuxogmtask"
                             << "demuxProcess.plist" << QVariantMap{{"toDemux", "/films/Film.ogm"}}
                             << "ogm"
                             << "The streams of Film.ogm, each in a file of its own";
        // A pisteToEnc of -1 reads as the first track. Other numbers are shown as they are, so 2
        // in the next row gives Track 2.
        QTest::newRow("audio only, mono, no track") << "audioonlytask"
                                                    << "encodage.plist"
                                                    << QVariantMap{{"pisteToEnc", "-1"},
                                                                   {"codecAudio", "0"},
                                                                   {"canaux", "2"},
                                                                   {"debitAudio", "128"}}
                                                    << "audio"
                                                    << "The first track\nMP3\nMono\n128 kbit/s";
        QTest::newRow("audio only, stereo") << "audioonlytask"
                                            << "encodage.plist"
                                            << QVariantMap{{"pisteToEnc", "2"},
                                                           {"codecAudio", "1"},
                                                           {"canaux", "0"},
                                                           {"debitAudio", "448"}}
                                            << "audio"
                                            << "Track 2\nAC3\nStereo\n448 kbit/s";
        // The colon in dimensions becomes an x, 640:352 giving 640x352, and an empty bandesNoires
        // reads as No.
        QTest::newRow("re-encode")
            << "reencAviMpgFiles"
            << "encodage.plist"
            << QVariantMap{{"fileToEnc", "/films/Holiday.mpg"},
                           {"codecVideo", "2"},
                           {"dimensions", "640:352"},
                           {"debitVideo", "900"},
                           {"bandesNoires", ""}}
            << "divxxvid"
            << "File: Holiday.mpg\nCodec: Xvid\nPicture: 640x352\nVideo bitrate: 900 "
               "kbit/s\nBlack bands: No";
        QTest::newRow("workshop sound")
            << "AVIWTasks3"
            << "rencodeProcess.plist"
            << QVariantMap{{"fileToReencode", "/films/Film.avi"},
                           {"numPiste", "1"},
                           {"canauxAudio", "2"},
                           {"gainAudio", "3"},
                           {"debitAudio", "128"}}
            << "divxxvid"
            << "Film.avi, sound track 1\nChannels: Mono\nGain: 3\nBitrate: 128 kbit/s";
    }
    void generalSheetOfEachKind()
    {
        QFETCH(QString, type);
        QFETCH(QString, record);
        QFETCH(QVariantMap, values);
        QFETCH(QString, icon);
        QFETCH(QString, description);
        QVERIFY(makeTask("20071224183007", type, "Waiting", {}, {{record, values}}));
        const auto sheet = TaskDetails::general(Tn3TaskView("20071224183007"));
        QVERIFY(!sheet.label.isEmpty());
        QCOMPARE(sheet.icon, icon);
        // Comparing names would not notice an icon that has no picture, so the SVG must also exist
        // in the resource folder.
        QVERIFY(QFileInfo::exists(ResourceFolder::filePath("icons/" + icon + ".svg")));
        QCOMPARE(sheet.description, description);
    }
};

// A guiless main sets up a QCoreApplication: timers and signals have their event loop, and no
// display is needed.
QTEST_GUILESS_MAIN(TestProgrammedStartAndDetails)
#include "tst_ProgrammedStartAndDetails.moc"
