/*
 * Checks the calculations behind the encode settings and the reading of crop reports, calling
 * EncodeRules and CropDetection directly with settings and sources built on the spot. The helper
 * pal() supplies a two-hour PAL disc whose length, size and chapters give the worked numbers
 * below. Tables come in pairs: a function ending in _data adds rows, and the function of the same
 * name fetches them and runs once per row. The tests share no state of their own except the
 * Localizer language, which is set again before each run because some assertions look for English
 * text.
 */
#include "analysis/CropDetection.h"
#include "analysis/EncodeRules.h"
#include "foundation/Localizer.h"

#include <QDir>
#include <QTest>

namespace {

// Four chapters start 1800 seconds apart in a source of 7200 seconds. The list holds starts only,
// so the end of the last chapter has to come from "duree".
SourceDescription pal(const QString& duree = "02:00:00")
{
    SourceDescription source;
    source.record = {{"path", "/dvd/VIDEO_TS"},
                     {"type", "VIDEO_TS"},
                     {"duree", duree},
                     {"dimensions", "720x576 (PAL)"},
                     {"framerate", "25.00 fps"}};
    source.chapterTimes = {"00:00:00", "00:30:00", "01:00:00", "01:30:00"};
    source.chapterCount = 4;
    source.audioMenu = {"1-French (ac3)", "2-English (ac3)"};
    return source;
}

} // namespace

// The calculations and rules of the encode settings.
class TestEncodeRules : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before each test function and again before each data row.
    void init() { Localizer::instance().setLanguage("en"); }

    // The rates follow from 8290 x 700 / 7200 = 805.97, less the sound, with the fraction dropped:
    // 805 without sound, 677 after one track at 128, 549 after two. The audio choice travels as an
    // int and is cast back to the enum in the test.
    void bitrateFromTheTargetSize_data()
    {
        QTest::addColumn<int>("audio");
        QTest::addColumn<bool>("second");
        QTest::addColumn<int>("bitrate");
        QTest::newRow("MP3 128") << int(EncodeSettings::Audio::Encode) << false << 677;
        QTest::newRow("with a second track") << int(EncodeSettings::Audio::Encode) << true << 549;
        QTest::newRow("no audio") << int(EncodeSettings::Audio::None) << false << 805;
    }
    void bitrateFromTheTargetSize()
    {
        QFETCH(int, audio);
        QFETCH(bool, second);
        QFETCH(int, bitrate);
        EncodeSettings s;
        s.audio = EncodeSettings::Audio(audio);
        s.secondTrack = second;
        s.sizeMaxiFile = 700;
        QCOMPARE(EncodeRules::videoBitrate(s.sizeMaxiFile, EncodeRules::lengthToEncode(s, pal()),
                                           EncodeRules::audioAllowance(s)),
                 bitrate);
        // With the limit at 799, the rows of 677 and 549 must be reported as low and the row of
        // 805 must not.
        QCOMPARE(EncodeRules::lowBitrate(bitrate), bitrate <= 799);
        // A size of 1 spread over 7200 seconds gives about 1 before the sound, so subtracting 128
        // would turn the rate negative.
        QCOMPARE(EncodeRules::videoBitrate(1, 7200, 128), 0); // never below 0
    }

    // A copied track counts at the bitrate the analysis read from the disc; where it read none,
    // at the chosen one.
    void copiedTrackCountsAtItsOwnBitrate()
    {
        // The number opening a track title selects its entry in "audioKbps", counted from 1:
        // "2-English" reads 448, and "1-French" as second track adds 192, which makes 640.
        EncodeSettings s;
        s.audio = EncodeSettings::Audio::Copy;
        s.audioTrack = "2-English (ac3)";
        SourceDescription source;
        source.record.insert("audioKbps", QStringList{"192", "448"});
        QCOMPARE(EncodeRules::audioAllowance(s, source), 448);
        s.secondTrack = true;
        s.secondTrackTitle = "1-French (ac3)";
        QCOMPARE(EncodeRules::audioAllowance(s, source), 640);
        // Track 3 has no entry in a list of two, so it alone falls back to the chosen rate while
        // the first track keeps its 448.
        s.secondTrackTitle = "3-German (ac3)";
        QCOMPARE(EncodeRules::audioAllowance(s, source), 448 + s.abitrate);
        QCOMPARE(EncodeRules::audioAllowance(s, {}), 2 * s.abitrate);
        // Once the sound is encoded, the rates read from the disc no longer matter, even though
        // the source still carries them.
        s.audio = EncodeSettings::Audio::Encode;
        QCOMPARE(EncodeRules::audioAllowance(s, source), 2 * s.abitrate);
    }

    // Heights are the width divided by the aspect, taken down to a multiple of 16: 720 x 9 / 16 =
    // 405 gives 400, 720 x 3 / 4 = 540 gives 528, and 640 / 2.35 = 272.3 gives 272.
    void heightsByAspect_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("ratio");
        QTest::addColumn<int>("height");
        QTest::newRow("720 at 16/9") << 720 << 1 << 400;
        QTest::newRow("720 at 4/3") << 720 << 0 << 528;
        QTest::newRow("720 at 2.35") << 720 << 2 << 304;
        QTest::newRow("640 at 4/3") << 640 << 0 << 480;
        QTest::newRow("640 at 16/9") << 640 << 1 << 352;
        QTest::newRow("640 at 2.35") << 640 << 2 << 272;
        // Ratio 3 returns the height passed in, so 333 survives although it is no multiple of 16.
        QTest::newRow("free keeps it") << 640 << 3 << 333;
    }
    void heightsByAspect()
    {
        QFETCH(int, width);
        QFETCH(int, ratio);
        QFETCH(int, height);
        QCOMPARE(EncodeRules::heightForAspect(width, ratio, 333), height);
    }

    // Mode 0 goes by bitrate steps, mode 1 also by the frame rate, and the height then follows the
    // aspect as in heightsByAspect: a width of 592 at 16/9 gives 333, taken down to 320. The last
    // three rows pin the limits of mode 1, widths of 320 and 720, for bitrates far outside the
    // useful range.
    void automaticSizes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("bitrate");
        QTest::addColumn<double>("fps");
        QTest::addColumn<int>("ratio");
        QTest::addColumn<QSize>("size");
        QTest::newRow("steps 800") << 0 << 800 << 25.0 << 1 << QSize(576, 320);
        QTest::newRow("steps 1000") << 0 << 1000 << 25.0 << 1 << QSize(720, 400);
        QTest::newRow("steps 799 at 4/3") << 0 << 799 << 25.0 << 0 << QSize(512, 384);
        QTest::newRow("bits per pixel 1000 at 25") << 1 << 1000 << 25.0 << 1 << QSize(592, 320);
        QTest::newRow("floor at 16/9") << 1 << 100 << 25.0 << 1 << QSize(320, 176);
        QTest::newRow("floor at 4/3") << 1 << 100 << 25.0 << 0 << QSize(320, 240);
        QTest::newRow("ceiling") << 1 << 20000 << 25.0 << 1 << QSize(720, 400);
    }
    void automaticSizes()
    {
        QFETCH(int, mode);
        QFETCH(int, bitrate);
        QFETCH(double, fps);
        QFETCH(int, ratio);
        QFETCH(QSize, size);
        // An absent result becomes the invalid QSize(), which equals none of the expected sizes,
        // so the row fails instead of reading an empty optional.
        QCOMPARE(EncodeRules::automaticSize(mode, bitrate, fps, ratio).value_or(QSize()), size);
    }

    // No size is a distinct answer from any real size: callers have to test the optional before
    // using it.
    void noAutomaticSize()
    {
        QVERIFY(!EncodeRules::automaticSize(2, 1000, 25, 1)); // manual
        QVERIFY(!EncodeRules::automaticSize(1, 1000, 0, 1));  // no frame rate yet
    }

    void cropAdaptation()
    {
        EncodeSettings s;
        // Margins of 8 on both sides leave 704 of 720 columns, so the width becomes 640 x 704 /
        // 720 = 625.8, then the multiple of 16 below. The height stays at 352 because top and
        // bottom are still 0.
        s.left = s.right = 8;
        QCOMPARE(EncodeRules::cropAdapted({640, 352}, s, {720, 576}),
                 QSize(624, 352)); // 625.8 -> 624
        // 144 rows go, leaving 432 of 576: 352 x 432 / 576 = 264, taken down to 256. The filter
        // string below gives the remaining width and height first, then the left and top offsets.
        s.top = s.bottom = 72;
        QCOMPARE(EncodeRules::cropAdapted({640, 352}, s, {720, 576}).height(), 256);
        QCOMPARE(EncodeRules::cropFilter(s, {720, 576}), QStringLiteral("crop=704:432:8:72"));
        QCOMPARE(EncodeRules::sourceSize("720x480 (NTSC)"), QSize(720, 480));
        QCOMPARE(EncodeRules::sourceSize("352x288"), QSize(352, 288));
        // An odd margin is rounded up, so the crop never shows a column or row the user wanted
        // removed.
        QCOMPARE(EncodeRules::evenMargin(7), 8);
        QCOMPARE(EncodeRules::evenMargin(0), 0);
    }

    void lengths()
    {
        EncodeSettings s;
        s.what = EncodeSettings::What::Chapters;
        s.firstChapter = 2;
        s.lastChapter = 4; // the last chapter: up to the end of the source
        // Chapter 2 starts at 1800 seconds and the range runs on to 7200, which leaves 5400. With
        // chapter 2 as both ends, the range stops where chapter 3 starts, 3600 - 1800 = 1800.
        QCOMPARE(EncodeRules::lengthToEncode(s, pal()), qint64(7200 - 1800));
        s.lastChapter = 2;
        QCOMPARE(EncodeRules::lengthToEncode(s, pal()), qint64(1800));
        // A time is valid strictly between 0 and the duration; both ends are refused.
        QVERIFY(!EncodeRules::validTime(7200, 7200)); // equal to the duration: refused
        QVERIFY(!EncodeRules::validTime(0, 7200));
        QVERIFY(EncodeRules::validTime(5400, 7200));
        // The middle is 3600 seconds, exactly the start "01:00:00", found at index 2 when counting
        // from 0.
        QCOMPARE(EncodeRules::nearestChapterToMiddle(pal().chapterTimes, 7200), 2);
    }

    void checksAccumulateInOrder()
    {
        // Each value breaks one rule, and the empty source and unset destination break the others,
        // so one call has to report all seven problems.
        EncodeSettings s;
        s.largeur = 641;
        s.hauteur = 351;
        s.left = 3;
        s.videoDeb = 9;
        SourceDescription empty;
        const QString text = EncodeRules::readyToEncode(s, empty);
        const QStringList expected{"No source is loaded.",         "The width must be even.",
                                   "The height must be even.",     "The crop margins must be even.",
                                   "The video bitrate is too low", "There is no audio track",
                                   "No destination is chosen"};
        // Starting from -1 lets the first message sit at position 0. A missing message also gives
        // -1, which is never greater than the previous position, so this one comparison catches
        // both absence and wrong order.
        qsizetype at = -1;
        for (const QString& message : expected) {
            const qsizetype found = text.indexOf(message);
            QVERIFY2(found > at, qPrintable(text));
            at = found;
        }
        // Resetting to defaults removes the earlier faults, so that the bitrate alone decides the
        // next two answers: 50000 is refused, and 900 gives an empty text, which means ready.
        s = EncodeSettings();
        s.destination = QDir::tempPath() + "/Film";
        s.videoDeb = 50000;
        QVERIFY(EncodeRules::readyToEncode(s, pal()).contains("too high"));
        s.videoDeb = 900;
        QVERIFY(EncodeRules::readyToEncode(s, pal()).isEmpty());
        // A folder that is not there is said before any task is made.
        s.destination = QDir::tempPath() + "/no such folder here/Film";
        // Only the folder part of the destination has to exist; "Film" itself was accepted above
        // in the temporary folder.
        QVERIFY(EncodeRules::readyToEncode(s, pal()).contains("does not exist"));
        s.destination = QDir::tempPath() + "/Film";
        QVERIFY(EncodeRules::readyToExtractSub(s, pal()).contains("extract"));
    }

    // The save dialog proposes the source's own name.
    void proposedFilmNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        // A path ending in VIDEO_TS takes the name of the folder above it, whatever the case of
        // the letters and with or without a closing slash.
        QTest::newRow("disc folder") << "/discs/MY_FILM/VIDEO_TS"
                                     << "VIDEO_TS"
                                     << "MY_FILM";
        QTest::newRow("lower case, slash") << "/discs/My Film/video_ts/"
                                           << "VIDEO_TS"
                                           << "My Film";
        // Here the type is still VIDEO_TS but the path stops at the parent, so the last folder is
        // already the name and going up once more would give "discs".
        QTest::newRow("folder holding it") << "/discs/MY_FILM"
                                           << "VIDEO_TS"
                                           << "MY_FILM";
        // A file gives its own name without the extension.
        QTest::newRow("VOB file") << "/films/VTS_01_1.VOB"
                                  << "Fichier vob"
                                  << "VTS_01_1";
        QTest::newRow("no source") << ""
                                   << ""
                                   << "";
    }
    void proposedFilmNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, type);
        QFETCH(QString, name);
        SourceDescription source;
        source.record = {{"path", path}, {"type", type}};
        QCOMPARE(EncodeRules::proposedFilmName(source), name);
    }

    void secondTrackMenu()
    {
        // The track already chosen is left out, and the others keep their order and their numbers.
        // The numbers must not be renewed, since audioAllowance finds a track's rate by them.
        QCOMPARE(EncodeRules::secondTrackMenu(
                     {"1-French (ac3)", "2-English (ac3)", "3-German (ac3)"}, "2-English (ac3)"),
                 (QStringList{"1-French (ac3)", "3-German (ac3)"}));
    }

    void cropReports_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        // The area line differs between players, as does the option name (-vf or -vop); the crop=
        // values are what both have in common.
        QTest::newRow("today's player")
            << "[CROP] Crop area: X: 8..711  Y: 72..503  (-vf crop=704:432:8:72)." << 8 << 72;
        QTest::newRow("older player")
            << "crop area: X: 8..711 Y: 8..567  (-vop crop=704:560:8:8)" << 8 << 8;
        // In this row and the next, -1 stands for no result. Each breaks a single limit, x at 702
        // or y at 402, while the other offset is acceptable.
        QTest::newRow("x 702 rejected") << "(-vf crop=16:432:702:72)." << -1 << -1;
        QTest::newRow("y 402 rejected") << "(-vf crop=704:16:8:402)." << -1 << -1;
        QTest::newRow("no report") << "Exiting... (End of file)" << -1 << -1;
        // The first line would give 8 and 8; the expected 72 can only come from the second.
        QTest::newRow("the last report counts")
            << "(-vf crop=704:560:8:8).\n(-vf crop=704:432:8:72)." << 8 << 72;
    }
    void cropReports()
    {
        QFETCH(QString, output);
        QFETCH(int, x);
        QFETCH(int, y);
        const auto margins = CropDetection::parseReport(output);
        QCOMPARE(margins.has_value(), x >= 0);
        // The offsets serve for both opposite sides: 8:72 yields 8 left and right, 72 top and
        // bottom.
        if (margins)
            QCOMPARE(*margins, (CropDetection::Margins{x, x, y, y}));
    }

    // A detection is kept only when it leaves a picture of the source.
    void cropReportsOfASmallSource()
    {
        // Margins of 170 and 150 on both sides would leave 352 - 340 = 12 columns and 288 - 300 =
        // -12 rows, so the small source refuses them. At 720x576 the same report leaves 380 by
        // 276.
        const QString report = "(-vf crop=16:16:170:150).";
        QVERIFY(!CropDetection::parseReport(report, QSize(352, 288)));
        QCOMPARE(*CropDetection::parseReport(report, QSize(720, 576)),
                 (CropDetection::Margins{170, 170, 150, 150}));
        // Twice 360 uses up the whole width of 720, so nothing would remain.
        QVERIFY(!CropDetection::parseReport("(-vf crop=0:0:360:8).", QSize(720, 576)));
    }

    // Places in the chosen title: a thirtieth of it at 0, else the slider's percentage, always
    // inside the title.
    void cropPlaces()
    {
        // 120 / 30 = 4 seconds at slider position 0, and 50 percent is 60. At 100 percent the
        // result is 119 rather than 120, one second before the end.
        QCOMPARE(CropDetection::detectionSeconds(120, 0), qint64(4));
        QCOMPARE(CropDetection::detectionSeconds(120, 50), qint64(60));
        QCOMPARE(CropDetection::detectionSeconds(120, 100), qint64(119));
        QCOMPARE(CropDetection::detectionSeconds(0, 50), qint64(0)); // unknown length
        QCOMPARE(CropDetection::browsingSeconds(7200, 25), qint64(1800));
        QCOMPARE(
            CropDetection::playerArguments(
                {{"path", "/d/VIDEO_TS"}, {"type", "VIDEO_TS"}, {"angleSelected", "3"}}, 60,
                {"-vo", "null"}),
            (QStringList{"dvd://3", "-dvd-device", "/d/VIDEO_TS", "-ss", "60", "-vo", "null"}));
        QCOMPARE(CropDetection::playerArguments({{"path", "/f.vob"}}, 0, {}),
                 QStringList{"/f.vob"});
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc include
// must follow because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestEncodeRules)
#include "tst_EncodeRules.moc"
