/*
 * Checks that the text printed by ffmpeg and avifix is turned into the right durations, bitrates,
 * picture sizes and sound tracks. The input is output saved in data files, or short lines written
 * in the test, so neither program is run here. The parsers leave a value unset when the text does
 * not give it, and the tests turn that into -1, 0 or an empty size in order to compare it. Two
 * further tests cover what follows from these facts: the file extension for a sound format and the
 * track ids given to the player.
 */
#include "tools/MediaFacts.h"

#include <QFile>
#include <QTest>

namespace {

// A file that cannot be opened gives an empty string, not an error. The ffmpeg test checks for
// that and names the file; elsewhere it shows as a mismatch in the expected values.
QString captured(const QString& name)
{
    QFile file(QStringLiteral(TEVANOR_TEST_DATA "/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

using namespace MediaFacts;

// The tools' reading of today's ffmpeg and of our avifix, on output captured from them.
class TestMediaFacts : public QObject
{
    Q_OBJECT

private slots:
    // In the bitrate column -1 means that no value was found. Where there is sound, the figure
    // expected is that of the sound, not of the whole file.
    void ffmpeg_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<int>("bitrate");
        QTest::addColumn<int>("audioStreams");
        QTest::newRow("MP3") << "ffmpeg-i-a-mp3.txt"
                             << "00:00:03"
                             << "44100" << 128 << 1;
        QTest::newRow("AC3") << "ffmpeg-i-s-ac3.txt"
                             << "00:00:03"
                             << "44100" << 192 << 1;
        QTest::newRow("Ogg Vorbis") << "ffmpeg-i-s-ogg.txt"
                                    << "00:00:03"
                                    << "44100" << 80 << 1;
        // Four digits of bitrate: read whole.
        QTest::newRow("WAV") << "ffmpeg-i-s-wav.txt"
                             << "00:00:03"
                             << "44100" << 1411 << 1;
        QTest::newRow("AVI with AC3") << "ffmpeg-i-va-avi.txt"
                                      << "00:00:03"
                                      << "44100" << 192 << 1;
        QTest::newRow("OGM") << "ffmpeg-i-film-ogm.txt"
                             << "00:00:03"
                             << "44100" << 128 << 1;
        // "Stream #0:2[0x80]: Audio:" lines of an MPEG program stream.
        QTest::newRow("VOB") << "ffmpeg-i-vob.txt"
                             << "00:00:12"
                             << "48000" << 192 << 2;
        // "Duration: N/A": no duration at all; no sound: the whole file's bitrate is N/A too.
        QTest::newRow("raw MPEG-2 video") << "ffmpeg-i-s-m2v.txt"
                                          << ""
                                          << "" << -1 << 0;
    }
    void ffmpeg()
    {
        QFETCH(QString, file);
        QFETCH(QString, duration);
        QFETCH(QString, frequency);
        QFETCH(int, bitrate);
        QFETCH(int, audioStreams);
        const QString output = captured(file);
        QVERIFY2(!output.isEmpty(), qPrintable(file));
        const FfmpegInfo info = parseFfmpeg(output);
        QCOMPARE(info.duration, duration);
        // The number of seconds must be set exactly when there is a duration text; "N/A" has to
        // leave it unset and not give 0.
        QCOMPARE(info.seconds.has_value(), !duration.isEmpty());
        QCOMPARE(info.frequency, frequency);
        QCOMPARE(info.bitrate.value_or(-1), bitrate);
        QCOMPARE(info.audioStreams, audioStreams);
    }

    void longDurations()
    {
        // Hours are neither limited to a day nor to two digits. 49:59:59 is 176400 + 3540 + 59 =
        // 179999 seconds, and 123:00:01 is 442800 + 1 = 442801.
        const FfmpegInfo info =
            parseFfmpeg("  Duration: 49:59:59.00, start: 0.000000, bitrate: 900 kb/s\n");
        QCOMPARE(*info.seconds, 49 * 3600 + 59 * 60 + 59);
        QCOMPARE(info.bitrate.value_or(-1), 900); // no sound stream: the file's
        QCOMPARE(*parseFfmpeg("  Duration: 123:00:01.00, start: 0\n").seconds, 123 * 3600 + 1);
    }

    void avifix()
    {
        const AviInfo info = parseAvifix(captured("avifix-i-va-avi.txt"));
        // The value_or() defaults differ from the expected values, so a field that was not found
        // fails the comparison and is not read while empty.
        QCOMPARE(info.fps.value_or(0), 25.0);
        QCOMPARE(info.size.value_or(QSize()), QSize(320, 240));
        QCOMPARE(info.audioFormats, QStringList{"0x2000"});
        // An error message in place of a report leaves every field checked here unset or empty, so
        // a caller can tell a failed reading from real values.
        const AviInfo none = parseAvifix("avifix: cannot open x.avi\n");
        QVERIFY(!none.fps && !none.size && none.audioFormats.isEmpty());
    }

    // Each sound track is its two lines; a track's fields never come from its neighbour's.
    void avifixTracks()
    {
        const AviInfo two = parseAvifix(captured("avifix-i-two-tracks-avi.txt"));
        QCOMPARE(two.codec, "XVID");
        QCOMPARE(two.frames.value_or(-1), 101);
        // This comparison ends the test when it fails, which keeps the indexing below within the
        // list.
        QCOMPARE(two.tracks.size(), 2);
        QCOMPARE(two.tracks[0].format, "0x55");
        QCOMPARE(two.tracks[0].frequency.value_or(0), 48000);
        QCOMPARE(two.tracks[0].channels.value_or(0), 2);
        QCOMPARE(two.tracks[0].bitrate.value_or(0), 128);
        // The two tracks differ in channels and frequency, so a value taken from the wrong track
        // would be noticed.
        QCOMPARE(two.tracks[1].channels.value_or(0), 6);
        QCOMPARE(two.tracks[1].frequency.value_or(0), 44100);
        QCOMPARE(two.tracks[1].rateType, "VBR");
        const AviInfo silent = parseAvifix(captured("avifix-i-no-audio-avi.txt"));
        QCOMPARE(silent.codec, "FMP4");
        QVERIFY(silent.tracks.isEmpty());
        // A track spans two lines: the format and rates are on the first, CBR or VBR on the
        // second. Reading with value(0) gives a default track if none was found, so the test then
        // fails on an empty text and does not index past the end.
        QCOMPARE(parseAvifix("[avilib] A: 8000 Hz, format=0x1, bits=8, channels=1, bitrate=64 "
                             "kbps,\n[avilib]    length=10, CBR\n")
                     .tracks.value(0)
                     .rateType,
                 "CBR");
    }

    // Today's stream lines: the picture size is never read from the "[0x1e0]" of a stream id.
    void ffmpegStreamLines()
    {
        // Streams keep the order of ffmpeg's output and include those that are neither picture nor
        // sound, so positions in the list count all three.
        const QList<FfmpegStream> mpeg = ffmpegStreams(captured("ffmpeg-i-mpeg-ps.txt"));
        QCOMPARE(mpeg.size(), 3);
        QCOMPARE(mpeg[1].type, "Video");
        QCOMPARE(mpeg[1].codec, "mpeg2video");
        QCOMPARE(mpeg[1].size.value_or(QSize()), QSize(720, 576));
        QCOMPARE(mpeg[1].fps.value_or(0), 25.0);
        QCOMPARE(mpeg[2].codec, "mp2");
        QCOMPARE(mpeg[2].channels, "mono");
        QCOMPARE(mpeg[2].bitrate.value_or(0), 224);
        // The bitrate of the whole file is a separate reading: 6492 here, against 224 for its
        // sound stream.
        QCOMPARE(ffmpegFileBitrate(captured("ffmpeg-i-mpeg-ps.txt")).value_or(0), 6492);

        const QList<FfmpegStream> avi = ffmpegStreams(captured("ffmpeg-i-two-tracks-avi.txt"));
        QCOMPARE(avi.size(), 3);
        QCOMPARE(avi[0].size.value_or(QSize()), QSize(640, 352));
        QCOMPARE(avi[0].bitrate.value_or(0), 1105);
        QCOMPARE(avi[2].codec, "ac3");
        // The channel layout is kept as ffmpeg writes it, with "(side)", and is not reduced to a
        // number.
        QCOMPARE(avi[2].channels, "5.1(side)");
        QCOMPARE(avi[2].frequency.value_or(0), 44100);
        // The id comes before the size on the line. A plain search for digits, x, digits would
        // stop at "0x1" inside "[0x1e0]" and give a picture of 0 by 1 in place of 480 by 640.
        const QList<FfmpegStream> portrait =
            ffmpegStreams("  Stream #0:0[0x1e0]: Video: mpeg1video, yuv420p, 480x640, 25 fps\n");
        QCOMPARE(portrait.value(0).size.value_or(QSize()), QSize(480, 640));
    }

    void formats_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("extension");
        QTest::newRow("MP3") << "0x55"
                             << "mp3";
        QTest::newRow("MP2") << "0x50"
                             << "mp2";
        QTest::newRow("PCM") << "0x1"
                             << "wav";
        QTest::newRow("PCM, two digits") << "0x01"
                                         << "wav";
        QTest::newRow("AC3") << "0x2000"
                             << "ac3";
        QTest::newRow("DTS") << "0x2001"
                             << "dts";
        QTest::newRow("the old AC3 code never matches") << "0x200"
                                                        << "???";
        QTest::newRow("Vorbis") << "0xfffe"
                                << "ogg";
        QTest::newRow("not a code") << "mp3"
                                    << "???";
    }
    void formats()
    {
        QFETCH(QString, code);
        QFETCH(QString, extension);
        QCOMPARE(extensionForFormat(code), extension);
    }

    // The ids the player takes for the tracks ffmpeg lists, in ffmpeg's order: a program
    // stream's own ids, an AVI's rank through libavformat.
    void playerIdsOfTheListedTracks_data()
    {
        QTest::addColumn<QString>("captured");
        QTest::addColumn<QList<int>>("ids");
        // In the program stream the AC3 tracks go by their own ids, 0x80 = 128 and 0x81 = 129. In
        // the AVI they are simply numbered from 0 in the order listed.
        QTest::newRow("VOB, two AC3 tracks") << "ffmpeg-i-vob.txt" << QList<int>{128, 129};
        QTest::newRow("MPEG, MPEG audio") << "ffmpeg-i-mpeg-ps.txt" << QList<int>{0};
        QTest::newRow("AVI, two tracks") << "ffmpeg-i-two-tracks-avi.txt" << QList<int>{0, 1};
        QTest::newRow("OGM") << "ffmpeg-i-film-ogm.txt" << QList<int>{0};
    }
    void playerIdsOfTheListedTracks()
    {
        // This variable hides the function captured(), so the file is opened directly here, and
        // one that is missing fails at once.
        QFETCH(QString, captured);
        QFile file(QStringLiteral(TEVANOR_TEST_DATA "/") + captured);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QTEST(playerAudioIds(QString::fromUtf8(file.readAll())), "ids");
    }
};

// Only text is parsed, so an application object without a display is enough.
QTEST_GUILESS_MAIN(TestMediaFacts)
#include "tst_MediaFacts.moc"
