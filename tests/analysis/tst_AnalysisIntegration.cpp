/*
 * Runs the analysis and the crop detection on the sample discs and compares the results with what
 * SampleDvd says the discs were built with. The analysis cases share one path: attach the spies,
 * call analyseFile, check its immediate answer, then let waitForEnd run the event loop until a
 * signal tells the outcome. Each test function makes its TestHome first, so settings and temporary
 * files stay in a folder of its own. A control used for a second analysis needs its finished spy
 * cleared, or the earlier signal would end the wait at once.
 */
#include "MediaProbe.h"
#include "SampleDvd.h"
#include "TestHome.h"
#include "analysis/CropDetection.h"
#include "analysis/CropEditor.h"
#include "analysis/TevanorControl.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// The whole analysis with the real programs on the sample DVDs.
class TestAnalysisIntegration : public QObject
{
    Q_OBJECT

private:
    // A failure ends the wait with true as well, so the caller has to tell the two outcomes apart,
    // by the failed spy or by the record. False means that 120 s went by without a signal, or that
    // the control still calls itself busy after one.
    static bool waitForEnd(TevanorControl& control, QSignalSpy& finished, QSignalSpy& failed)
    {
        return QTest::qWaitFor([&] { return !finished.isEmpty() || !failed.isEmpty(); }, 120000) &&
               !control.analyseInProgress();
    }

private slots:
    void initTestCase()
    {
        qputenv("TEVANOR_RESOURCES", QByteArray());
        // Fixed here so that no expected text depends on the machine's locale.
        Localizer::instance().setLanguage("en");
    }

    void threeTitleDisc_data()
    {
        QTest::addColumn<QString>("disc");
        QTest::addColumn<QString>("dimensions");
        QTest::addColumn<QString>("framerate");
        QTest::newRow("PAL") << QStringLiteral(TEVANOR_SAMPLE_DVD) << "720x576 (PAL)"
                             << "25.00 fps";
        QTest::newRow("NTSC") << QStringLiteral(TEVANOR_SAMPLE_DVD_NTSC) << "720x480 (NTSC)"
                              << "29.97 fps";
    }
    void threeTitleDisc()
    {
        QFETCH(QString, disc);
        QFETCH(QString, dimensions);
        QFETCH(QString, framerate);
        TestHome home;
        const SampleDvd dvd(disc);
        // Declared after home and so destroyed before it, while the folder still exists.
        TevanorControl control;
        QSignalSpy finished(&control, &TevanorControl::analysisFinished);
        QSignalSpy failed(&control, &TevanorControl::analysisFailed);
        QSignalSpy saveDialog(&control, &TevanorControl::saveDialogRequested);
        QCOMPARE(control.analyseFile(dvd.folder()),
                 TevanorControl::Acceptance::Started); // a folder holding VIDEO_TS
        QVERIFY(waitForEnd(control, finished, failed));
        QCOMPARE(failed.count(), 0);
        QCOMPARE(saveDialog.count(), 1);

        const QVariantMap record = control.sourceRecord();
        // The disc's root was given; the record names the VIDEO_TS inside it.
        QCOMPARE(record.value("path").toString(), dvd.videoTs());
        QCOMPARE(record.value("type").toString(), QStringLiteral("VIDEO_TS"));
        // The angle keys carry title numbers here: three titles on the disc, the first one
        // selected.
        QCOMPARE(record.value("angleCount").toString(), QStringLiteral("3"));
        QCOMPARE(record.value("angleSelected").toString(), QStringLiteral("1"));
        QCOMPARE(record.value("realAngle").toString(), QStringLiteral("1"));
        QCOMPARE(record.value("titlesTimes").toStringList().size(), 3);
        // Minutes and seconds are cut out of "hh:mm:ss": "00:02:00" gives 2 * 60 + 0 = 120. One
        // second of difference is allowed for rounding.
        QVERIFY(qAbs(record.value("duree").toString().mid(3, 2).toInt() * 60 +
                     record.value("duree").toString().mid(6, 2).toInt() - dvd.seconds(1)) <= 1);
        QCOMPARE(record.value("dimensions").toString(), dimensions);
        QCOMPARE(record.value("framerate").toString(), framerate);
        QCOMPARE(record.value("ratio").toString(), QStringLiteral("16:9"));
        QCOMPARE(record.value("audio").toStringList(),
                 (QStringList{"1-French (ac3)", "2-English (ac3)"}));
        QCOMPARE(control.titleMenu().size(), 3);
        // An index into titleMenu, counted from 0, where angleSelected counts from 1.
        QCOMPARE(control.selectedTitle(), 0);
        QCOMPARE(control.angleMenu(), QStringList{"1"});
        QCOMPARE(control.chapterCount(), 4);
        // The chapters are known when the analysis ends.
        QCOMPARE(control.chapterTimes().size(), 4);
        // The chapters are evenly spaced: in a title of 120 s the second of four starts at 120 / 4
        // = 30 s.
        QCOMPARE(control.chapterTimes().at(1), TextHelpers::secondsToTimeText(dvd.seconds(1) / 4));
        QCOMPARE(control.subtitleMenu(), QStringList{"0 - English"});
        QCOMPARE(control.audioMenu().at(control.selectedAudio()),
                 QStringLiteral("2-English (ac3)")); // the preferred language
        QCOMPARE(control.palette(), dvd.videoTs() + "/VTS_01_0.IFO");
        const QJsonArray picture = MediaProbe::streams(control.screenPath());
        QCOMPARE(picture.at(0).toObject().value("codec_name").toString(), QStringLiteral("mjpeg"));
        // The height is cut out of the expected text: "720x576 (PAL)" gives 576. The stored
        // picture has to keep the full height of the film.
        QCOMPARE(picture.at(0).toObject().value("height").toInt(), dimensions.mid(4, 3).toInt());

        // Another title of the same disc: its own aspect, tracks and chapters.
        finished.clear();
        // Takes the title's number, 3, not its index in the menu, 2, and starts a new analysis
        // that ends by the same signals. The failed spy needs no clearing, being proven empty
        // above.
        control.changeAngle(3);
        QVERIFY(waitForEnd(control, finished, failed));
        const QVariantMap third = control.sourceRecord();
        QCOMPARE(third.value("angleSelected").toString(), QStringLiteral("3"));
        QCOMPARE(third.value("ratio").toString(), QStringLiteral("4:3"));
        // An MPEG audio track is stream 0: its number is 0 - 127, which the encoder turns back into
        // 0.
        QCOMPARE(third.value("audio").toStringList(), QStringList{"-127-German (inc)"});
        QCOMPARE(control.titleMenu().at(2).left(2), QStringLiteral("3 "));
        QCOMPARE(control.chapterTimes(), (QStringList{"00:00:00", "00:00:10"}));
        QCOMPARE(control.chapterCount(), 2);
    }

    void cropDetectionFindsTheBars_data()
    {
        QTest::addColumn<QString>("disc");
        QTest::newRow("PAL") << QStringLiteral(TEVANOR_SAMPLE_DVD);
        QTest::newRow("NTSC") << QStringLiteral(TEVANOR_SAMPLE_DVD_NTSC);
    }
    void cropDetectionFindsTheBars()
    {
        QFETCH(QString, disc);
        TestHome home;
        const SampleDvd dvd(disc);
        const QStringList crop = dvd.value("title1_crop").split(':'); // w:h:x:y it was built with
        // These three keys are enough for a detection; no analysis has to run first.
        const QVariantMap record{
            {"path", dvd.videoTs()}, {"type", "VIDEO_TS"}, {"angleSelected", "1"}};
        for (int percent : {0, 50}) {
            const CropDetection::Margins margins = CropDetection::detect(record, percent);
            // The bars are symmetrical, so x serves for left and right and y for top and bottom. A
            // picture of 704:432:8:72 in a 720x576 frame leaves 720 - 704 - 8 = 8 at the right and
            // 576 - 432 - 72 = 72 at the bottom.
            QCOMPARE(margins.left, crop[2].toInt());
            QCOMPARE(margins.right, crop[2].toInt());
            QCOMPARE(margins.top, crop[3].toInt());
            QCOMPARE(margins.bottom, crop[3].toInt());
        }
    }

    // The detection run beside the analysis finds what a detection after it finds; without the
    // front end's asking, none runs.
    void bordersReadBesideTheAnalysis_data() { cropDetectionFindsTheBars_data(); }
    void bordersReadBesideTheAnalysis()
    {
        QFETCH(QString, disc);
        TestHome home;
        const SampleDvd dvd(disc);
        const QStringList crop = dvd.value("title1_crop").split(':');
        for (const bool asked : {true, false}) {
            TevanorControl control;
            // Has to come before analyseFile, since the detection runs alongside the analysis.
            control.setDetectsBorders(asked);
            QSignalSpy finished(&control, &TevanorControl::analysisFinished);
            QSignalSpy failed(&control, &TevanorControl::analysisFailed);
            QCOMPARE(control.analyseFile(dvd.folder()), TevanorControl::Acceptance::Started);
            QVERIFY(waitForEnd(control, finished, failed));
            // A null report is the sign that no detection ran.
            QCOMPARE(control.bordersReport().isNull(), !asked);
            if (!asked)
                continue;
            // Checked by itself because the margins alone would not show where they came from: a
            // detection without a report finds the same ones.
            QVERIFY(CropDetection::parseReport(control.bordersReport()).has_value());
            const CropDetection::Margins margins =
                CropDetection::detect(control.sourceRecord(), 0, control.bordersReport());
            QCOMPARE(margins.left, crop[2].toInt());
            QCOMPARE(margins.top, crop[3].toInt());
            QCOMPARE(margins.bottom, crop[3].toInt());
        }
    }

    void cropSheet()
    {
        TestHome home;
        // The first three sizes are halved both ways; 480x640 keeps its width and only its height
        // is halved, to 320.
        QCOMPARE(CropEditor::displaySize("720x576 (PAL)"), QSize(360, 288));
        QCOMPARE(CropEditor::displaySize("720x480 (NTSC)"), QSize(360, 240));
        QCOMPARE(CropEditor::displaySize("352x288"), QSize(176, 144));
        QCOMPARE(CropEditor::displaySize("480x640"), QSize(480, 320));
        QObject overlay;
        QVariantMap drawn;
        NotificationCenter::instance().observe(&overlay, NotificationNames::rectHasChanged,
                                               [&](const Notification& n) { drawn = n.payload; });
        // The two sides differ so that their exchange shows in the payload. The notification has
        // to be delivered within this call, as drawn is read right after it with no event loop
        // between.
        CropEditor::affLineCrop({8, 16, 72, 70});
        QCOMPARE(drawn.value("left").toString(), QStringLiteral("16")); // the right margin
        QCOMPARE(drawn.value("right").toString(), QStringLiteral("8"));
        QCOMPARE(drawn.value("bottom").toString(), QStringLiteral("70"));

        const QVariantMap record{
            {"path", TEVANOR_SAMPLE_DVD "/VIDEO_TS"}, {"type", "VIDEO_TS"}, {"angleSelected", "1"}};
        CropEditor editor;
        // An absent result becomes default margins, so the comparison fails instead of reading an
        // empty optional.
        QCOMPARE(editor.determineCrop(record, 30).value_or(CropDetection::Margins{}),
                 (CropDetection::Margins{8, 8, 72, 72}));
        const QString frame = editor.forwardInFilm(record, 50);
        QVERIFY(QFile::exists(frame));
        // Stopped at once: nothing is shown, the caller brings the stored picture back.
        QTimer::singleShot(0, &editor, &CropEditor::cancelActionInProgress);
        // The zero timer needs event processing to fire, and nothing does any before this call, so
        // the cancel can only land while the frame is being made.
        QVERIFY(editor.forwardInFilm(record, 80).isEmpty());
        QVERIFY(!editor.busy());
    }

    void vobFile()
    {
        TestHome home;
        const QString vob = home.filePath("title.vob");
        // Only the VOB is copied, without the IFO that describes its title on the disc.
        QVERIFY(QFile::copy(TEVANOR_SAMPLE_DVD "/VIDEO_TS/VTS_02_1.VOB", vob));
        TevanorControl control;
        QSignalSpy finished(&control, &TevanorControl::analysisFinished);
        QSignalSpy failed(&control, &TevanorControl::analysisFailed);
        QCOMPARE(control.analyseFile(vob), TevanorControl::Acceptance::Started);
        QVERIFY(waitForEnd(control, finished, failed));
        const QVariantMap record = control.sourceRecord();
        QCOMPARE(record.value("type").toString(), QStringLiteral("Fichier vob"));
        QCOMPARE(record.value("duree").toString(), QStringLiteral("00:00:20"));
        // The track has just a number here, where the disc's tracks came with a language and a
        // format, and the title menu holds only its placeholder.
        QCOMPARE(record.value("audio").toStringList(), QStringList{"1"});
        QCOMPARE(control.titleMenu(), QStringList{"--"});
        // Hours, minutes and seconds, replacing the measured 20 s in the record.
        control.setDuree(1, 2, 5);
        QCOMPARE(control.sourceRecord().value("duree").toString(), QStringLiteral("01:02:05"));
        control.setDestination(home.filePath("My film.avi"));
        // The extension is dropped, and the setting keeps the same shortened path.
        QCOMPARE(control.destination(), home.filePath("My film"));
        QCOMPARE(Settings::string(SettingsKeys::destinationEncodage), home.filePath("My film"));
        // A VOB holding two titles (120 s and 12 s): each starts its clock again, and the header
        // tells only of one.
        const QString twoTitles = home.filePath("two titles.vob");
        QVERIFY(QFile::copy(TEVANOR_SAMPLE_DVD "/VIDEO_TS/VTS_01_1.VOB", twoTitles));
        finished.clear();
        QCOMPARE(control.analyseFile(twoTitles), TevanorControl::Acceptance::Started);
        QVERIFY(waitForEnd(control, finished, failed));
        // 120 + 12 = 132 s; following one title's clock alone would give 00:02:00 or 00:00:12.
        QCOMPARE(control.sourceRecord().value("duree").toString(), QStringLiteral("00:02:12"));
    }

    void refusedSources()
    {
        TestHome home;
        TevanorControl control;
        QSignalSpy alerts(&control, &TevanorControl::alertRequested);
        QVERIFY(QDir().mkpath(home.filePath("empty/VIDEO_TS")));
        QCOMPARE(control.analyseFile(home.filePath("empty/VIDEO_TS")),
                 TevanorControl::Acceptance::MissingIfo);
        QCOMPARE(alerts.last().first().toString(), QStringLiteral("TevanorControl58"));
        // Naming the parent folder leads to the same VIDEO_TS and has to give the same answer.
        QCOMPARE(control.analyseFile(home.filePath("empty")),
                 TevanorControl::Acceptance::MissingIfo);
        QFile mixed(home.filePath("film.Vob"));
        QVERIFY(mixed.open(QIODevice::WriteOnly));
        mixed.close();
        QCOMPARE(control.analyseFile(home.filePath("film.Vob")),
                 TevanorControl::Acceptance::Refused);
        // The home has no VIDEO_TS directly inside, only one a level deeper under "empty", and the
        // search does not go down that far: the answer is Refused, not MissingIfo.
        QCOMPARE(control.analyseFile(home.path()), TevanorControl::Acceptance::Refused);

        // A copy of the disc whose title VOB says its packets are scrambled.
        const QString copy = home.filePath("crypt/VIDEO_TS");
        QVERIFY(QDir().mkpath(copy));
        // With the IFO files in place the disc gets past the MissingIfo answer, so the VOB's
        // content decides.
        for (const QString& name :
             QDir(TEVANOR_SAMPLE_DVD "/VIDEO_TS").entryList({"*.IFO", "*.BUP"}))
            QVERIFY(QFile::copy(TEVANOR_SAMPLE_DVD "/VIDEO_TS/" + name, copy + "/" + name));
        QFile vob(TEVANOR_SAMPLE_DVD "/VIDEO_TS/VTS_02_1.VOB");
        QVERIFY(vob.open(QIODevice::ReadOnly));
        // The first 64 sectors of 2048 bytes, 131072 bytes in all, stand for the whole VOB.
        QByteArray packs = vob.read(64 * 2048);
        // The start code of a video packet. Its length is given because the zero bytes would
        // otherwise end the string at once.
        const qsizetype pes = packs.indexOf(QByteArray("\x00\x00\x01\xE0", 4));
        // Four bytes of start code and two of length come before the flags byte, whose bits 4 and
        // 5 tell of scrambling. Setting both turns 0x81 into 0xB1; the payload itself stays as it
        // was.
        packs[pes + 6] = char(packs[pes + 6] | 0x30);
        // Taken from the second title set but written as the first one's VOB.
        QFile scrambled(copy + "/VTS_01_1.VOB");
        QVERIFY(scrambled.open(QIODevice::WriteOnly));
        scrambled.write(packs);
        // Closed before the analysis so that the bytes have left the write buffer.
        scrambled.close();
        QCOMPARE(control.analyseFile(copy), TevanorControl::Acceptance::Encrypted);
        QCOMPARE(alerts.last().first().toString(), QStringLiteral("TevanorControl81"));
        QVERIFY(!control.analyseInProgress());
    }

    void cancelDuringTheSecondStage()
    {
        TestHome home;
        TevanorControl control;
        QSignalSpy finished(&control, &TevanorControl::analysisFinished);
        // A duration in the record while the analysis still runs marks the point between the
        // stages. The cancel comes from inside the control's own signal, so cancelAnalyseNow has
        // to work while analysisChanged is being emitted.
        connect(&control, &TevanorControl::analysisChanged, &control, [&] {
            if (control.analyseInProgress() && control.sourceRecord().contains("duree"))
                control.cancelAnalyseNow();
        });
        QCOMPARE(control.analyseFile(TEVANOR_SAMPLE_DVD), TevanorControl::Acceptance::Started);
        // Waits for the control to be idle, since a cancelled analysis sends no finished signal to
        // wait for.
        QTRY_VERIFY_WITH_TIMEOUT(!control.analyseInProgress(), 60000);
        // Leaves time for a late finished signal to arrive before the count is taken.
        QTest::qWait(500);
        QCOMPARE(finished.count(), 0);
        // A cancel takes back what the first stage had already stored: the record, the picture and
        // the title menu.
        QVERIFY(control.sourceRecord().isEmpty());
        QVERIFY(!QFile::exists(control.screenPath()));
        QCOMPARE(control.titleMenu(), QStringList{"--"});
    }
};

// Needs no display, yet provides the event loop that the signals, timers and waits above depend
// on.
QTEST_GUILESS_MAIN(TestAnalysisIntegration)
#include "tst_AnalysisIntegration.moc"
