/*
 * Checks how Workshop turns the text printed by ffmpeg and avifix into the fields shown for a
 * video, and how it changes a FourCC. The reading tests hand that text straight to the static
 * describe() and pass the result to details(), so they need no real video. fourccChange() instead
 * drives a Workshop object whose two programs are fakes: inspect() has to finish before
 * changeFourcc(), and both report their end by signal.
 */
#include "FakePrograms.h"
#include "MediaStub.h"
#include "TestHome.h"
#include "TestWorkers.h"
#include "foundation/Localizer.h"
#include "tools/Workshop.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

QString captured(const QString& name)
{
    QFile file(QStringLiteral(TEVANOR_TEST_DATA "/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// The workshop's reading of a file, on output captured from today's ffmpeg and our avifix, and
// its runs of those programs (fakes here; the real ones in the integration test).
class TestWorkshop : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;

private slots:
    void initTestCase() { Localizer::instance().setLanguage("en"); }
    // Runs before each test function and each data row, so a file written by one row is not seen
    // by the next.
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void actionsByKind_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>(
            "enabled"); // fourcc audioOnly rebuild video audio reencode details
        // The capitals check that the extension is matched without regard to case. Each digit is
        // one action: 0010000 leaves QuickTime only the rebuild, and 0000111 leaves MPEG audio
        // extraction, reencoding and details.
        QTest::newRow("AVI") << "a.AVI" << int(Workshop::Avi) << "1111111";
        QTest::newRow("QuickTime") << "a.mov" << int(Workshop::QuickTime) << "0010000";
        QTest::newRow("MPEG") << "a.mpeg" << int(Workshop::Other) << "0000111";
    }
    void actionsByKind()
    {
        QFETCH(QString, path);
        QFETCH(int, kind);
        QFETCH(QString, enabled);
        QCOMPARE(Workshop::kindOf(path), kind);
        const Workshop::Actions a = Workshop::actionsFor(kind);
        // A true flag prints as 1 and a false one as 0, so one comparison covers the seven flags
        // and a failure shows which digit differs.
        const QString shown = QString("%1%2%3%4%5%6%7")
                                  .arg(a.fourcc)
                                  .arg(a.audioOnly)
                                  .arg(a.rebuild)
                                  .arg(a.extractVideo)
                                  .arg(a.extractAudio)
                                  .arg(a.reencode)
                                  .arg(a.details);
        QCOMPARE(shown, enabled);
        QVERIFY(Workshop::accepts(path));
        QVERIFY(!Workshop::accepts("a.mkv"));
    }

    // A variable-rate MP3 whose header holds no bytes per second: its bit rate is the one
    // ffmpeg measures, not "0 k/sec".
    void variableRateMp3()
    {
        const Workshop::File file =
            Workshop::describe("/films/vbr.avi", captured("ffmpeg-i-vbr-mp3-avi.txt"),
                               captured("avifix-i-vbr-mp3-avi.txt"));
        const Workshop::Details d = Workshop::details(file);
        QCOMPARE(d.tracks.size(), 1);
        QCOMPARE(d.tracks[0].codec, "MP3");
        QCOMPARE(d.tracks[0].bitrate, "32 k/sec");
        QCOMPARE(d.tracks[0].rateType, "VBR");
    }

    // Two sound tracks: the count and each track's fields come from the same lines, and the
    // extensible header of the six-channel track is named by ffmpeg.
    void aviWithTwoTracks()
    {
        const Workshop::File file =
            Workshop::describe("/films/two.avi", captured("ffmpeg-i-two-tracks-avi.txt"),
                               captured("avifix-i-two-tracks-avi.txt"));
        QCOMPARE(file.name, "two.avi");
        // Whole seconds only: 101 frames at 25 fps last 4.04 s, shown as 00:00:04.
        QCOMPARE(file.duree, "00:00:04");
        QCOMPARE(file.rate, "25.00 fps");
        QCOMPARE(file.dim, "640 x 352");
        QCOMPARE(file.fourcc, "XVID");
        QCOMPARE(file.sizeText, tr_key("TheToolsControl28")); // not on this disk
        const Workshop::Details d = Workshop::details(file);
        QCOMPARE(d.frameCount, "101 frames");
        QCOMPARE(d.videoCodec, "Xvid");
        QCOMPARE(d.videoBitrate, "1105 k/sec");
        QCOMPARE(d.tracks.size(), 2);
        QCOMPARE(d.tracks[0].codec, "MP3");
        QCOMPARE(d.tracks[0].channels, "Stereo");
        QCOMPARE(d.tracks[0].bitrate, "128 k/sec");
        QCOMPARE(d.tracks[1].codec, "AC3");
        QCOMPARE(d.tracks[1].channels, "6 channels");
        QCOMPARE(d.tracks[1].frequency, "44100 Hz");
        QCOMPARE(d.tracks[1].rateType, "VBR");

        // This ffmpeg text has no stream line at all, so the FourCC can only come from avifix's
        // text, and a file without sound gives an empty track list.
        const Workshop::File silent = Workshop::describe(
            "/films/s.avi", "  Duration: 00:00:02.00, start: 0.000000, bitrate: 9 kb/s\n",
            captured("avifix-i-no-audio-avi.txt"));
        QVERIFY(Workshop::details(silent).tracks.isEmpty());
        QCOMPARE(silent.fourcc, "FMP4");
    }

    void mpegFile()
    {
        // No avifix text is passed: size, rate and codecs come from ffmpeg alone, while the FourCC
        // becomes four dashes and the frame count a localized text.
        const Workshop::File file =
            Workshop::describe("/films/film.mpg", captured("ffmpeg-i-mpeg-ps.txt"), {});
        QCOMPARE(file.kind, int(Workshop::Other));
        QCOMPARE(file.dim, "720 x 576");
        QCOMPARE(file.rate, "25.00 fps");
        QCOMPARE(file.fourcc, "----");
        const Workshop::Details d = Workshop::details(file);
        QCOMPARE(d.videoCodec, "MPEG 2");
        QCOMPARE(d.tracks.size(), 1);
        QCOMPARE(d.tracks[0].codec, "MP2");
        QCOMPARE(d.tracks[0].channels, "Mono");
        QCOMPARE(d.tracks[0].bitrate, "224 k/sec");
        QCOMPARE(d.frameCount, tr_key("TheToolsControl9"));
    }

    void durationsAndSizes_data()
    {
        QTest::addColumn<QString>("ffmpeg");
        QTest::addColumn<QString>("duree");
        QTest::addColumn<QString>("dim");
        // 49:59:59 is still shown as a duration. One second more gives the TheToolsControl30 text,
        // the same that dim gets in the rows without a video line.
        QTest::newRow("49:59:59") << "  Duration: 49:59:59.00, start: 0\n"
                                  << "49:59:59" << tr_key("TheToolsControl30");
        QTest::newRow("50 hours") << "  Duration: 50:00:00.00, start: 0\n"
                                  << tr_key("TheToolsControl30") << tr_key("TheToolsControl30");
        // The larger side comes first: 480x640 is shown as 640 x 480.
        QTest::newRow("portrait") << "  Duration: 00:01:00.00, start: 0\n"
                                     "  Stream #0:0[0x1e0]: Video: mpeg1video, yuv420p, 480x640, "
                                     "25 fps\n"
                                  << "00:01:00"
                                  << "640 x 480";
    }
    void durationsAndSizes()
    {
        QFETCH(QString, ffmpeg);
        const Workshop::File file = Workshop::describe("/f.mpg", ffmpeg, {});
        QTEST(file.duree, "duree");
        QTEST(file.dim, "dim");
    }

    // Only four letters or digits ever reach avifix; a FourCC the file does not take is said.
    void fourccChange_data()
    {
        QTest::addColumn<QString>("code");
        // What the fake avifix reports after the change. Left empty, it marks the rows where the
        // code must be refused before avifix is run.
        QTest::addColumn<QByteArray>("readBack");
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("changed");
        QTest::newRow("taken") << "DX50" << QByteArray("DX50") << int(Workshop::Change::Started)
                               << true;
        QTest::newRow("not taken")
            << "DX50" << QByteArray("XVID") << int(Workshop::Change::Started) << false;
        // Four characters long, so a check of the length alone would let it pass; the semicolon
        // and the space are what refuse it.
        QTest::newRow("command") << "a;b " << QByteArray() << int(Workshop::Change::BadCode)
                                 << false;
        QTest::newRow("too long") << "XVIDX" << QByteArray() << int(Workshop::Change::BadCode)
                                  << false;
    }
    void fourccChange()
    {
        QFETCH(QString, code);
        QFETCH(QByteArray, readBack);
        QFETCH(bool, changed);
        FakePrograms fakes;
        const QString path = m_home->filePath("film.avi");
        mediaStub(path);
        fakes.set("TEXT", "  Duration: 00:00:04.04, start: 0.000000, bitrate: 1649 kb/s\n",
                  "ffmpeg");
        fakes.set("TEXT", "[avilib] V: 25.000 fps, codec=XVID, frames=101, width=640, height=352\n",
                  "avifix");
        Workshop workshop;
        QSignalSpy inspected(&workshop, &Workshop::inspectionFinished);
        workshop.inspect(path);
        // The inspection goes on after inspect() returns; the fields are to be read only after the
        // signal.
        QVERIFY(workshop.file().inspecting);
        QVERIFY(inspected.wait(5000));
        QCOMPARE(workshop.file().fourcc, "XVID");

        // Changed only after the first inspection has read XVID, so a different code shown later
        // must come from a new reading of the file.
        fakes.set("TEXT", "[avilib] V: 25.000 fps, codec=" + readBack + ", frames=101\n", "avifix");
        // Also set late: the inspection's own avifix run leaves no args file, so the file exists
        // only if the change ran avifix.
        fakes.set("ARGS_FILE", m_home->filePath("args").toUtf8(), "avifix");
        QSignalSpy done(&workshop, &Workshop::fourccChanged);
        QTEST(int(workshop.changeFourcc(code)), "change");
        // Nothing is expected here, so the event loop gets 100 ms in which a wrongly started run
        // would show itself.
        if (readBack.isEmpty()) {
            QTest::qWait(100);
            QVERIFY(done.isEmpty());
            QVERIFY(!QFile::exists(m_home->filePath("args")));
            return;
        }
        QVERIFY(done.wait(5000));
        QCOMPARE(done.first().first().toBool(), changed);
        // The code shown is the one read back, not the one asked for: in the row "not taken", DX50
        // was asked and XVID stays.
        QCOMPARE(workshop.file().fourcc, QString::fromLatin1(readBack));
        if (!changed)
            QVERIFY(workshop.lastFailure().contains("XVID"));
    }

    void fourccNeedsAnAvi()
    {
        RecordingDesktop desktop;
        Workshop workshop;
        // The code itself is valid, so the missing file alone gives NoFile, and the user hears a
        // beep.
        QCOMPARE(workshop.changeFourcc("XVID"), Workshop::Change::NoFile);
        QCOMPARE(desktop.calls, QStringList{"beep"});
    }
};

QTEST_MAIN(TestWorkshop)
#include "tst_Workshop.moc"
