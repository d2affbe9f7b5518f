#include "workers/SoundAhead.h"
#include "workers/SoundApart.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString recorded(const QString& name)
{
    QFile file(QStringLiteral(TEVANOR_TEST_DATA "/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

} // namespace

// How the sound cut apart is laid on its picture: what is taken off its start (the frames cut
// start before the picture, the encoder adds its delay), what ends it with the picture, and how
// tcprobe's and mencoder's words are read.
class TestSoundApart : public QObject
{
    Q_OBJECT

private slots:
    void soundOptions_data()
    {
        using E = SoundApart::Encoding;
        QTest::addColumn<int>("codec");
        QTest::addColumn<bool>("inAvi");
        QTest::addColumn<double>("offsetMs");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("options");
        // 21.333 ms before the picture is 1024 samples; LAME and its decoder add 1105 in an AVI.
        QTest::newRow("MP3 in a film, cut ahead")
            << int(E::Codec::Mp3) << true << -21.333 << 2.0
            << "-map 1:a:0 -af atrim=start_sample=2129,asetpts=N/SR/TB,atrim=end_sample=94895 "
               "-frames:a 84 -c:a libmp3lame -compression_level 5 -b:a 128k -ac 2 -joint_stereo 1";
        // Frames that start after the picture, by less than the encoder's delay: still trimmed.
        QTest::newRow("MP3 in a film, cut behind")
            << int(E::Codec::Mp3) << true << 10.667 << 0.0
            << "-map 1:a:0 -af atrim=start_sample=593,asetpts=N/SR/TB -c:a libmp3lame "
               "-compression_level 5 -b:a 128k "
               "-ac 2 -joint_stereo 1";
        // An MP3 file tells players its delay and its padding: only the cut's own lead goes.
        QTest::newRow("MP3 file")
            << int(E::Codec::Mp3) << false << -21.333 << 2.0
            << "-map 1:a:0 -af atrim=start_sample=1024,asetpts=N/SR/TB,"
               "atrim=end_sample=96000 -c:a libmp3lame -compression_level 5 -b:a 128k -ac 2 "
               "-joint_stereo 1";
        // A sound later than the picture by more than the delay waits in silence.
        QTest::newRow("AC3, late sound")
            << int(E::Codec::Ac3) << false << 100.0 << 0.0
            << "-map 1:a:0 -af adelay=delays=4544S:all=1 -c:a ac3 -b:a 128k -ac 2";
        QTest::newRow("AC3 ending with the picture")
            << int(E::Codec::Ac3) << true << 0.0 << 1.0
            << "-map 1:a:0 -af atrim=start_sample=256,asetpts=N/SR/TB,atrim=end_sample=47744 "
               "-frames:a 32 -c:a ac3 -b:a 128k -ac 2";
        QTest::newRow("copied") << int(E::Codec::Copy) << true << -10.0 << 2.0
                                << "-map 1:a:0 -c:a copy";
    }
    void soundOptions()
    {
        QFETCH(int, codec);
        QFETCH(bool, inAvi);
        QFETCH(double, offsetMs);
        QFETCH(double, seconds);
        QFETCH(QString, options);
        SoundApart::Encoding encoding;
        encoding.codec = SoundApart::Encoding::Codec(codec);
        encoding.inAvi = inAvi;
        QCOMPARE(SoundApart::soundOptions(encoding, 1, offsetMs, 48000, seconds).join(' '),
                 options);
    }

    void encoderChoices()
    {
        SoundApart::Encoding encoding;
        encoding.kbps = 96;
        encoding.averageBitrate = true;
        encoding.channels = 1;
        encoding.gain = 2;
        encoding.normalise = true;
        const QString options = SoundApart::soundOptions(encoding, 0, 0, 48000, 0).join(' ');
        QCOMPARE(options,
                 QStringLiteral(
                     "-map 0:a:0 -af atrim=start_sample=1105,asetpts=N/SR/TB,"
                     "dynaudnorm,volume=2 -c:a libmp3lame -compression_level 5 -b:a 96k -abr 1 "
                     "-ac 1"));
    }

    // tcprobe's report, as it printed it for chapter 2 of the sample disc's first title.
    void cutReport()
    {
        const QString report = recorded("tcprobe-cut-sound.txt");
        const std::optional<SoundApart::CutStart> start = SoundApart::cutStart(report);
        QVERIFY(start.has_value());
        QCOMPARE(start->offsetMs, -21.333);
        QCOMPARE(start->rate, 48000);
        QCOMPARE(SoundApart::secondsWritten(report).value_or(-1), 60.032);
        QCOMPARE(SoundApart::secondsWritten("sound: 20.3 s\nsound: 30.5 s\n").value_or(-1), 30.5);
        QVERIFY(!SoundApart::cutStart("tcprobe: title 1: the title's picture has several angles")
                     .has_value());
        QVERIFY(!SoundApart::secondsWritten("sound start: -21.333 ms, 48000 Hz").has_value());
    }

    // mencoder started on a chapter without seeking: libavcodec made up its first picture.
    void madeUpFirstPicture()
    {
        const QString chapter = recorded("mencoder-picture-chapter.txt");
        const QString title = recorded("mencoder-picture-title.txt");
        QVERIFY(SoundApart::extraFirstPicture(chapter.left(chapter.indexOf("Pos:"))));
        QVERIFY(!SoundApart::extraFirstPicture(title.left(title.indexOf("Pos:"))));
    }

    // A device (a drive) or a disc's own file system is not read twice at once; a folder on a
    // hard disk is.
    void secondReaderOnlyBesideAHardDisk()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(SoundAhead::readsBesideTheEncoder(folder.path()));
        QVERIFY(!SoundAhead::readsBesideTheEncoder("/dev/null"));
        QVERIFY(!SoundAhead::readsBesideTheEncoder(folder.filePath("missing")));
    }

    void cutArguments()
    {
        SoundApart::Track track;
        track.source = "/dvd/VIDEO_TS";
        track.title = 3;
        track.chapter = 2;
        track.playerId = 0;
        track.pictureShiftMs = -40;
        QCOMPARE(SoundApart::cutArguments(track, "/tmp/s.mpa", 9.8, false),
                 (QStringList{"-i", "/dvd/VIDEO_TS", "-T", "3", "-c", "2", "-a", "0", "-w",
                              "/tmp/s.mpa", "-s", "9.800", "-p", "-40.000"}));
        track.disc = false;
        track.source = "/films/VTS_01_1.VOB";
        track.pictureShiftMs = 0;
        QCOMPARE(SoundApart::cutArguments(track, "/tmp/s.ac3", 0),
                 (QStringList{"-i", "/films/VTS_01_1.VOB", "-a", "0", "-w", "/tmp/s.ac3", "-b"}));
        QCOMPARE(SoundApart::rawFormat(0), QStringLiteral("mp3"));
        QCOMPARE(SoundApart::rawFormat(129), QStringLiteral("ac3"));
        QCOMPARE(SoundApart::rawFormat(136), QStringLiteral("dts"));
    }
};

QTEST_GUILESS_MAIN(TestSoundApart)
#include "tst_SoundApart.moc"
