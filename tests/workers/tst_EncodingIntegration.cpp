#include "EncodeTaskFixture.h"
#include "MediaProbe.h"
#include "RecordingControllers.h"
#include "SampleDvd.h"
#include "TestHome.h"
#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/TaskStore.h"
#include "workers/EncodingProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <algorithm>

namespace {

const QString kUid = "20071224183005";

double streamSeconds(const QString& file, int stream)
{
    // Measured on the packets of one stream, so picture and sound of the same file can be
    // compared.
    return MediaProbe::span(MediaProbe::packets(file), stream).duration();
}

// How many white pixels the band where the disc's subtitles are drawn holds at second `at`:
// the test picture has no white there, a burnt subtitle has.
int whitePixelsInSubtitleBand(const QString& file, double at)
{
    QProcess ffmpeg;
    // Scaling comes before cropping so that the fixed band, 40 rows from row 220, fits a film of
    // any size. Gray raw video gives one byte per pixel, here 352 x 40 = 14080 bytes.
    ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-ss", QString::number(at), "-i",
                            file, "-frames:v", "1", "-vf",
                            "scale=352:288,crop=352:40:0:220,format=gray", "-f", "rawvideo", "-"});
    ffmpeg.waitForFinished(60000);
    const QByteArray pixels = ffmpeg.readAllStandardOutput();
    // A frame that could not be decoded gives -1, so it cannot pass for a band with 0 white
    // pixels.
    if (pixels.isEmpty())
        return -1;
    return static_cast<int>(std::count_if(pixels.cbegin(), pixels.cend(), [](char c) {
        // Where char is signed, a byte of 236 would read as -20 and never count as white without
        // this cast.
        return static_cast<unsigned char>(c) > 235;
    }));
}

} // namespace

class TestEncodingIntegration : public QObject
{
    Q_OBJECT

private:
    TestHome m_home;
    SampleDvd m_dvd{TEVANOR_SAMPLE_DVD};

    QString films() const { return m_home.filePath("films"); }

    void run(const QString& uid, const QString& pass, RecordingWorkerController& controller)
    {
        EncodingProcess worker(&controller);
        worker.startProcess(uid, pass);
        // The worker is local, so the pass has to end before this function returns. Four minutes
        // are allowed.
        QTRY_VERIFY_WITH_TIMEOUT(controller.ended(), 240000);
        QVERIFY2(controller.calls.last() == "finished:1", qPrintable(controller.reason));
    }

private slots:
    void initTestCase()
    {
        qputenv("TEVANOR_RESOURCES", QByteArray());
        Localizer::instance().setLanguage("en");
        QVERIFY(m_dvd.isValid());
        QVERIFY(QDir().mkpath(films()));
        QVERIFY(TaskStore::createFolders());
    }

    void onePassXvidOfTwentySeconds()
    {
        // The quotes, the spaces and the dollar sign must reach the file name unchanged.
        QVariantMap encodage = EncodeTaskFixture::encodage(films() + "/Xvid \"one\" $pass");
        encodage["whathToEncode"] = "1";
        encodage["timeToEnc"] = "20";
        QVERIFY(
            EncodeTaskFixture::create(kUid, "encodetask", encodage,
                                      EncodeTaskFixture::infoSource(m_dvd.videoTs(), "00:02:00")));
        RecordingWorkerController controller;
        run(kUid, "only", controller);
        const QString output = films() + "/Xvid \"one\" $pass.avi";
        QVERIFY(QFileInfo::exists(output));
        const QJsonArray streams = MediaProbe::streams(output);
        QCOMPARE(streams.size(), 2);
        QCOMPARE(streams.at(0).toObject().value("codec_tag_string").toString(),
                 QStringLiteral("XVID"));
        const double video = streamSeconds(output, 0);
        const double audio = streamSeconds(output, 1);
        QVERIFY2(qAbs(video - 20) <= 1, qPrintable(QString::number(video)));
        QVERIFY2(qAbs(audio - video) <= 0.5,
                 qPrintable(QString("audio %1 s, video %2 s").arg(audio).arg(video)));
        // Subtitle 1 of the disc is shown from 2 to 6 s: nothing may be drawn over the picture.
        QVERIFY(!controller.calls.filter("command:").first().contains("-sid"));
        // Second 4 lies in the middle of the subtitle's time. A failed decode, -1, fails here too.
        QCOMPARE(whitePixelsInSubtitleBand(output, 4.0), 0);
    }

    void twoPassDivx4OfAChapterRange()
    {
        const QString uid = "20071224183105";
        QVariantMap encodage = EncodeTaskFixture::encodage(films() + "/Divx");
        encodage["codecVideo"] = "1";
        encodage["whathToEncode"] = "2";
        encodage["chapterToEnc"] = "2-3";
        encodage["timeToEnc"] = "60";
        encodage["fourcc"] = "DIVX";
        const QVariantMap source = EncodeTaskFixture::infoSource(m_dvd.videoTs(), "00:02:00");
        QVERIFY(EncodeTaskFixture::create(uid, "encodetask2", encodage, source));
        QVERIFY(EncodeTaskFixture::create(uid + "2", "encodetask3", encodage, source));
        RecordingWorkerController first;
        run(uid, "first", first);
        const QString stats = TaskStore::taskFilePath(uid + "2", "xvid-twopass.stats");
        QVERIFY(QFileInfo(stats).size() > 0);
        const QString output = films() + "/Divx.avi";
        QCOMPARE(TaskStore::readDestPrec(uid + "2"), output);
        RecordingWorkerController second;
        run(uid + "2", "second", second);
        QVERIFY(!QFileInfo::exists(films() + "/Divx 2.avi"));
        const double video = streamSeconds(output, 0);
        QVERIFY2(qAbs(video - 60) <= 1, qPrintable(QString::number(video)));
        // A chapter start costs the picture a few frames before its first key frame; the sound
        // must still run the whole range (the sound decoder's adaptation keeps it whole).
        const double audio = streamSeconds(output, 1);
        QVERIFY2(qAbs(audio - video) <= 1,
                 qPrintable(QString("audio %1 s, video %2 s").arg(audio).arg(video)));
        // Its sound was made while the second pass encoded the picture, and is in step with it:
        // the tone steps up at the third chapter's mark, 30 s into the range (within the frame
        // by which a DivX 4 range starts late, as when the sound is made after the picture).
        const double heard = MediaProbe::toneChange(output, 0, 29.5, 1.0, 550, 660);
        QVERIFY2(qAbs(heard - 30) <= 0.04, qPrintable(QString::number(heard)));
        const QString film = second.calls.filter("command:").last().split('\n').last();
        QVERIFY2(film.contains("Divx.part.sound.nut\" \"-map\" \"0:v:0\" \"-c:v\" \"copy\" "
                               "\"-map\" \"1:a:0\" \"-c:a\" \"copy\""),
                 qPrintable(film));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QProcess avifix;
                avifix.start(MediaPrograms::avifix(), {"-i", output});
                avifix.waitForFinished();
                return avifix.readAllStandardOutput().contains("codec=DIVX");
            }(),
            10000);
    }
};

// No display is needed. The moc include below is required because the Q_OBJECT class is defined in
// a .cpp file.
QTEST_GUILESS_MAIN(TestEncodingIntegration)
#include "tst_EncodingIntegration.moc"
