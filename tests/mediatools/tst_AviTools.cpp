/*
 * Runs the AVI programs (avimerge, avisplit, avifix) as separate processes on short films made by
 * mencoder and ffmpeg, and compares what they write with what went in. initTestCase makes the
 * films once in a temporary folder, and the tests find them there by name. Results are judged in
 * two ways: by MediaProbe, which gives streams, packets and times, and by the raw bytes of the
 * file, through moviData and chunksOf. Tests of refused, damaged or interrupted work also look for
 * leftover ".part" files, so a test that makes one itself has to remove it.
 */
#include "MediaProbe.h"
#include "TestHome.h"
#include "foundation/MediaPrograms.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>
#include <csignal>
#include <sys/types.h>

namespace {

// What a finished program leaves behind. run() fills it by position, so a field added or moved
// here has to be moved there too.
struct Run
{
    int exitCode = -1;
    bool crashed = false;
    QString output;
    QString errors;
};

// Runs a program to its end, for at most 300 seconds. Output and errors are kept apart, because
// the tests look for avifix's description in the one and for the reasons of a refusal in the
// other.
Run run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(300000);
    return {process.exitCode(), process.exitStatus() == QProcess::CrashExit,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// For the commands that prepare the films: a failure is logged with the last 1000 characters of
// its errors, and false makes the caller's QVERIFY stop the test.
bool make(const QString& program, const QStringList& arguments)
{
    const Run result = run(program, arguments);
    if (result.exitCode != 0)
        qWarning("%s failed: %s", qPrintable(program), qPrintable(result.errors.right(1000)));
    return result.exitCode == 0;
}

// range, video and audio are cut at spaces into arguments, so no single value in them may hold a
// space; output is passed whole and may hold some. The comma after "a52" lets the encoder fall
// back on another decoder.
QStringList mencoderLine(const QString& range, const QString& video, const QString& audio,
                         const QString& output)
{
    return QStringList{"dvd://1", "-dvd-device", TEVANOR_SAMPLE_DVD, "-ac", "a52,",
                       "-nosub",  "-vf",         "scale=352:288"} +
           range.split(' ') + video.split(' ') + audio.split(' ') + QStringList{"-o", output};
}

// One picture and two sounds that differ in format and sample rate: MP3 at 48000 Hz as stream 1,
// AC3 at 44100 Hz as stream 2, in the order of the -map options. "-g 25" at 25 frames a second
// puts key frames no more than a second apart, so there are places to cut.
QStringList ffmpegLine(int seconds, const QString& output)
{
    return {"-nostdin", "-loglevel",
            "error",    "-y",
            "-f",       "lavfi",
            "-i",       "testsrc2=size=320x240:rate=25",
            "-f",       "lavfi",
            "-i",       "sine=frequency=440:sample_rate=48000",
            "-f",       "lavfi",
            "-i",       "sine=frequency=880:sample_rate=44100",
            "-t",       QString::number(seconds),
            "-map",     "0:v",
            "-map",     "1:a",
            "-map",     "2:a",
            "-c:v",     "libx264",
            "-g",       "25",
            "-pix_fmt", "yuv420p",
            "-c:a:0",   "libmp3lame",
            "-b:a:0",   "128k",
            "-c:a:1",   "ac3",
            "-b:a:1",   "192k",
            output};
}

// Empty parts are kept: the test of avifix's text counts lines from the end, and the final line
// break has to give its empty last entry.
QStringList lines(const QString& text)
{
    return text.split('\n');
}

// The data of an AVI: what lies between its "movi" and its index.
QByteArray moviData(const QByteArray& avi)
{
    // The first "movi" and the last "idx1" are taken, as the same letters could turn up by chance
    // in the data between them. With "movi" at 4000 and "idx1" at 9000, the result starts at 4004
    // and is 4996 bytes long.
    const qsizetype movi = avi.indexOf("movi");
    return avi.mid(movi + 4, avi.lastIndexOf("idx1") - movi - 4);
}

// A file that cannot be opened reads as empty, the same as one with no bytes.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A short write counts as a failure too.
bool write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The frames an AVI's header announces, as avifix reads them.
int frames(const QString& path)
{
    // Takes the digits after the first "frames=": from "frames=125, codec" the first cut leaves
    // "125, codec" and the second "125". Without that word the result is 0, the same as for a
    // header that announces no frames, so a test comparing two counts should also see that they
    // are not 0.
    const QString text = run(MediaPrograms::avifix(), {"-i", path}).output;
    return text.section("frames=", 1).section(QRegularExpression("\\D"), 0, 0).toInt();
}

} // namespace

// The films are shared by the tests, so a test that changes one works on a copy or writes the
// changed bytes under another name.
class TestAviTools : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Made in initTestCase and deleted in cleanupTestCase, so the changed home lasts for the whole
    // run and not for one test.
    TestHome* m_home = nullptr;

    QString file(const QString& name) const { return m_dir.filePath(name); }
    // Partial outputs, which the programs write under the output's name with ".part" added. The
    // list covers the whole folder, so a file left by one test would fail a later one.
    QStringList leftovers() const { return QDir(m_dir.path()).entryList({"*.part"}); }

    // The film's chunks are in `output` as they were, in their order; the added sound ("02wb")
    // is laid among them by its time, never more than a second from the picture it goes with.
    static void checkSoundLaidAmongTheChunks(const QString& input, const QString& output,
                                             double soundSeconds)
    {
        const QByteArray film = read(input);
        const QByteArray withSound = read(output);
        const auto framePeriod = [](const QByteArray& avi) {
            // The 8 bytes skipped are the chunk's name and its size; the first field after them is
            // the time of a frame in microseconds. 40000 means 0.04 s, or 25 frames a second.
            return qFromLittleEndian<quint32>(avi.constData() + avi.indexOf("avih") + 8);
        };
        QCOMPARE(framePeriod(withSound), framePeriod(film));
        const double frameSeconds = framePeriod(film) / 1e6;
        const QList<QByteArray> chunks = chunksOf(moviData(withSound));
        QByteArray filmChunks;
        qint64 soundBytes = 0;
        // A first pass adds up the bytes of the added sound, because the second pass needs the
        // total to turn a chunk's size into time.
        for (const QByteArray& chunk : chunks)
            soundBytes +=
                chunk.startsWith("02wb") ? qFromLittleEndian<quint32>(chunk.data() + 4) : 0;
        QVERIFY(soundBytes > 0);
        double picture = 0;
        double sound = 0;
        for (const QByteArray& chunk : chunks) {
            if (chunk.startsWith("02wb")) {
                // The sound's time grows by the chunk's share of the bytes: in a sound of 4 s and
                // 64000 bytes, a chunk of 8000 bytes is worth 0.5 s. This holds for sounds of a
                // constant bitrate.
                sound += soundSeconds * qFromLittleEndian<quint32>(chunk.data() + 4) / soundBytes;
                continue;
            }
            // Everything but the added sound is gathered, for the comparison with the film's own
            // data at the end.
            filmChunks += chunk;
            // The picture's clock moves on with picture chunks ("00dc" or "00db"); the film's own
            // sound and other chunks take no time here.
            if (!chunk.startsWith("00d"))
                continue;
            // Once the added sound is used up, the picture may run on alone: a track of 4 s in a
            // film of 5 s leaves the last second without it. The 0.01 s absorbs rounding in the
            // sum.
            const bool soundLeft = sound < soundSeconds - 0.01;
            // Half a second, and a frame of the sound or the picture.
            QVERIFY2(sound - picture <= 0.6 && (!soundLeft || picture - sound <= 0.6),
                     qPrintable(
                         QString("sound at %1 s by the picture at %2 s").arg(sound).arg(picture)));
            // Added after the check, so a frame is compared at the time it begins: the first one
            // at 0.
            picture += frameSeconds;
        }
        // Equal bytes mean that no chunk of the film was lost, changed or moved, headers and
        // padding included.
        QCOMPARE(filmChunks, moviData(film));
    }

    // The chunks of an AVI's data, each with its header and padding.
    static QList<QByteArray> chunksOf(const QByteArray& data)
    {
        QList<QByteArray> chunks;
        // A chunk needs at least its 8 bytes of header, so a shorter rest ends the walk. A "LIST"
        // is taken whole, as one chunk.
        for (qsizetype at = 0; at + 8 <= data.size();) {
            const quint32 size = qFromLittleEndian<quint32>(data.constData() + at + 4);
            const qsizetype whole = 8 + size + (size & 1);
            // Data of an odd size is followed by a padding byte that the size does not count: 417
            // bytes of data take 8 + 417 + 1 = 426 in the file, and 418 bytes take 426 as well.
            chunks.append(data.mid(at, whole));
            at += whole;
        }
        return chunks;
    }

private slots:
    void initTestCase()
    {
        qputenv("TEVANOR_RESOURCES", QByteArray());
        m_home = new TestHome; // mplayer writes its configuration under HOME
        const QString mencoder = MediaPrograms::mencoder();
        const QString xvid = "-ovc xvid -xvidencopts bitrate=600";
        const QString mp3 = "-oac mp3lame -lameopts br=128:cbr";
        // Films come in pairs named by kind, "-a" and "-b", and the join test builds its file
        // names from the kind. The second one is taken 40 s into the DVD, so that it differs from
        // the first and a wrong order in a join shows.
        QVERIFY(make(mencoder, mencoderLine("-endpos 5", xvid, mp3, file("xvid-a.avi"))));
        QVERIFY(make(mencoder, mencoderLine("-ss 40 -endpos 4", xvid, mp3, file("xvid-b.avi"))));
        // The same film with a louder sound bitrate: the streams differ in their details.
        QVERIFY(
            make(mencoder, mencoderLine("-ss 40 -endpos 4", xvid,
                                        "-oac mp3lame -lameopts br=192:cbr", file("mixed-b.avi"))));
        // The pair "mixed" needs a first file under its own name; it is the same film as xvid-a,
        // and the difference lies in its second file's bitrate.
        QVERIFY(QFile::copy(file("xvid-a.avi"), file("mixed-a.avi")));
        const QString lavc = "-ovc lavc -lavcopts vcodec=mpeg4:vbitrate=600";
        // "-oac copy" takes the DVD's sound over as it is, which gives the pair with AC3.
        QVERIFY(make(mencoder, mencoderLine("-endpos 5", lavc, "-oac copy", file("lavc-a.avi"))));
        QVERIFY(make(mencoder,
                     mencoderLine("-ss 40 -endpos 4", lavc, "-oac copy", file("lavc-b.avi"))));
        QVERIFY(make("ffmpeg", ffmpegLine(5, file("h264-a.avi"))));
        QVERIFY(make("ffmpeg", ffmpegLine(3, file("h264-b.avi"))));
        // A first piece whose sound goes on half a second past its picture, as a piece ended at
        // a chapter may; the second piece in two ways, one of which only a stream copy joins.
        const auto pieceWithSound = [this](double picture, double sound, const QString& bitrate,
                                           const QString& name) {
            // Each input has its own duration and there is no "-t" for both, so the sound can
            // outlast the picture: 3 and 3.5 give half a second of sound alone.
            return make("ffmpeg",
                        {"-nostdin",
                         "-loglevel",
                         "error",
                         "-f",
                         "lavfi",
                         "-i",
                         QString("testsrc2=size=320x240:rate=25:duration=%1").arg(picture),
                         "-f",
                         "lavfi",
                         "-i",
                         QString("sine=frequency=440:sample_rate=48000:duration=%1").arg(sound),
                         "-c:v",
                         "libx264",
                         "-g",
                         "25",
                         "-pix_fmt",
                         "yuv420p",
                         "-c:a",
                         "libmp3lame",
                         "-b:a",
                         bitrate,
                         file(name)});
        };
        // The same with ten frames dropped in the middle: the writer leaves empty chunks for
        // them, which hold their time but no packet.
        const auto pieceWithGaps = [this](const QString& bitrate, const QString& name) {
            // The filter drops the frames 30 to 39, so of 75 frames 65 are left, with a hole from
            // 1.2 s to 1.6 s. "passthrough" keeps the times of the others as they are; at a
            // constant rate ffmpeg would fill the hole with repeated frames.
            return make("ffmpeg", {"-nostdin",
                                   "-loglevel",
                                   "error",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "testsrc2=size=320x240:rate=25:duration=3",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "sine=frequency=440:sample_rate=48000:duration=3.5",
                                   "-vf",
                                   "select='not(between(n,30,39))'",
                                   "-fps_mode",
                                   "passthrough",
                                   "-c:v",
                                   "mpeg4",
                                   "-c:a",
                                   "libmp3lame",
                                   "-b:a",
                                   bitrate,
                                   file(name)});
        };
        QVERIFY(pieceWithGaps("128k", "gaps-a.avi"));
        QVERIFY(QFile::copy(file("gaps-a.avi"), file("gapsmixed-a.avi")));
        QVERIFY(make("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "mpeg4",
                                "-c:a", "libmp3lame", "-b:a", "128k", file("gaps-b.avi")}));
        // Differs from gaps-b in its sound bitrate alone, 192k against 128k, which makes the pair
        // "gapsmixed" one of unlike sounds.
        QVERIFY(make("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "mpeg4",
                                "-c:a", "libmp3lame", "-b:a", "192k", file("gapsmixed-b.avi")}));
        QVERIFY(pieceWithSound(3, 3.5, "128k", "long-a.avi"));
        QVERIFY(pieceWithSound(2, 2, "128k", "long-b.avi"));
        QVERIFY(QFile::copy(file("long-a.avi"), file("longmixed-a.avi")));
        QVERIFY(pieceWithSound(2, 2, "192k", "longmixed-b.avi"));
        // The tracks to add last 4 s, less than the 5 s of xvid-a, so the film goes on after them.
        QVERIFY(make("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                "sine=frequency=330:sample_rate=48000", "-t", "4", "-c:a",
                                "libmp3lame", "-b:a", "128k", file("track.mp3")}));
        QVERIFY(make("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                "sine=frequency=330:sample_rate=48000", "-t", "4", "-ac", "2",
                                "-c:a", "ac3", "-b:a", "192k", file("track.ac3")}));
        QVERIFY(make("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                "sine=frequency=330:sample_rate=48000", "-t", "4", "-c:a",
                                "pcm_s16le", file("track.wav")}));
    }
    // If the preparation failed before the home was made, the pointer is still null, and deleting
    // it does nothing.
    void cleanupTestCase() { delete m_home; }

    // A row names its pair by kind. Just one row expects no sync: "long" without -e, where the
    // first file's extra half second of sound is kept and the second file's sound therefore starts
    // that much late.
    void joinKeepsEveryFrameAndStaysInSync_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("endSound"); // -e: each file but the last ends its sound
        QTest::addColumn<bool>("inSync");   // the second file's sound starts with its picture
        QTest::newRow("mencoder XviD + MP3") << "xvid" << false << true;
        QTest::newRow("mencoder lavc MPEG-4 + AC3") << "lavc" << false << true;
        QTest::newRow("ffmpeg H.264 + MP3 + AC3") << "h264" << false << true;
        QTest::newRow("MP3 of two bitrates (stream copy)") << "mixed" << false << true;
        QTest::newRow("files encoded apart, ended") << "h264" << true << true;
        // A first file whose sound goes on half a second past its picture.
        QTest::newRow("sound past the picture, kept whole") << "long" << false << false;
        QTest::newRow("sound past the picture, ended") << "long" << true << true;
        QTest::newRow("sound past the picture, ended (stream copy)") << "longmixed" << true << true;
        // The same, the first file's picture holding empty frames, which count in its time.
        QTest::newRow("frames left empty, ended") << "gaps" << true << true;
        QTest::newRow("frames left empty, ended (stream copy)") << "gapsmixed" << true << true;
    }
    void joinKeepsEveryFrameAndStaysInSync()
    {
        QFETCH(QString, kind);
        QFETCH(bool, endSound);
        QFETCH(bool, inSync);
        const QString a = file(kind + "-a.avi");
        const QString b = file(kind + "-b.avi");
        // A kind may be joined both with -e and without it, so the two outputs get different
        // names.
        const QString joined = file(kind + (endSound ? " joined, ended.avi" : " joined.avi"));
        const QStringList ending = endSound ? QStringList{"-e"} : QStringList{};
        const Run merge = run(MediaPrograms::avimerge(),
                              QStringList{"-o", joined} + ending + QStringList{"-i", a, b});
        QVERIFY2(merge.exitCode == 0, qPrintable(merge.errors));

        const auto packetsB = MediaProbe::packets(b);
        const auto packetsJ = MediaProbe::packets(joined);
        // With -e, the first file's sound that begins once its picture has ended is left out:
        // it would put the second file's sound late. The picture lasts from its first frame to
        // its last, at 25 a second in every film here, the empty ones between them included
        // (its timestamps may start before 0, by the reordering of frames); the sound's time
        // counts from its own start (a writer's delay, which the second file has too).
        QList<MediaProbe::Packet> packetsA;
        const auto allOfA = MediaProbe::packets(a);
        // The starting values lie beyond any real time, so the first picture packet replaces both.
        double firstFrame = 1e9, lastFrame = -1e9;
        for (const auto& p : allOfA) {
            if (p.stream == 0) {
                firstFrame = std::min(firstFrame, p.time);
                lastFrame = std::max(lastFrame, p.time);
            }
        }
        // The last time is the one at which the last frame begins, so a frame's length is added:
        // pictures from 0 to 2.96 s end at 3.0 s.
        const double pictureEndA = lastFrame - firstFrame + 1 / 25.0;
        for (const auto& p : allOfA) {
            // What has to be in the join: without -e everything, with it the pictures and the
            // sound that begins before they end. For long-a a sound packet at 2.9 s from the
            // sound's start stays and one at 3.2 s is left out; the tiny margin leaves out one
            // that begins right at the end, whatever the rounding.
            if (!endSound || p.stream == 0 ||
                p.time - MediaProbe::span(allOfA, p.stream).start < pictureEndA - 1e-6)
                packetsA << p;
        }
        const int streams = MediaProbe::streams(a).size();
        QCOMPARE(MediaProbe::streams(joined).size(), streams);
        for (int s = 0; s < streams; ++s) {
            const auto spanA = MediaProbe::span(packetsA, s);
            const auto spanB = MediaProbe::span(packetsB, s);
            const auto spanJ = MediaProbe::span(packetsJ, s);
            // Every frame and every byte; audio frames cut at the end of a file may be counted
            // together with the next one once joined, so audio is compared by bytes and time.
            if (s == 0)
                QCOMPARE(spanJ.count, spanA.count + spanB.count);
            // The expected bytes come from packetsA as filtered above, so with -e this also shows
            // that avimerge leaves out exactly the sound past the picture.
            QCOMPARE(spanJ.bytes, spanA.bytes + spanB.bytes);
            // The two lengths have to add up to the joined one: a hole or an overlap of 0.05 s or
            // more at the join fails here, even when no byte is missing.
            QVERIFY2(qAbs(spanJ.duration() - (spanA.duration() + spanB.duration())) < 0.05,
                     qPrintable(QString("stream %1: %2 s against %3 + %4 s")
                                    .arg(s)
                                    .arg(spanJ.duration())
                                    .arg(spanA.duration())
                                    .arg(spanB.duration())));
        }
        // At the join, the first packet of the second file in each stream: audio against video.
        const int videoCountA = MediaProbe::span(packetsA, 0).count;
        // Below 0 means not found; the check after the loop relies on it.
        double videoJoin = -1;
        QHash<int, int> seen;
        QHash<int, double> audioJoin;
        for (const auto& p : packetsJ) {
            // The packet's number within its own stream, from 0. If the first file gave 75
            // pictures, they have the numbers 0 to 74, and number 75 is the first picture of the
            // second file; the same holds for each sound.
            const int index = seen[p.stream]++;
            if (p.stream == 0 && index == videoCountA)
                videoJoin = p.time;
            if (p.stream > 0 && index == MediaProbe::span(packetsA, p.stream).count)
                audioJoin[p.stream] = p.time;
        }
        QVERIFY(videoJoin > 0);
        // Each sound stream must have shown such a packet, or the loop below would pass over it
        // without a word.
        QCOMPARE(audioJoin.size(), streams - 1);
        // inSync stands in the loop's condition, so the row that expects no sync skips the
        // comparison altogether. The tolerance of 0.04 s is one picture at 25 a second.
        for (auto it = audioJoin.cbegin(); inSync && it != audioJoin.cend(); ++it)
            QVERIFY2(
                qAbs(it.value() - videoJoin) <= 0.04 + 1e-6,
                qPrintable(QString("audio %1 at %2, video at %3").arg(it.value()).arg(videoJoin)));

        QString log;
        QVERIFY2(MediaProbe::playsToTheEnd(joined, &log), qPrintable(log));
        QVERIFY(leftovers().isEmpty());
    }

    // Files of the same streams are joined by their chunks: each file's data is in the join as
    // it was, and the header counts the frames of both. A cut into pieces is the way back.
    void joinAndSplitCopyTheChunksAsTheyAre()
    {
        const QString joined = file("xvid joined by chunks.avi");
        QCOMPARE(run(MediaPrograms::avimerge(),
                     {"-o", joined, "-i", file("xvid-a.avi"), file("xvid-b.avi")})
                     .exitCode,
                 0);
        const QByteArray a = read(file("xvid-a.avi"));
        const QByteArray b = read(file("xvid-b.avi"));
        const QByteArray j = read(joined);
        const QByteArray dataA = moviData(a);
        // The first file's data has to turn up as one unbroken run of bytes.
        const qsizetype at = j.indexOf(dataA);
        QVERIFY(at > 0);
        // The second file's data must start right where the first one's ends, with not a byte
        // between them.
        QCOMPARE(j.indexOf(moviData(b), at), at + dataA.size());
        QCOMPARE(frames(joined), frames(file("xvid-a.avi")) + frames(file("xvid-b.avi")));
        // Two counts of 0 would pass the sum above, so the total is checked on its own.
        QVERIFY(frames(joined) > 0);

        // Cut again into pieces: their data put end to end is the film's, their frames its own.
        const QString twice = file("xvid joined twice.avi");
        // The join is given twice as input, which doubles the film and leaves enough for at least
        // two pieces of one megabyte.
        QCOMPARE(run(MediaPrograms::avimerge(), {"-o", twice, "-i", joined, joined}).exitCode, 0);
        const QString base = file("chunk-piece");
        QCOMPARE(run(MediaPrograms::avisplit(), {"-i", twice, "-s", "1", "-o", base}).exitCode, 0);
        QByteArray data;
        int pieceFrames = 0;
        // Sorted by name, which is the order of the cuts since the numbers have leading zeros. The
        // data is put end to end below, so another order would not give the film back.
        const QStringList pieces =
            QDir(m_dir.path()).entryList({"chunk-piece-*.avi"}, QDir::Files, QDir::Name);
        QVERIFY(pieces.size() >= 2);
        for (const QString& piece : pieces) {
            data += moviData(read(file(piece)));
            pieceFrames += frames(file(piece));
        }
        // The last piece plays to its end: its index moved the most.
        QString log;
        QVERIFY2(MediaProbe::playsToTheEnd(file(pieces.last()), &log), qPrintable(log));
        QCOMPARE(data, moviData(read(twice)));
        QCOMPARE(pieceFrames, 2 * frames(joined));
    }

    // What the copy by chunks reads is not taken on trust: totals of a header that a writer
    // never filled in are counted again, neither a piece nor an added sound starts in the middle
    // of a chunk whose index entry is wrong, and the output's ".part" is never one of the inputs.
    void chunkCopyDistrustsWhatItReads()
    {
        // Totals left at 0: the join counts the frames from the indexes.
        QByteArray a = read(file("xvid-a.avi"));
        // Taken from the untouched film, as the measure for the join below.
        const int framesA = frames(file("xvid-a.avi"));
        const qsizetype avih = a.indexOf("avih");
        // Past the chunk's name and size (8 bytes), the total of frames is the fifth 32-bit field
        // of the main header, at 16. The first stream header, which is the picture's, keeps its
        // length at 32.
        a.replace(avih + 8 + 16, 4, QByteArray(4, '\0'));
        const qsizetype strh = a.indexOf("strh");
        a.replace(strh + 8 + 32, 4, QByteArray(4, '\0'));
        QVERIFY(write(file("no totals.avi"), a));
        // Makes sure that both totals are really gone: avifix has to see none before the join is
        // asked to count them.
        QCOMPARE(frames(file("no totals.avi")), 0);
        const QString joined = file("joined without totals.avi");
        QCOMPARE(run(MediaPrograms::avimerge(),
                     {"-o", joined, "-i", file("no totals.avi"), file("xvid-b.avi")})
                     .exitCode,
                 0);
        QCOMPARE(frames(joined), framesA + frames(file("xvid-b.avi")));

        // A key frame's entry two bytes off: no piece begins there.
        const QString twice = file("xvid four parts.avi");
        // Four parts make a film long enough to be cut several times, with key frames to spare
        // before and after the one that is spoilt.
        QCOMPARE(run(MediaPrograms::avimerge(),
                     {"-o", twice, "-i", file("xvid-a.avi"), file("xvid-b.avi"), file("xvid-a.avi"),
                      file("xvid-b.avi")})
                     .exitCode,
                 0);
        QByteArray film = read(twice);
        QVERIFY(!film.isEmpty());
        const qsizetype index = film.lastIndexOf("idx1");
        int keys = 0;
        // An index entry has 16 bytes: the chunk's name, its flags, its offset and its size, 4
        // bytes each. The 8 bytes skipped first are the index's own name and size.
        for (qsizetype e = index + 8; e + 16 <= film.size(); e += 16) {
            // The bit 0x10 in the first byte of the flags marks a key frame.
            const bool key = film.mid(e, 4) == "00dc" && (uchar(film[e + 4]) & 0x10);
            if (key && ++keys == 3) {
                // The offset of the third key frame is moved by two, so it points into the chunk's
                // name. The film's data itself stays as it was.
                const quint32 offset = qFromLittleEndian<quint32>(film.constData() + e + 8) + 2;
                qToLittleEndian(offset, film.data() + e + 8);
                break;
            }
        }
        // Fewer key frames than three would leave the film unspoilt and the test without meaning.
        QCOMPARE(keys, 3);
        QVERIFY(write(file("bad key entry.avi"), film));
        const Run split = run(MediaPrograms::avisplit(),
                              {"-i", file("bad key entry.avi"), "-s", "1", "-o", file("bad-key")});
        QVERIFY2(split.exitCode == 0, qPrintable(split.errors));
        const QStringList pieces =
            QDir(m_dir.path()).entryList({"bad-key-*.avi"}, QDir::Files, QDir::Name);
        QVERIFY(!pieces.isEmpty());
        for (const QString& piece : pieces) {
            // A piece cut where the wrong entry points would begin with "dc" and two bytes of the
            // size, not with a chunk's name such as "00dc". The check accepts two digits with dc,
            // db or wb, or else a LIST or JUNK chunk.
            const QByteArray first = moviData(read(file(piece))).left(4);
            QVERIFY2(QRegularExpression("^\\d\\d(dc|db|wb)$")
                             .match(QString::fromLatin1(first))
                             .hasMatch() ||
                         first == "LIST" || first == "JUNK",
                     qPrintable(piece + " starts with " + first.toHex()));
        }

        // The first frame's entry two bytes off, where an added sound would go first: the sound
        // never goes inside a chunk (the entries no longer follow one another).
        QByteArray shifted = read(file("xvid-a.avi"));
        // Searched from the index on, as the same name also stands before the frames in the data.
        const qsizetype firstFrame = shifted.indexOf("00dc", shifted.lastIndexOf("idx1"));
        QVERIFY(firstFrame > 0);
        qToLittleEndian(qFromLittleEndian<quint32>(shifted.constData() + firstFrame + 8) + 2,
                        shifted.data() + firstFrame + 8);
        QVERIFY(write(file("bad first entry.avi"), shifted));
        const QString withTrack = file("bad first entry with a track.avi");
        const Run added = run(MediaPrograms::avimerge(), {"-i", file("bad first entry.avi"), "-o",
                                                          withTrack, "-p", file("track.mp3")});
        QVERIFY2(added.exitCode == 0, qPrintable(added.errors));
        // chunksOf goes from chunk to chunk by their sizes, so a sound laid inside another chunk
        // would throw the walk off, and one of the next names would not match.
        for (const QByteArray& chunk : chunksOf(moviData(read(withTrack))))
            QVERIFY2(QRegularExpression("^(\\d\\d(dc|db|wb)|LIST|JUNK)$")
                         .match(QString::fromLatin1(chunk.left(4)))
                         .hasMatch(),
                     qPrintable("a chunk " + chunk.left(4).toHex()));

        // The output's partial name given as an input: refused, the input kept.
        const QString keep = file("keep.avi");
        // Exactly the name under which avimerge would write "keep.avi" before it is finished.
        QVERIFY(QFile::copy(file("xvid-b.avi"), keep + ".part"));
        const Run refused =
            run(MediaPrograms::avimerge(), {"-o", keep, "-i", keep + ".part", file("xvid-a.avi")});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY(refused.errors.contains("is also an input"));
        // An exit code alone would not show whether the input had been emptied before the refusal,
        // so its bytes are compared as well.
        QCOMPARE(read(keep + ".part"), read(file("xvid-b.avi")));
        QVERIFY(!QFileInfo::exists(keep));
        // Nor is it the added sound.
        QVERIFY(QFile::remove(keep + ".part") && QFile::copy(file("track.mp3"), keep + ".part"));
        const Run refusedSound = run(MediaPrograms::avimerge(),
                                     {"-i", file("xvid-a.avi"), "-o", keep, "-p", keep + ".part"});
        QCOMPARE(refusedSound.exitCode, 1);
        QCOMPARE(read(keep + ".part"), read(file("track.mp3")));
        QVERIFY(!QFileInfo::exists(keep));
        // Removed so that leftovers() finds nothing of this test later on.
        QFile::remove(keep + ".part");
        // Nor, for a split, the first piece's partial file.
        const QString piecePart = file("cut-0000.avi.part");
        QVERIFY(QFile::copy(file("xvid-a.avi"), piecePart));
        const Run refusedSplit =
            run(MediaPrograms::avisplit(), {"-i", piecePart, "-s", "1", "-o", file("cut")});
        QCOMPARE(refusedSplit.exitCode, 1);
        QVERIFY2(refusedSplit.errors.contains("is also an input"), qPrintable(refusedSplit.errors));
        QCOMPARE(read(piecePart), read(file("xvid-a.avi")));
        QFile::remove(piecePart);
    }

    // byChunks tells whether the sound is expected among the film's chunks at its own pace, which
    // asks for the extra check at the end of the test. streamCopy picks which program is run.
    void addedTrackComesAfterTheOthers_data()
    {
        QTest::addColumn<QString>("track");
        QTest::addColumn<QString>("encoding"); // of a track made here; empty: made beforehand
        QTest::addColumn<bool>("byChunks");
        QTest::addColumn<bool>("streamCopy"); // the stream copy beside avimerge, run itself
        QTest::newRow("MP3") << "track.mp3"
                             << "" << true << false;
        QTest::newRow("AC3") << "track.ac3"
                             << "" << true << false;
        QTest::newRow("WAV") << "track.wav"
                             << "" << true << false;
        // Frames of odd sizes, which chunks pad; an ID3 tag before them.
        QTest::newRow("MP3 44.1 kHz stereo")
            << "stereo.mp3"
            << "-ar 44100 -ac 2 -c:a libmp3lame -b:a 128k" << true << false;
        // Frames larger than 1152 bytes: a block as large as a frame keeps the sound's pace.
        QTest::newRow("MP3 32 kHz 320 kbit/s")
            << "large frames.mp3"
            << "-ar 32000 -ac 2 -c:a libmp3lame -b:a 320k" << true << false;
        QTest::newRow("MP3 22.05 kHz (576 samples a frame)")
            << "low.mp3"
            << "-ar 22050 -c:a libmp3lame -b:a 64k" << true << false;
        QTest::newRow("AC3 5.1 44.1 kHz") << "surround.ac3"
                                          << "-ar 44100 -ac 6 -c:a ac3 -b:a 448k" << true << false;
        QTest::newRow("WAV 8-bit stereo") << "small.wav"
                                          << "-ac 2 -c:a pcm_u8" << true << false;
        // Not framed by the chunk copy: the stream copy adds them.
        QTest::newRow("MP2") << "track.mp2"
                             << "-c:a mp2 -b:a 192k" << false << false;
        QTest::newRow("MP3 32 kHz 320 kbit/s, by the stream copy")
            << "large frames.mp3"
            << "-ar 32000 -ac 2 -c:a libmp3lame -b:a 320k" << false << true;
        QTest::newRow("WAV 24-bit (extensible format)") << "wide.wav"
                                                        << "-ac 2 -c:a pcm_s24le" << false << false;
    }
    void addedTrackComesAfterTheOthers()
    {
        QFETCH(QString, track);
        QFETCH(QString, encoding);
        QFETCH(bool, byChunks);
        QFETCH(bool, streamCopy);
        // Made once and then reused: two rows share "large frames.mp3". The encoding is cut at
        // spaces, while the file's name stays one argument.
        if (!encoding.isEmpty() && !QFileInfo::exists(file(track)))
            QVERIFY(make("ffmpeg",
                         QStringList{"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "sine=frequency=330:sample_rate=48000", "-t", "4"} +
                             encoding.split(' ') + QStringList{file(track)}));
        const QString input = file("xvid-a.avi");
        // The name tells the two programs apart, as both add the same track to the same film.
        const QString output =
            file(QString("with %1%2.avi").arg(track, streamCopy ? " copied" : ""));
        // The path is resolved through links first, since avimerge-remux is looked for beside the
        // real avimerge and not beside a link to it.
        const QString program =
            streamCopy ? QFileInfo(QFileInfo(MediaPrograms::avimerge()).canonicalFilePath())
                             .dir()
                             .filePath("avimerge-remux")
                       : MediaPrograms::avimerge();
        const Run merge = run(program, {"-i", input, "-o", output, "-p", file(track)});
        QVERIFY2(merge.exitCode == 0, qPrintable(merge.errors));
        QCOMPARE(MediaProbe::foundAudioStreams(output), MediaProbe::foundAudioStreams(input) + 1);
        const auto packets = MediaProbe::packets(output);
        // The film has its picture as stream 0 and its own sound as stream 1, so an added track
        // that comes after the others is stream 2.
        const auto added = MediaProbe::span(packets, 2);
        const auto source = MediaProbe::span(MediaProbe::packets(file(track)), 0);
        QVERIFY2(
            qAbs(added.duration() - source.duration()) < 0.05,
            qPrintable(QString("%1 s against %2 s").arg(added.duration()).arg(source.duration())));
        // Together with the length compared above, this shows that the sound was copied and not
        // encoded again.
        QCOMPARE(added.bytes, source.bytes);
        QVERIFY(added.start < 0.001); // from the start of the film
        // The film's pictures must not change in number through the addition.
        QCOMPARE(MediaProbe::span(packets, 0).count,
                 MediaProbe::span(MediaProbe::packets(input), 0).count);
        QString log;
        QVERIFY2(MediaProbe::playsToTheEnd(output, &log), qPrintable(log));
        if (byChunks)
            checkSoundLaidAmongTheChunks(input, output, source.duration());
    }

    // Stopped while it writes the part of a sound that goes on after the film: an error, and
    // neither the output nor its partial file.
    void stopWhileTheSoundIsWrittenLeavesNothing()
    {
        const QString wav = file("long silence.wav");
        QFile sound(wav);
        QVERIFY(sound.open(QIODevice::WriteOnly));
        const quint32 bytes = 64u << 20; // 350 s of 16-bit stereo at 48 kHz
        // The four dashes keep the place of the file's size, which is filled in once the header's
        // length is known.
        QByteArray header("RIFF----WAVEfmt ");
        const auto add32 = [&header](quint32 v) {
            header.append(reinterpret_cast<const char*>(&v), 4);
        };
        const auto add16 = [&header](quint16 v) {
            header.append(reinterpret_cast<const char*>(&v), 2);
        };
        // The format's 16 bytes: plain PCM, 2 channels, 48000 samples a second, 192000 bytes a
        // second, 4 bytes for a sample of both channels, 16 bits for one.
        add32(16);
        add16(1);
        add16(2);
        add32(48000);
        add32(48000 * 4);
        add16(4);
        add16(16);
        header.append("data");
        add32(bytes);
        // The size counts what follows its own field, so 8 bytes are taken off: the header's 44
        // bytes give 36 + 67108864 = 67108900.
        qToLittleEndian(quint32(header.size() - 8 + bytes), header.data() + 4);
        // Growing the file fills it with zeros, which is silence in 16-bit sound, without 64
        // megabytes having to be written here.
        QVERIFY(sound.write(header) == header.size() && sound.resize(header.size() + bytes));
        sound.close();

        const QString output = file("stopped with a track.avi");
        QProcess merge;
        merge.start(MediaPrograms::avimerge(), {"-i", file("xvid-a.avi"), "-o", output, "-p", wav});
        QVERIFY(merge.waitForStarted());
        const auto pid = static_cast<pid_t>(merge.processId());
        QVERIFY(pid > 0);
        // The film is copied and the sound that goes on after it is being written: the program
        // is held there, then asked to stop.
        const qint64 film = QFileInfo(file("xvid-a.avi")).size();
        // Bounds the wait below to 30 seconds, should the partial file never grow as expected.
        QElapsedTimer clock;
        clock.start();
        // A partial file one megabyte larger than the film has the film behind it and is in the
        // sound. The look is repeated every 0.1 ms, because the copy is fast; an output under its
        // final name ends the wait as well, the program being done by then.
        while (QFileInfo(output + ".part").size() < film + (1 << 20) &&
               !QFileInfo::exists(output) && clock.elapsed() < 30000)
            QThread::usleep(100);
        ::kill(pid, SIGSTOP);
        // Checked while the program is held. SIGINT is sent before SIGCONT, so it is already
        // pending when the program wakes and cannot arrive after the work is done.
        QVERIFY2(QFileInfo::exists(output + ".part"),
                 "the program ended before it could be stopped");
        ::kill(pid, SIGINT);
        ::kill(pid, SIGCONT);
        QVERIFY(merge.waitForFinished(60000));
        // Ended by the signal itself or by an exit code of its own: both tell the caller that
        // there is no film.
        QVERIFY(merge.exitStatus() == QProcess::CrashExit || merge.exitCode() != 0);
        QVERIFY(!QFileInfo::exists(output));
        QVERIFY(leftovers().isEmpty());
        QFile::remove(wav);
    }

    void splitPiecesFitAndStartOnKeyFrames()
    {
        // A file of a few megabytes: the H.264 pair joined three times over.
        const QString big = file("long.avi");
        // Inputs may be named more than once; the frames of the whole are counted from the result
        // further down.
        QVERIFY(
            run(MediaPrograms::avimerge(), {"-o", big, "-i", file("h264-a.avi"), file("h264-b.avi"),
                                            file("h264-a.avi"), file("h264-b.avi")})
                .exitCode == 0);
        const QString base = file("piece");
        const Run split = run(MediaPrograms::avisplit(), {"-i", big, "-s", "1", "-o", base});
        QVERIFY2(split.exitCode == 0, qPrintable(split.errors));
        const QStringList pieces =
            QDir(m_dir.path()).entryList({"piece-*.avi"}, QDir::Files, QDir::Name);
        QVERIFY(pieces.size() >= 2);
        // Hides the helper of the same name within this test: the count comes from the packets and
        // not from the header.
        int frames = 0;
        for (int i = 0; i < pieces.size(); ++i) {
            // Numbers start at 0 and have four digits, without a gap: "piece-0000.avi",
            // "piece-0001.avi".
            QCOMPARE(pieces[i], QString("piece-%1.avi").arg(i, 4, 10, QChar('0')));
            const QString piece = file(pieces[i]);
            // "-s 1" is a limit of 1048576 bytes on the whole file, headers and index included.
            QVERIFY2(QFileInfo(piece).size() <= 1048576, qPrintable(pieces[i]));
            const auto packets = MediaProbe::packets(piece);
            // The first packet of the file may be sound, so the first one of the picture is looked
            // for; the comparison with cend() comes before it is used.
            const auto firstVideo = std::find_if(packets.cbegin(), packets.cend(),
                                                 [](const auto& p) { return p.stream == 0; });
            QVERIFY(firstVideo != packets.cend() && firstVideo->key);
            frames += MediaProbe::span(packets, 0).count;
            QVERIFY(MediaProbe::playsToTheEnd(piece));
        }
        // The sum shows that no frame was lost at a cut and none written into two pieces.
        QCOMPARE(frames, MediaProbe::span(MediaProbe::packets(big), 0).count);
    }

    // Key frames 10 s apart at a high rate: each interval is larger than a piece. No piece is
    // left holding a frame or two, and a piece that exists is never replaced.
    void longKeyFrameIntervals()
    {
        const QString input = file("long-gop.avi");
        // 12 s at 25 a second are 300 frames, and "-g 250" lets the key frames lie 250 apart. At
        // the 3000 kbit/s asked for, 10 s take about 3.75 megabytes, well over a piece's size of
        // one.
        QVERIFY(make("ffmpeg", {"-nostdin",
                                "-loglevel",
                                "error",
                                "-f",
                                "lavfi",
                                "-i",
                                "testsrc2=size=640x480:rate=25",
                                "-f",
                                "lavfi",
                                "-i",
                                "sine=frequency=440:sample_rate=48000",
                                "-t",
                                "12",
                                "-c:v",
                                "mpeg4",
                                "-g",
                                "250",
                                "-b:v",
                                "3000k",
                                "-c:a",
                                "libmp3lame",
                                input}));
        const Run split =
            run(MediaPrograms::avisplit(), {"-i", input, "-s", "1", "-o", file("sparse")});
        QVERIFY2(split.exitCode == 0, qPrintable(split.errors));
        const QStringList pieces =
            QDir(m_dir.path()).entryList({"sparse-*.avi"}, QDir::Files, QDir::Name);
        QVERIFY(!pieces.isEmpty());
        int frames = 0;
        for (const QString& piece : pieces) {
            const int count = MediaProbe::span(MediaProbe::packets(file(piece)), 0).count;
            // More than a second of film in each piece. A splitter that started a new piece as
            // soon as the size was passed could leave a scrap behind.
            QVERIFY2(count > 25, qPrintable(QString("%1: %2 frames").arg(piece).arg(count)));
            frames += count;
        }
        QCOMPARE(frames, MediaProbe::span(MediaProbe::packets(input), 0).count);

        // It is the second piece's name that is taken, so the splitter meets the earlier file
        // after its first piece has been planned or written.
        QFile kept(file("again-0001.avi"));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("earlier");
        kept.close();
        const Run again =
            run(MediaPrograms::avisplit(), {"-i", input, "-s", "1", "-o", file("again")});
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.errors.contains("already exists"), qPrintable(again.errors));
        // Read back from the disk, to see that the refusal came before the file was opened for
        // writing.
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("earlier"));
        QVERIFY(leftovers().isEmpty());
    }

    void cutInTwoKeepsEveryStream()
    {
        const QString input = file("h264-a.avi");
        // The other way to cut: at a time, 2 s here, into two files named by the caller.
        const Run cut =
            run(MediaPrograms::avisplit(),
                {"-i", input, "-t", "2", "-a", file("first.avi"), "-b", file("second.avi")});
        QVERIFY2(cut.exitCode == 0, qPrintable(cut.errors));
        // The progress is printed on the standard output, with a percentage in parentheses.
        QVERIFY(cut.output.contains("%)"));
        const int streams = MediaProbe::streams(input).size();
        QCOMPARE(MediaProbe::streams(file("first.avi")).size(), streams);
        QCOMPARE(MediaProbe::streams(file("second.avi")).size(), streams);
        const auto second = MediaProbe::packets(file("second.avi"));
        // The second file has to begin its picture on a key frame, as nothing before it is there
        // to decode from.
        QVERIFY(std::find_if(second.cbegin(), second.cend(), [](const auto& p) {
                    return p.stream == 0;
                })->key);
        // Wherever the cut falls, the two files together hold the pictures of the whole.
        QCOMPARE(MediaProbe::span(MediaProbe::packets(file("first.avi")), 0).count +
                     MediaProbe::span(second, 0).count,
                 MediaProbe::span(MediaProbe::packets(input), 0).count);
        // A time past the end of the film is an error, and not a first file with everything and an
        // empty second one.
        const Run late = run(MediaPrograms::avisplit(),
                             {"-i", input, "-t", "999", "-a", file("x.avi"), "-b", file("y.avi")});
        QCOMPARE(late.exitCode, 1);
        QVERIFY(leftovers().isEmpty());
    }

    void describesWhatFfprobeSees_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("XviD + MP3") << "xvid-a.avi";
        QTest::newRow("MPEG-4 + AC3") << "lavc-a.avi";
        // The film with two tracks is the one that puts the counting of lines from the end to the
        // test.
        QTest::newRow("H.264 + two tracks") << "h264-a.avi";
    }
    void describesWhatFfprobeSees()
    {
        QFETCH(QString, name);
        const Run fix = run(MediaPrograms::avifix(), {"-i", file(name)});
        QCOMPARE(fix.exitCode, 0);
        // ffprobe's account of the same file is the measure for avifix's text in what follows.
        const QJsonArray streams = MediaProbe::streams(file(name));
        const QJsonObject video = streams.at(0).toObject();
        const QString text = fix.output;
        // The label is 12 characters long, and the rate is read from the 5 after it, as in
        // "25.00".
        const qsizetype v = text.indexOf("[avilib] V: ");
        QVERIFY(v >= 0);
        // ffprobe gives the rate as a fraction: "25/1" is 25, and "30000/1001" is 29.97 once
        // rounded to two decimals as in avifix's text.
        const QStringList rate = video.value("r_frame_rate").toString().split('/');
        QCOMPARE(text.mid(v + 12, 5).toDouble(),
                 qRound(rate[0].toDouble() / rate[1].toDouble() * 100) / 100.0);
        // 8 is the length of ", width=". Four characters are taken and cut at the comma, so both
        // "352," and "1280" read well.
        QCOMPARE(text.mid(text.indexOf(", width=") + 8, 4).section(',', 0, 0).toInt(),
                 video.value("width").toInt());
        QCOMPARE(text.mid(text.indexOf(", height=") + 9, 4).trimmed().toInt(),
                 video.value("height").toInt());
        QCOMPARE(text.mid(text.indexOf("codec=") + 6, 4),
                 video.value("codec_tag_string").toString());
        QCOMPARE(text.mid(text.indexOf(", frames=") + 9, 8).section(',', 0, 0).toInt(),
                 video.value("nb_frames").toString().toInt());

        // The tools window finds track k of M in the lines L-2M+2k-1 and L-2M+2k.
        const QStringList all = lines(text);
        // The text ends with a line break, so the list has one entry more than there are lines.
        // The positions below count on it.
        QVERIFY(all.last().isEmpty());
        // The first stream is the picture; the others are sounds.
        const int tracks = streams.size() - 1;
        for (int k = 0; k < tracks; ++k) {
            const QJsonObject audio = streams.at(k + 1).toObject();
            // With 2 tracks and 9 lines the list has 10 entries: track 0 is at 10 - 4 - 1 = 5 and
            // 6, track 1 at 7 and 8, the last line of text.
            const QString track = all[all.size() - 2 * tracks + 2 * k - 1] + "\n" +
                                  all[all.size() - 2 * tracks + 2 * k];
            QCOMPARE(track.mid(track.indexOf("A: ") + 3, 5).toInt(),
                     audio.value("sample_rate").toString().toInt());
            QCOMPARE(track.mid(track.indexOf("channels=") + 9, 1).toInt(),
                     audio.value("channels").toInt());
            const QString format = track.mid(track.indexOf("format=") + 7).section(',', 0, 0);
            // Compared as numbers, since the two may write a different count of zeros: "0x55" and
            // "0x0055" are both 85.
            QCOMPARE(format.toUInt(nullptr, 16),
                     audio.value("codec_tag").toString().toUInt(nullptr, 16));
            QVERIFY(format.startsWith("0x") && format == format.toLower());
            // ffprobe counts bits and avifix kilobits: 128000 against 128.
            QCOMPARE(track.mid(track.indexOf("bitrate=") + 8, 4).trimmed().toInt(),
                     audio.value("bit_rate").toString().toInt() / 1000);
            QVERIFY(track.contains("CBR") || track.contains("VBR"));
        }
    }

    void codeChangeTouchesOnlyTheCode()
    {
        const QString original = file("xvid-a.avi");
        const QString copy = file("fourcc.avi");
        // QFile::copy does not replace a file, so a copy from before has to go first.
        QFile::remove(copy);
        QVERIFY(QFile::copy(original, copy));
        QCOMPARE(run(MediaPrograms::avifix(), {"-i", copy, "-F", "DIVX"}).exitCode, 0);
        QFile a(original), b(copy);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray before = a.readAll(), after = b.readAll();
        QCOMPARE(after.size(), before.size());
        // The two codes differ in each of their four letters, so a code written in two places
        // gives 8 differing bytes, and one more would mean that something else was touched.
        int differences = 0;
        for (int i = 0; i < before.size(); ++i)
            differences += before[i] != after[i];
        QCOMPARE(differences, 8); // "XVID" -> "DIVX" twice
        QVERIFY(run(MediaPrograms::avifix(), {"-i", copy}).output.contains("codec=DIVX"));
        QCOMPARE(MediaProbe::streams(copy).at(0).toObject().value("codec_tag_string").toString(),
                 QStringLiteral("DIVX"));
        // Setting the old code again has to give back the very bytes of the original.
        QCOMPARE(run(MediaPrograms::avifix(), {"-i", copy, "-F", "XVID"}).exitCode, 0);
        // Closed and opened again, to read the file from its start as it now is on the disk.
        b.close();
        QVERIFY(b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), before);
    }

    void differentFormatsAreNotJoined()
    {
        const QString output = file("mixed.avi");
        const Run merge = run(MediaPrograms::avimerge(),
                              {"-o", output, "-i", file("xvid-a.avi"), file("h264-a.avi")});
        QCOMPARE(merge.exitCode, 1);
        // The two films differ in their codec and in their number of sounds, and either may be the
        // reason given.
        QVERIFY(merge.errors.contains("cannot be joined") || merge.errors.contains("streams"));
        QVERIFY(!QFileInfo::exists(output));
        QVERIFY(leftovers().isEmpty());
    }

    // Damaged and foreign inputs: a clear error or a best effort, never a crash, never a
    // half-written output under the output name.
    void badInputs_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("zero bytes") << "empty";
        QTest::newRow("text named .avi") << "text";
        QTest::newRow("truncated in the middle") << "half";
        QTest::newRow("index cut off") << "noindex";
        QTest::newRow("header only") << "header";
    }
    void badInputs()
    {
        QFETCH(QString, damage);
        const QString bad = file("bad-" + damage + ".avi");
        QFile source(file("xvid-a.avi"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        // Stays empty for "empty", which none of the branches below names.
        QByteArray content;
        if (damage == "text")
            content = "This is a text file, not a film.\n";
        else if (damage == "half")
            content = bytes.left(bytes.size() / 2);
        else if (damage == "noindex")
            content = bytes.left(bytes.lastIndexOf("idx1"));
        else if (damage == "header")
            content = bytes.left(2000);
        QFile out(bad);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
        out.close();

        // The bad file goes through each program in turn: described, joined with itself, given a
        // track, and cut.
        const QList<QPair<QString, QStringList>> runs = {
            {MediaPrograms::avifix(), {"-i", bad}},
            {MediaPrograms::avimerge(), {"-o", file("bad-joined.avi"), "-i", bad, bad}},
            {MediaPrograms::avimerge(),
             {"-i", bad, "-o", file("bad-track.avi"), "-p", file("track.mp3")}},
            {MediaPrograms::avisplit(), {"-i", bad, "-s", "1", "-o", file("bad-piece")}},
        };
        for (const auto& [program, arguments] : runs) {
            const Run result = run(program, arguments);
            QVERIFY2(!result.crashed, qPrintable(program));
            // A program may make the best of a damaged film and end with 0, but if it fails it has
            // to say something on its error output.
            QVERIFY2(result.exitCode == 0 || !result.errors.trimmed().isEmpty(),
                     qPrintable(program));
        }
        // With no bytes or plain text there is nothing to make the best of, so here each run has
        // to fail.
        if (damage == "empty" || damage == "text") {
            for (const auto& [program, arguments] : runs)
                QVERIFY(run(program, arguments).exitCode != 0);
            QVERIFY(!QFileInfo::exists(file("bad-joined.avi")));
        }
        QVERIFY(leftovers().isEmpty());
        for (const char* name : {"bad-joined.avi", "bad-track.avi"})
            QFile::remove(file(name));
        // Pieces saved from a damaged film are removed, because avisplit refuses a name that
        // exists: the next row would then see that refusal and not the effect of its own damage.
        for (const QString& piece : QDir(m_dir.path()).entryList({"bad-piece*"}))
            QFile::remove(file(piece));
    }

    void missingFilesAreNamed()
    {
        const Run merge =
            run(MediaPrograms::avimerge(),
                {"-o", file("never.avi"), "-i", file("xvid-a.avi"), "/nonexistent/b.avi"});
        // The first input is sound and the second is missing: the join has to stop, name the
        // missing one and leave no film made of the first alone.
        QCOMPARE(merge.exitCode, 1);
        QVERIFY(merge.errors.contains("/nonexistent/b.avi"));
        QVERIFY(!QFileInfo::exists(file("never.avi")));
        const Run fix = run(MediaPrograms::avifix(), {"-i", "/nonexistent/c.avi"});
        QCOMPARE(fix.exitCode, 1);
        QVERIFY(fix.errors.contains("/nonexistent/c.avi"));
    }

    // A disk that fills up: the write fails, the program says so and leaves nothing behind.
    void fullDiskLeavesNoOutput()
    {
        const QString output = file("full.avi");
        QProcess shell;
        // The shell limits the size of a file, which stands in for a full disk. Passing the limit
        // would normally kill the program by SIGXFSZ; ignored here, and still ignored after exec,
        // the signal gives way to a write that fails. "$0" is avimerge and "$@" its arguments, so
        // their spaces survive.
        shell.start("/bin/sh", {"-c", "ulimit -f 200; trap '' XFSZ; exec \"$0\" \"$@\"",
                                MediaPrograms::avimerge(), "-o", output, "-i", file("xvid-a.avi"),
                                file("xvid-b.avi")});
        QVERIFY(shell.waitForFinished(60000));
        // A normal exit shows that the program met the failed write itself and was not ended by
        // the signal.
        QCOMPARE(shell.exitStatus(), QProcess::NormalExit);
        QCOMPARE(shell.exitCode(), 1);
        QVERIFY(QString::fromUtf8(shell.readAllStandardError()).contains("cannot"));
        QVERIFY(!QFileInfo::exists(output));
        QVERIFY(leftovers().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAviTools)
#include "tst_AviTools.moc"
