/*
 * Runs the sound workers on short films and probes the files they leave. initTestCase() makes one
 * AVI and one MPEG film of 8 seconds, which the re-encoding and copying tests share and must leave
 * as they are; the tail test makes its own films. A worker test stores a task under a fresh uid,
 * lets run() drive the worker until the recording controller has seen its end, then checks the
 * last call and the film's codec and length.
 */
#include "MediaProbe.h"
#include "RecordingControllers.h"
#include "SampleDvd.h"
#include "TestHome.h"
#include "foundation/Localizer.h"
#include "foundation/TaskStore.h"
#include "platform/MediaFile.h"
#include "workers/ExtactAudioFfmpeg.h"
#include "workers/FilmCheck.h"
#include "workers/ReencAudioProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace {

bool makeTask(const QString& uid, const QString& type, const QMap<QString, QVariantMap>& records)
{
    return TaskStore::createTask(
        uid, {{"type", type}, {"titleTask", "t"}, {"statusTask", "s"}, {"stateTask", "Waiting"}},
        records);
}

// Gives the first audio stream listed. A film without sound gives an empty object, whose codec
// name is an empty string, so the callers' comparisons fail there rather than here.
QJsonObject soundOf(const QString& file)
{
    for (const QJsonValue& stream : MediaProbe::streams(file)) {
        if (stream.toObject().value("codec_type").toString() == "audio")
            return stream.toObject();
    }
    return {};
}

// The duration is read as a JSON string and then turned into a number. A missing one becomes 0,
// which falls outside the tolerance around 8 seconds that the callers allow.
double seconds(const QString& file)
{
    return MediaProbe::ffprobe({"-show_entries", "format=duration", file})
        .value("format")
        .toObject()
        .value("duration")
        .toString()
        .toDouble();
}

} // namespace

// The sound of an AVI re-encoded, and a track copied out of an AVI and of an MPEG file, with
// the real mencoder and player, on files made from the sample DVD (both of its sound tracks).
class TestAviAudioIntegration : public QObject
{
    Q_OBJECT

    TestHome m_home;
    SampleDvd m_dvd{TEVANOR_SAMPLE_DVD};
    int m_uid = 0;
    QString m_avi;
    QString m_mpeg;

    // Counts up from 20071224183005, the next being 20071224183006, so that tasks of different
    // tests and data rows don't share a uid in the one store.
    QString nextUid() { return QStringLiteral("200712241%1").arg(83005 + m_uid++); }
    // The worker lives on this stack frame, so the wait has to stay in here: it turns the event
    // loop until the controller has the end of the work, and only then is the worker destroyed.
    // The limit is two minutes.
    template <typename Worker> void run(const QString& uid, RecordingWorkerController& controller)
    {
        Worker worker(&controller);
        worker.startProcess(uid);
        QTRY_VERIFY_WITH_TIMEOUT(controller.ended(), 120000);
    }

private slots:
    void initTestCase()
    {
        qputenv("TEVANOR_RESOURCES", QByteArray());
        Localizer::instance().setLanguage("en");
        QVERIFY(m_dvd.isValid());
        QVERIFY(TaskStore::createFolders());
        QVERIFY(QDir().mkpath(m_home.filePath("films")));
        m_avi = m_home.filePath("films/Film.avi");
        m_mpeg = m_home.filePath("films/Film.mpg");
        const QString vob = m_dvd.videoTs() + "/VTS_01_1.VOB";
        QProcess ffmpeg;
        // The two sounds get different codecs, the first made into MP3 and the second copied as
        // AC3, so a test can tell from the codec alone which track a worker took.
        ffmpeg.start("ffmpeg", {"-loglevel",  "error",  "-y",    "-i",    vob,     "-t",
                                "8",          "-map",   "0:v",   "-map",  "0:a:0", "-map",
                                "0:a:1",      "-c:v",   "mpeg4", "-vtag", "XVID",  "-c:a:0",
                                "libmp3lame", "-c:a:1", "copy",  m_avi});
        QVERIFY(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0);
        // The same QProcess can start again only because the wait above has seen the first run
        // end. Here nothing is re-encoded: picture and sounds are copied as they are on the DVD.
        ffmpeg.start("ffmpeg", {"-loglevel", "error", "-y", "-i", vob, "-t", "8", "-map", "0:v",
                                "-map", "0:a", "-c", "copy", "-f", "vob", m_mpeg});
        QVERIFY(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0);
    }

    // The second track, made mono and louder: the picture copied, the sound as long as it.
    void soundOfAnAviReencoded()
    {
        const QString uid = nextUid();
        // Track 2 is the AC3 one, so finding MP3 in the result shows that it was encoded anew.
        // "canauxAudio" is a choice and not a count of channels: "2" has to give a single channel.
        QVERIFY(makeTask(uid, "AVIWTasks3",
                         {{"rencodeProcess.plist",
                           {{"fileToReencode", m_avi},
                            {"destination", m_home.filePath("films")},
                            {"numPiste", "2"},
                            {"debitAudio", "96"},
                            {"gainAudio", "1"},
                            {"canauxAudio", "2"}}}}));
        RecordingWorkerController controller;
        run<ReencAudioProcess>(uid, controller);
        QVERIFY2(controller.calls.last() == "finished:1", qPrintable(controller.reason));
        const QString made = m_home.filePath("films/Film (new sound).avi");
        const QJsonObject sound = soundOf(made);
        QCOMPARE(sound.value("codec_name").toString(), "mp3");
        QCOMPARE(sound.value("channels").toInt(), 1);
        // Still MPEG-4, as the source film's picture is.
        QCOMPARE(MediaProbe::streams(made).first().toObject().value("codec_name").toString(),
                 "mpeg4");
        QVERIFY2(qAbs(seconds(made) - 8) < 0.5, qPrintable(QString::number(seconds(made))));
    }

    // A film whose sound runs a few frames past its picture (the player leaves a title's last
    // frames out) has that tail cut; a sound seconds longer is a film made wrong, said and kept.
    void soundTailCutAtThePicture_data()
    {
        QTest::addColumn<double>("sound"); // seconds, beside a picture of 2 s
        QTest::addColumn<bool>("cut");
        QTest::addColumn<bool>("said");
        // Against a picture of 2 seconds, 2.3 is a tail of 0.3 to be cut without a remark, while
        // 4.0 is 2 seconds too long and must bring a remark with the file untouched.
        QTest::newRow("a few frames past") << 2.3 << true << false;
        QTest::newRow("as long") << 2.0 << false << false;
        QTest::newRow("seconds past") << 4.0 << false << true;
    }
    void soundTailCutAtThePicture()
    {
        QFETCH(double, sound);
        QFETCH(bool, cut);
        QFETCH(bool, said);
        const QString film = m_home.filePath(QStringLiteral("tail %1.avi").arg(sound));
        QCOMPARE(QProcess::execute("ffmpeg",
                                   {"-v", "error", "-y", "-f", "lavfi", "-i",
                                    "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
                                    QStringLiteral("sine=frequency=440:duration=%1").arg(sound),
                                    "-c:v", "mpeg4", "-c:a", "libmp3lame", film}),
                 0);
        // Taken before the call, since an unchanged size is how the rows without a cut show that
        // the film was left alone.
        const qint64 before = QFileInfo(film).size();
        const QString remark = FilmCheck::endSoundWithPicture(film);
        QCOMPARE(!remark.isEmpty(), said);
        const auto spans = MediaFile::spans(film);
        QVERIFY(spans.has_value() && spans->size() == 2);
        // Span 0 is the picture and span 1 the sound, the order in which ffmpeg was given its
        // inputs. The picture must still end at 2 seconds, so a cut may shorten the sound only.
        const double picture = spans->at(0).end, heard = spans->at(1).end;
        QVERIFY(qAbs(picture - 2.0) <= 0.05);
        if (cut)
            QVERIFY2(heard <= picture + FilmCheck::kSoundPastPicture,
                     qPrintable(QString::number(heard)));
        else
            QCOMPARE(QFileInfo(film).size(), before); // left as it was made
        QVERIFY(!QFileInfo::exists(film + ".mended"));
    }

    void trackCopiedOut_data()
    {
        QTest::addColumn<bool>("avi");
        QTest::addColumn<QString>("piste");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("codec");
        QTest::newRow("AVI, MP3 track") << true << "-126"
                                        << "mp3"
                                        << "mp3";
        QTest::newRow("AVI, AC3 track") << true << "-125"
                                        << "ac3"
                                        << "ac3";
        QTest::newRow("MPEG, second track") << false << "-126"
                                            << "ac3"
                                            << "ac3";
    }
    void trackCopiedOut()
    {
        QFETCH(bool, avi);
        QFETCH(QString, piste);
        QFETCH(QString, extension);
        const QString uid = nextUid();
        // The row's name is part of the destination, so the rows write different files, such as
        // "AVI, MP3 track (audio).mp3". The worker itself adds " (audio)." and the extension.
        const QString base = m_home.filePath("films/" + QString(QTest::currentDataTag()));
        QVERIFY(makeTask(
            uid, "extractOnlyAudio",
            {{"encodage.plist",
              {{"destination", base}, {"extension", extension}, {"pisteToEnc", piste}}},
             {"infoSource.plist", {{"path", avi ? m_avi : m_mpeg}, {"type", "avimpeg"}}}}));
        RecordingWorkerController controller;
        run<ExtactAudioFfmpeg>(uid, controller);
        QCOMPARE(controller.calls.last(), "finished:1");
        const QString made = base + " (audio)." + extension;
        QTEST(soundOf(made).value("codec_name").toString(), "codec");
        QVERIFY2(qAbs(seconds(made) - 8) < 0.6, qPrintable(QString::number(seconds(made))));
    }
};

QTEST_GUILESS_MAIN(TestAviAudioIntegration)
#include "tst_AviAudioIntegration.moc"
