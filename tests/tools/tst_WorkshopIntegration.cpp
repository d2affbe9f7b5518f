/*
 * Runs Workshop with the installed ffmpeg and avifix on files cut from a sample DVD, and compares
 * what it reads with fixed values or with ffprobe. initTestCase() makes one AVI and one MPEG file
 * that the tests share, and inspect() waits for a reading to end. The order of the tests matters:
 * fourccChangedAndReadBack() rewrites the shared AVI in place, so it has to stay after
 * aviInspectedAndDetailed(), which expects XVID.
 */
#include "SampleDvd.h"
#include "TestHome.h"
#include "foundation/Localizer.h"
#include "tools/Workshop.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// With error-level logging ffmpeg prints its messages to stderr, so the callers that expect an
// empty result check for exit code 0 and nothing on stdout; another exit code gives "failed".
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    return process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput()).trimmed()
                                   : QStringLiteral("failed");
}

} // namespace

// The workshop with the real ffmpeg and avifix, on an AVI and an MPEG file made from the sample
// DVD: what the inspection and the details read, and a FourCC changed and read back by ffprobe.
class TestWorkshopIntegration : public QObject
{
    Q_OBJECT

    SampleDvd m_dvd{TEVANOR_SAMPLE_DVD};
    std::unique_ptr<TestHome> m_home;
    QString m_avi;
    QString m_mpeg;

    // On a timeout the failed check returns only from this helper: the test is marked as failed,
    // but its caller goes on.
    void inspect(Workshop& workshop, const QString& path)
    {
        QSignalSpy done(&workshop, &Workshop::inspectionFinished);
        workshop.inspect(path);
        QVERIFY(done.wait(30000));
    }

private slots:
    void initTestCase()
    {
        qputenv("TEVANOR_RESOURCES", QByteArray());
        Localizer::instance().setLanguage("en");
        QVERIFY(m_dvd.isValid());
        m_home = std::make_unique<TestHome>();
        QVERIFY(QDir().mkpath(m_home->filePath("films")));
        m_avi = m_home->filePath("films/Film.avi");
        m_mpeg = m_home->filePath("films/Film.mpg");
        // Both files hold the first 6 seconds. The AVI's picture is MPEG-4 tagged XVID, which is
        // the FourCC the tests expect to read.
        const QString vob = m_dvd.videoTs() + "/VTS_01_1.VOB";
        // Both sound tracks of the disc: one made MP3, the other copied as it is.
        QCOMPARE(run("ffmpeg", {"-loglevel",  "error",  "-y",    "-i",    vob,     "-t",
                                "6",          "-map",   "0:v",   "-map",  "0:a:0", "-map",
                                "0:a:1",      "-c:v",   "mpeg4", "-vtag", "XVID",  "-c:a:0",
                                "libmp3lame", "-c:a:1", "copy",  m_avi}),
                 QString());
        // Copied without encoding, so picture and sound keep the codecs of the disc. The format is
        // named because the .mpg ending would make ffmpeg choose another one.
        QCOMPARE(run("ffmpeg", {"-loglevel", "error", "-y", "-i", vob, "-t", "6", "-map", "0:v",
                                "-map", "0:a", "-c", "copy", "-f", "vob", m_mpeg}),
                 QString());
    }
    void cleanupTestCase() { m_home.reset(); }

    void aviInspectedAndDetailed()
    {
        Workshop workshop;
        inspect(workshop, m_avi);
        const Workshop::File& file = workshop.file();
        QCOMPARE(file.duree, "00:00:06");
        QCOMPARE(file.rate, "25.00 fps");
        QCOMPARE(file.dim, "720 x 576");
        QCOMPARE(file.fourcc, "XVID");
        const Workshop::Details details = Workshop::details(file);
        QCOMPARE(details.videoCodec, "Xvid");
        // Six seconds at 25 fps make about 150 frames, but the exact number depends on the cut, so
        // ffprobe gives the value to expect.
        const QString frames =
            run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=nb_frames", "-of", "csv=p=0", m_avi});
        QCOMPARE(details.frameCount, frames + " frames");
        QCOMPARE(details.tracks.size(), 2);
        QCOMPARE(details.tracks[0].codec, "MP3");
        QCOMPARE(details.tracks[1].codec, "AC3");
        QCOMPARE(details.tracks[1].frequency, "48000 Hz");
        QCOMPARE(details.tracks[1].channels, "Stereo");
        QCOMPARE(details.tracks[1].bitrate, "192 k/sec");
    }

    void mpegInspectedAndDetailed()
    {
        Workshop workshop;
        inspect(workshop, m_mpeg);
        QCOMPARE(workshop.file().dim, "720 x 576");
        QCOMPARE(workshop.file().rate, "25.00 fps");
        const Workshop::Details details = Workshop::details(workshop.file());
        QCOMPARE(details.videoCodec, "MPEG 2");
        QCOMPARE(details.tracks.size(), 2);
        QCOMPARE(details.tracks[0].codec, "AC3");
    }

    void fourccChangedAndReadBack()
    {
        Workshop workshop;
        inspect(workshop, m_avi);
        QSignalSpy changed(&workshop, &Workshop::fourccChanged);
        QCOMPARE(workshop.changeFourcc("DX50"), Workshop::Change::Started);
        QVERIFY(changed.wait(30000));
        QVERIFY(changed.first().first().toBool());
        QCOMPARE(workshop.file().fourcc, "DX50");
        // ffprobe reads the tag from the disk, so the check does not rest on what Workshop says of
        // itself.
        QCOMPARE(run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                 "stream=codec_tag_string", "-of", "csv=p=0", m_avi}),
                 "DX50");
        // The picture still decodes to its end, and the sound is untouched.
        QCOMPARE(run("ffmpeg", {"-v", "error", "-i", m_avi, "-f", "null", "-"}), QString());
        // A new object has nothing left from the earlier inspection. The codec name follows the
        // tag: the same picture was Xvid under XVID and is Divx 5 under DX50.
        Workshop again;
        inspect(again, m_avi);
        QCOMPARE(Workshop::details(again.file()).tracks.size(), 2);
        QCOMPARE(Workshop::details(again.file()).videoCodec, "Divx 5");
    }
};

QTEST_MAIN(TestWorkshopIntegration)
#include "tst_WorkshopIntegration.moc"
