/*
 * Drives EncodeSettingsModel the way an interface would, one edit at a time, and checks that the
 * dependent settings follow or that a bad edit is refused. An edit goes in through a setter; the
 * result is read back from settings(), the enabled-state queries, refusal() and the signals
 * watched by QSignalSpy. Most tests load the source built by dvd() first, since bitrate, size and
 * ranges are worked out from it. Stored preferences and posted notifications also steer the model,
 * so tests that depend on them set them explicitly.
 */
#include "TestHome.h"
#include "analysis/EncodeSettingsModel.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// The argument cuts the audio menu to its first titles, so dvd(1) has a single track and dvd(3)
// all three. Its two hours, four chapters and 720x576 picture are the base of the numbers below.
SourceDescription dvd(int tracks = 2)
{
    SourceDescription source;
    source.record = {{"path", "/dvd/VIDEO_TS"},  {"type", "VIDEO_TS"},
                     {"duree", "02:00:00"},      {"dimensions", "720x576 (PAL)"},
                     {"framerate", "25.00 fps"}, {"ratio", "16:9"}};
    source.chapterTimes = {"00:00:00", "00:30:00", "01:00:00", "01:30:00"};
    source.chapterCount = 4;
    source.audioMenu =
        QStringList{"1-French (ac3)", "2-English (ac3)", "3-German (dts)"}.mid(0, tracks);
    source.subtitleMenu = {"0 - English"};
    return source;
}

} // namespace

// The rules that keep the settings consistent while they are edited.
class TestEncodeSettingsModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

private slots:
    void init()
    {
        Localizer::instance().setLanguage("en");
        // A new home is made before each test function and each data row; refusedEdits creates its
        // files there.
        m_home = std::make_unique<TestHome>();
    }

    void rememberedChoicesAndDefaults()
    {
        {
            // The inner block destroys the first model before the second is built, so codec 3 and
            // one pass can only reach "again" through what was stored, not through a shared
            // object.
            EncodeSettingsModel model;
            QCOMPARE(model.settings().videoCodec, 2);
            QCOMPARE(model.settings().qvPopup, 1);
            model.setVideoCodec(3);
            model.setPasses(1);
        }
        EncodeSettingsModel again;
        QCOMPARE(again.settings().videoCodec, 3);
        QCOMPARE(again.settings().passpopup, 1);
    }

    void bitrateAndSizeFollowTheEdits()
    {
        EncodeSettingsModel model;
        model.setSource(dvd());
        model.setTargetSize(700);
        // Setting the target size recomputes the bitrate, and the bitrate in turn the picture
        // size: 677 lies in the step that gives a width of 512.
        QCOMPARE(model.settings().videoDeb, 677); // 8290 x 700 / 7200 - 128
        QVERIFY(model.lowBitrateWarning());
        QCOMPARE(model.settings().largeur, 512); // bitrate steps
        model.setSecondTrack(true);
        QCOMPARE(model.settings().videoDeb, 549);
        // No sound means nothing is subtracted, so the rate rises to 805 even though the second
        // track is still switched on.
        model.setAudioProcess(EncodeSettings::Audio::None);
        QCOMPARE(model.settings().videoDeb, 805);
        // A bitrate typed by hand also moves the size, here to the step of 720. Changing the
        // aspect then keeps that width and recomputes only the height: 720 x 3 / 4 = 540, taken
        // down to 528.
        model.changeBitrate(1000);
        QCOMPARE(QSize(model.settings().largeur, model.settings().hauteur), QSize(720, 400));
        model.setAspect(0);
        QCOMPARE(model.settings().hauteur, 528);
    }

    void copiedSoundAlertsOnEveryRecalculation()
    {
        EncodeSettingsModel model;
        model.setSource(dvd());
        // The spy is attached after the source is loaded, so it counts just the two edits:
        // choosing copy and changing the size. The signal carries the target size, hence 650 in
        // the last one.
        QSignalSpy alert(&model, &EncodeSettingsModel::copyAudioAlertRequested);
        model.setAudioProcess(EncodeSettings::Audio::Copy);
        model.setTargetSize(650);
        QCOMPARE(alert.count(), 2);
        QCOMPARE(alert.last().first().toInt(), 650);
        QVERIFY(!model.audioSettingsEnabled());
    }

    void secondTrackNeedsTwoTracks()
    {
        EncodeSettingsModel model;
        model.setSource(dvd(1));
        QSignalSpy beep(&model, &EncodeSettingsModel::beepRequested);
        // With one track there is nothing to add, so the setting stays off and the model beeps
        // instead of failing silently.
        model.setSecondTrack(true);
        QVERIFY(!model.settings().secondTrack);
        QCOMPARE(beep.count(), 1);
        model.setSource(dvd(3));
        // The track is chosen by its index from 0, so 1 is "2-English", and that title drops out
        // of the menu for the second track.
        model.setAudioTrack(1);
        QCOMPARE(model.secondTrackMenu(), (QStringList{"1-French (ac3)", "3-German (dts)"}));
        QVERIFY(model.perChapterEnabled());
    }

    void subtitleRules()
    {
        EncodeSettingsModel model;
        QSignalSpy beep(&model, &EncodeSettingsModel::beepRequested);
        // Burning needs either a subtitle track or a source to work on; without a source the
        // choice springs back to None with one beep.
        model.setSubtitleProcess(EncodeSettings::Subtitles::Burn); // no source yet
        QCOMPARE(model.settings().subtitles, EncodeSettings::Subtitles::None);
        QCOMPARE(beep.count(), 1);
        model.setSource(dvd());
        model.setSubtitleProcess(EncodeSettings::Subtitles::Burn);
        QVERIFY(model.dvdSubtitleOptionsEnabled());
        QVERIFY(!model.settings().subtitlesFromSrt);
        // The origin of the subtitles is a switch with two positions, and either call reverses the
        // other while Burn stays chosen.
        model.fromSrtSub();
        QVERIFY(model.settings().subtitlesFromSrt);
        model.fromSourceSub();
        QVERIFY(!model.settings().subtitlesFromSrt);
        SourceDescription noSubs = dvd();
        // Without a subtitle track, extraction has nothing to read and is refused. Burning remains
        // possible, but the model itself turns the origin to SRT.
        noSubs.subtitleMenu = {"No subtitles"};
        model.setSource(noSubs);
        model.setSubtitleProcess(EncodeSettings::Subtitles::Extract); // no track: refused
        QCOMPARE(model.settings().subtitles, EncodeSettings::Subtitles::None);
        model.setSubtitleProcess(EncodeSettings::Subtitles::Burn); // only an SRT can be burnt
        QVERIFY(model.srtOptionsEnabled());
        QVERIFY(model.settings().subtitlesFromSrt);
    }

    void whatToEncode()
    {
        EncodeSettingsModel model;
        model.setSource(dvd());
        // A range whose first chapter comes after its last is refused. Chapters 2 to 4 run from
        // 1800 to 7200 seconds, shown as 01:30:00.
        QVERIFY(!model.valideChapter(3, 2));
        QVERIFY(model.valideChapter(2, 4));
        QCOMPARE(model.rangeLength(), QStringLiteral("01:30:00")); // to the end of the source
        QVERIFY(!model.valideTime(2, 0, 0));                       // the whole duration
        QVERIFY(!model.valideTime(0, 0, 0));
        // An accepted time also switches what is encoded from chapters to time, so no separate
        // call is needed to select it.
        QVERIFY(model.valideTime(1, 30, 0));
        QCOMPARE(model.settings().what, EncodeSettings::What::Time);
        model.chooseWhole();
        QCOMPARE(model.rangeLength(), QStringLiteral("02:00:00"));
    }

    void manualSizeAndCrop()
    {
        // The mode is stored before the model is built because the constructor takes it from
        // there. Value 2 is manual, the only mode that offers the fourth aspect, "Free".
        Settings::setInteger(SettingsKeys::dimAuto, 2);
        EncodeSettingsModel model;
        QCOMPARE(model.aspectMenu().size(), 4);
        model.setSource(dvd());
        model.setWidth(640);
        // A new width pulls the height along even in manual mode: 640 x 9 / 16 = 360, taken down
        // to 352.
        QCOMPARE(model.settings().hauteur, 352);
        model.setAdapt(true);
        // The margin is made even first, then the width is adapted: 640 x 704 / 720.
        model.validCrop(8, 7, 72, 72); // 7 becomes 8
        QCOMPARE(model.settings().right, 8);
        QCOMPARE(model.settings().largeur, 624); // 625.8 rounded down to 16
        // The adaptation switch clears itself, so that a later crop does not shrink a size that
        // was already reduced.
        QVERIFY(!model.settings().checkAdapt);   // adapted once in manual mode
        model.activeAuto();
        QCOMPARE(model.aspectMenu().size(), 3);
        QVERIFY(!model.widthEditable());
        model.activeMano();
        QCOMPARE(model.aspectMenu().last(), QStringLiteral("Free"));
        model.cancelCrop();
        QCOMPARE(model.settings().left, 0);
    }

    // The preferences' size mode reaches a model that is already there, as the window is open.
    void sizeModeChangedWhileOpen()
    {
        Settings::setInteger(SettingsKeys::dimAuto, 1);
        EncodeSettingsModel model;
        model.setSource(dvd());
        QVERIFY(!model.widthEditable());
        // The preference keeps its value of 1 here; the notification alone changes the mode. The
        // check follows with no event loop in between, so the model has to react while post()
        // runs.
        NotificationCenter::instance().post(NotificationNames::dimensionManuelle, {});
        QVERIFY(model.widthEditable());
        QCOMPARE(model.aspectMenu().size(), 4);
        NotificationCenter::instance().post(NotificationNames::dimensionAudo, {});
        QVERIFY(!model.widthEditable());
        QCOMPARE(model.aspectMenu().size(), 3);
    }

    // Values that end on a command line are checked as they are typed; a refusal says why and
    // leaves the setting as it was.
    void refusedEdits_data()
    {
        // An edit is a word naming the setter, then its value, separated by spaces; "said" is a
        // piece of the expected refusal.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("said");
        QTest::newRow("frame rate") << "fps 25;x"
                                    << "is not a frame rate";
        QTest::newRow("frame rate of 0") << "fps 0"
                                         << "is not a frame rate";
        QTest::newRow("FourCC of five") << "fourcc DX500"
                                        << "is not a FourCC";
        // 360 from each side takes all 720 columns.
        QTest::newRow("margins across the picture") << "crop 360 360"
                                                    << "no picture";
        QTest::newRow("destination in no folder") << "destination /no/such/Film"
                                                  << "does not exist";
        QTest::newRow("palette that is not one") << "palette PALETTE.txt"
                                                 << "is not an IFO file";
        QTest::newRow("subtitles that are not SRT") << "srt SUBS.txt"
                                                    << "is not an SRT";
        QTest::newRow("two halves of chapters") << "halves"
                                                << "whole title";
        // The time is passed as 7200 seconds with no hours or minutes, which equals the full two
        // hours.
        QTest::newRow("a time of the whole source") << "time 7200"
                                                    << "shorter than the source";
    }
    void refusedEdits()
    {
        QFETCH(QString, edit);
        QFETCH(QString, said);
        EncodeSettingsModel model;
        model.setRemembersChoices(false);
        model.setSource(dvd());
        QSignalSpy beep(&model, &EncodeSettingsModel::beepRequested);
        // This must be a copy, since it is compared with the settings after the edit.
        const EncodeSettings before = model.settings();
        const QString value = edit.section(' ', 1, 1);
        // For the palette and subtitle rows the file really exists, empty, so the refusal concerns
        // its kind and not a missing file.
        QFile file(m_home->filePath(value));
        file.open(QIODevice::WriteOnly);
        bool accepted = true;
        if (edit.startsWith("fps"))
            accepted = model.setFramerate(true, value);
        else if (edit.startsWith("fourcc"))
            accepted = model.setFourcc(true, value);
        else if (edit.startsWith("crop"))
            accepted = model.setCrop(value.toInt(), edit.section(' ', 2).toInt(), 0, 0);
        else if (edit.startsWith("destination"))
            accepted = model.setDestination(value);
        else if (edit.startsWith("palette"))
            accepted = model.setPalette(file.fileName());
        else if (edit.startsWith("srt"))
            accepted = model.setSrtFile(file.fileName());
        else if (edit == "halves") {
            // Choosing chapters 1 to 2 is itself valid and must not beep; it is the partial range
            // that makes the two halves impossible.
            model.valideChapter(1, 2);
            accepted = model.setTwoHalves(true);
        } else if (edit.startsWith("time"))
            accepted = model.valideTime(0, 0, value.toInt());
        QVERIFY(!accepted);
        QVERIFY2(model.refusal().contains(said), qPrintable(model.refusal()));
        // One refusal gives exactly one beep, and the settings checked below keep their earlier
        // values.
        QCOMPARE(beep.count(), 1);
        QCOMPARE(model.settings().checkFramerate, before.checkFramerate);
        QCOMPARE(model.settings().left, before.left);
        QVERIFY(!model.settings().optimizeForBipro);
        // The next edit that is accepted clears the reason.
        QVERIFY(model.setFramerate(true, "23.976"));
        QVERIFY(model.refusal().isEmpty());
    }

    // The two halves exist to run at once: offered only while the queue runs two tasks.
    void twoHalvesNeedTwoTasks()
    {
        EncodeSettingsModel model;
        model.setSource(dvd());
        QVERIFY(!model.twoHalvesOffered());
        QVERIFY(!model.setTwoHalves(true));
        // The stored value is one less than the number of tasks: 1 means two at once, 0 means one.
        // It is read at the time of the question, as the model already exists.
        Settings::setInteger(SettingsKeys::maxLaunchedTasks, 1); // the preference: two at once
        QVERIFY(model.twoHalvesOffered());
        // This call takes the real number of tasks and outranks the preference, which still allows
        // two.
        model.setSimultaneousTasks(1); // a run of the front end asking for one
        QVERIFY(!model.twoHalvesOffered());
        // The reverse case: the preference now says one task, yet the explicit two is enough for
        // the halves to be accepted.
        Settings::setInteger(SettingsKeys::maxLaunchedTasks, 0);
        model.setSimultaneousTasks(2);
        QVERIFY(model.setTwoHalves(true));
        QVERIFY(model.settings().optimizeForBipro);
    }
};

QTEST_GUILESS_MAIN(TestEncodeSettingsModel)
#include "tst_EncodeSettingsModel.moc"
