/*
 * Tests the crop editor, its border detection and its preview without a real player or encoder.
 * Films are built from captured ffmpeg and avifix text, and the player is a fake that prints a
 * given report and records its arguments. Margins and detection are read back from the crop
 * object; the preview's command is compared with the mencoder arguments built from a task queued
 * with the same choices. Margin lists run left, right, top, bottom.
 */
#include "FakePrograms.h"
#include "MediaStub.h"
#include "TestHome.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/PropertyList.h"
#include "foundation/RecordFields.h"
#include "foundation/TaskStore.h"
#include "tools/ReencodeCrop.h"
#include "tools/TheToolsControl.h"
#include "workers/ReencProcess.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

QString captured(const char* name)
{
    QFile file(QStringLiteral(TEVANOR_TEST_DATA "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The two-track XviD film of the captured outputs: 640 x 352, 4 s, an MP3 and an AC3 track.
Workshop::File twoTrackFilm(const QString& path = QStringLiteral("/films/Two tracks.avi"))
{
    return Workshop::describe(path, captured("ffmpeg-i-two-tracks-avi.txt"),
                              captured("avifix-i-two-tracks-avi.txt"));
}

// The arguments the fake player was last started with.
QStringList lastArguments(const QString& file)
{
    QFile recorded(file);
    if (!recorded.open(QIODevice::ReadOnly))
        return {};
    // The record holds the arguments and then the environment, separated by zero characters. The
    // first entry beginning with LD_LIBRARY_PATH= ends the arguments; where there is none,
    // indexOf() gives -1 and mid() keeps the whole list.
    QStringList arguments = QString::fromUtf8(recorded.readAll()).split(QChar(0));
    return arguments.mid(0, arguments.indexOf(QRegularExpression("^LD_LIBRARY_PATH=")));
}

// An absent option gives an empty string, which is why the data rows write "" for an option that
// must not be given.
QString valueAfter(const QStringList& arguments, const QString& option)
{
    const qsizetype at = arguments.indexOf(option);
    return at >= 0 ? arguments.value(at + 1) : QString();
}

} // namespace

// Test columns travel in a QVariant, so the type is declared to Qt here, outside any namespace as
// the macro requires.
Q_DECLARE_METATYPE(TheToolsControl::Reencode)

// The crop editor of the re-encoding and its preview: the margins it accepts, where it reads
// the film, and the player's command that must show what the encoding will make.
class TestReencodeCrop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Localizer::instance().setLanguage("en"); }

    void margins_data()
    {
        QTest::addColumn<QList<int>>("typed"); // left, right, top, bottom
        QTest::addColumn<QList<int>>("kept");
        // What setMargins() returns; where it is false, the margins set before must still be
        // there.
        QTest::addColumn<bool>("taken");
        // Odd values go up to the next even one: 7 to 8, 71 to 72, 3 to 4.
        QTest::newRow("odd raised") << QList<int>{7, 0, 71, 3} << QList<int>{8, 0, 72, 4} << true;
        QTest::newRow("negative is none")
            << QList<int>{-3, 2, 0, 0} << QList<int>{0, 2, 0, 0} << true;
        QTest::newRow("no picture across")
            << QList<int>{320, 320, 0, 0} << QList<int>{2, 2, 2, 2} << false;
        // The check comes after the rounding: 175 + 175 would leave 2 of the 352 lines, but 176 +
        // 176 leaves none.
        QTest::newRow("raised to no picture")
            << QList<int>{0, 0, 175, 175} << QList<int>{2, 2, 2, 2} << false;
        QTest::newRow("a line left")
            << QList<int>{318, 320, 0, 0} << QList<int>{318, 320, 0, 0} << true;
    }
    void margins()
    {
        QFETCH(QList<int>, typed);
        QFETCH(QList<int>, kept);
        QFETCH(bool, taken);
        ReencodeCrop crop(twoTrackFilm());
        // Starting from 2 on each side tells a refusal, which keeps these values, from a reset to
        // zero.
        QVERIFY(crop.setMargins({2, 2, 2, 2}));
        QCOMPARE(crop.setMargins({typed[0], typed[1], typed[2], typed[3]}), taken);
        QCOMPARE(crop.margins(), (ReencodeCrop::Margins{kept[0], kept[1], kept[2], kept[3]}));
    }

    void placesAndSizes()
    {
        // The detection at the slider's start reads a thirtieth into the film.
        QCOMPARE(ReencodeCrop::detectionSecond(600, 0), 20);
        QCOMPARE(ReencodeCrop::detectionSecond(600, 300), 300);
        QCOMPARE(ReencodeCrop::detectionSecond(600, 900), 599);
        QCOMPARE(ReencodeCrop::detectionSecond(-1, 10), 0); // length unknown: from the start
        QCOMPARE(ReencodeCrop::shownSize(QSize(320, 240)), QSize(320, 240));
        QCOMPARE(ReencodeCrop::shownSize(QSize(720, 576)), QSize(720, 576));
        // Larger pictures shrink in proportion to fit 960 by 720. Here the width decides and both
        // sides are halved; in the next line the height does, 1080 × 720 ÷ 1920 = 405. The smaller
        // pictures above are not enlarged.
        QCOMPARE(ReencodeCrop::shownSize(QSize(1920, 1080)), QSize(960, 540));
        QCOMPARE(ReencodeCrop::shownSize(QSize(1080, 1920)), QSize(405, 720));

        Workshop::File pal = twoTrackFilm();
        pal.picture = QSize(720, 576);
        ReencodeCrop crop(pal);
        QVERIFY(crop.setMargins({8, 8, 72, 72}));
        // 640 − 640 × 16 ÷ 720 = 625.8 and 480 − 480 × 144 ÷ 576 = 360, to multiples of 16.
        QCOMPARE(crop.adaptedSize(QSize(640, 480)), QSize(624, 352));
    }

    // The detection reads at the slider's second (given to -ss, never as a byte position);
    // where the player reports nothing, or borders that leave no picture, it tries once more
    // from the start, and without a report there is no crop.
    void detectionPlacesAndItsRetry_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<int>("slider");
        QTest::addColumn<QString>("lastFrom"); // -ss of the last run, "" for the start
        QTest::addColumn<QList<int>>("found");
        // On the 640 x 352 film this area leaves 640 − 624 − 8 = 8 at the right and 352 − 320 − 16
        // = 16 at the bottom.
        const QByteArray bars =
            "[CROP] Crop area: X: 8..631  Y: 16..335  (-vf crop=624:320:8:16).\n";
        QTest::newRow("at the slider") << bars << 3 << "3" << QList<int>{8, 8, 16, 16};
        // A thirtieth of 4 s is 0 in whole seconds, so the run starts without -ss.
        QTest::newRow("slider at the start") << bars << 0 << "" << QList<int>{8, 8, 16, 16};
        QTest::newRow("past the end") << bars << 600 << "3" << QList<int>{8, 8, 16, 16};
        // The first try is at second 2; a last run without -ss shows that the second try took
        // place.
        QTest::newRow("no report: from the start, none")
            << QByteArray("A: 1.0 V: 1.0\n") << 2 << "" << QList<int>{0, 0, 0, 0};
        QTest::newRow("no picture left: refused twice")
            << QByteArray("(-vop crop=0:0:712:72)") << 2 << "" << QList<int>{0, 0, 0, 0};
    }
    void detectionPlacesAndItsRetry()
    {
        QFETCH(QByteArray, report);
        QFETCH(int, slider);
        QFETCH(QString, lastFrom);
        QFETCH(QList<int>, found);
        TestHome home;
        FakePrograms fakes;
        fakes.set("TEXT", report, "amplayer");
        fakes.set("ARGS_FILE", home.filePath("args").toUtf8(), "amplayer");
        ReencodeCrop crop(twoTrackFilm(home.filePath("film.avi"))); // 4 s
        // Margins of an earlier crop, which a detection that finds nothing must replace by zeros.
        QVERIFY(crop.setMargins({2, 2, 2, 2}));
        const auto margins = crop.detect(slider);
        // Finding no borders still gives a value, four zeros, and not an empty optional.
        QVERIFY(margins);
        QCOMPARE(*margins, (ReencodeCrop::Margins{found[0], found[1], found[2], found[3]}));
        QCOMPARE(crop.margins(), *margins);
        const QStringList arguments = lastArguments(home.filePath("args"));
        QCOMPARE(arguments.value(0), home.filePath("film.avi"));
        QCOMPARE(valueAfter(arguments, "-ss"), lastFrom);
        QVERIFY(!arguments.contains("-sb"));
        QCOMPARE(valueAfter(arguments, "-vf"), "cropdetect");
    }

    void preview_data()
    {
        QTest::addColumn<TheToolsControl::Reencode>("choice");
        QTest::addColumn<QString>("filters");
        QTest::addColumn<QString>("height"); // of the player's window
        // -aid's value, "none", or "" when not given: the AVI is read through libavformat, which
        // numbers its sound tracks from 0
        QTest::addColumn<QString>("sound");
        // One object is changed from row to row, so a row inherits the choices before it until r =
        // {} clears them.
        TheToolsControl::Reencode r;
        r.size = QSize(640, 352);
        QTest::newRow("as it is") << r << "crop=640:352:0:0,scale=640:352"
                                  << "352"
                                  << "0";
        r.size = QSize(640, 480);
        r.band = 40;
        QTest::newRow("bands") << r << "crop=640:352:0:0,scale=640:480,expand=0:-80:0:40"
                               << "560"
                               << "0";
        r.cropLeft = r.cropRight = 8;
        r.cropTop = r.cropBottom = 16;
        r.size = QSize(624, 320);
        r.track = 2;
        // The band of 40 is still set, yet no expand filter appears and the height stays 320.
        // Track 2 becomes -aid 1.
        QTest::newRow("the crop wins") << r << "crop=624:320:8:16,scale=624:320"
                                       << "320"
                                       << "1";
        r = {};
        r.size = QSize(512, 288);
        r.deinterlace = true;
        r.audio = 2;
        // Deinterlacing stands ahead of the crop in the chain, so it works on the uncropped
        // picture.
        QTest::newRow("deinterlaced, silent") << r << "pp=md,crop=640:352:0:0,scale=512:288"
                                              << "288"
                                              << "none";
    }
    // What the player shows is what mencoder will make: the same filters from the same choices.
    void preview()
    {
        QFETCH(TheToolsControl::Reencode, choice);
        QFETCH(QString, filters);
        QFETCH(QString, height);
        QFETCH(QString, sound);
        TestHome home;
        QVERIFY(TaskStore::createFolders());
        const QString path = mediaStub(home.filePath("Two tracks.avi"));
        const Workshop::File file = twoTrackFilm(path);

        const QStringList shown = TheToolsControl::reencodePreviewArguments(file, choice);
        QCOMPARE(shown.first(), path);
        QCOMPARE(valueAfter(shown, "-vf"), filters);
        QCOMPARE(valueAfter(shown, "-x"), QString::number(choice.size.width()));
        QCOMPARE(valueAfter(shown, "-y"), height);
        QCOMPARE(shown.contains("-nosound") ? QStringLiteral("none") : valueAfter(shown, "-aid"),
                 sound);

        TheToolsControl tools;
        tools.setRemembersChoices(false);
        tools.setWorkshopFolder(home.path());
        choice.bitrate = 800;
        const TheToolsControl::Result queued = tools.createReencodeTask(file, choice);
        QVERIFY2(queued.created, qPrintable(queued.reason));
        // The encoder's side starts from the stored record, not from choice, so a value lost or
        // changed on its way into the file shows up as a difference.
        RecordFields fields(
            PropertyList::readDictionary(TaskStore::taskFilePath(queued.uid, "encodage.plist")),
            "encodage.plist");
        ReencProcess::Machine machine;
        machine.sourceDescription = file.ffmpegOutput;
        const QStringList made = ReencProcess::mencoderArguments(fields, machine, "/out.avi");
        QCOMPARE(valueAfter(made, "-vf"), filters);
        QCOMPARE(valueAfter(made, "-aid"), sound == "none" ? QString() : sound);
        // Both read the film the same way.
        QCOMPARE(valueAfter(made, "-demuxer"), "lavf");
        QCOMPARE(valueAfter(shown, "-demuxer"), "lavf");
    }

    void previewOfSubtitlesAndRefusals()
    {
        ReencodeCrop crop(twoTrackFilm());
        TheToolsControl::Reencode r;
        r.size = QSize(640, 352);
        r.srt = "/films/-f30.srt";
        r.subPos = 90;
        r.subEnc = "ISO-8859-1";
        QVariantMap posted;
        QObject observer;
        NotificationCenter::instance().observe(
            &observer, NotificationNames::previewReenc,
            [&posted](const Notification& n) { posted = n.payload; });
        // The notification has arrived by the time preview() returns, so posted can be read at
        // once.
        QVERIFY(crop.preview(r));
        const QStringList shown = posted.value("commande").toStringList();
        QCOMPARE(valueAfter(shown, "-sub"), "/films/-f30.srt");
        QCOMPARE(valueAfter(shown, "-subpos"), "90");
        QCOMPARE(valueAfter(shown, "-subcp"), "ISO-8859-1");
        QCOMPARE(posted.value("verMplayer").toString(), "amplayer");

        // The sheet's own margins are the ones shown; margins that leave no picture show none.
        QVERIFY(crop.setMargins({8, 8, 16, 16}));
        // r has no crop of its own here: the 8 and 16 come from setMargins(). The size stays as
        // chosen, 640 x 352, and is not adapted to the crop.
        QVERIFY(crop.preview(r));
        QCOMPARE(valueAfter(posted.value("commande").toStringList(), "-vf"),
                 "crop=624:320:8:16,scale=640:352");
        r.size = QSize(8, 8);
        // Emptied so that the payload of the preview above cannot pass for a new one.
        posted.clear();
        QVERIFY(!crop.preview(r));
        QVERIFY(posted.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestReencodeCrop)
#include "tst_ReencodeCrop.moc"
