/*
 * Makes small films and sounds with known tones, runs the command-line tools on them as a separate
 * process, and measures what comes out. initTestCase() has to come first, since the other tests
 * read its fixtures through m_home. Each row of made_data() pairs a command line with the files it
 * should leave and an Expected for each; made() runs it in a folder of its own and hands every
 * file to verifyContent(). Because each fixture track has its own tone, a tool that takes the
 * wrong track is found by measuring hertz. Separate tests join a cut film again, record what the
 * preview plays, and read the output of "inspect".
 */
#include "MediaProbe.h"
#include "TestHome.h"
#include "foundation/Localizer.h"
#include "foundation/TaskStore.h"
#include "tools/TheToolsControl.h"
#include "tools/Workshop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// What a row expects of the file a tool made.
struct Expected
{
    // In hertz. The length of the list is also the number of sound tracks the file must have, so
    // an empty list demands a file without sound.
    QList<int> tones;   // the tone of each sound track, in order
    // Counted at 25 frames a second, the rate of every fixture: 12 s make 300.
    int frames = -1;    // of the picture, ± 2; -1: no picture
    // A default QSize is invalid, which is how verifyContent() knows to skip the check.
    QSize size;         // of the picture, when given
    QString fourcc;     // when given
    double seconds = 0; // how long the film or sound lasts, ± 0.3; 0: not checked
};

// The fixtures' tones and lengths, made once for every row.
constexpr int kFirst = 440;   // track 1 of the films, 48 kHz
// The tones must stay further apart than the 3 % that verifyContent() allows. The nearest pair,
// 440 and 550, may be off by 13.2 and 16.5 Hz, so their ranges do not meet and one track cannot
// pass for another.
constexpr int kSecond = 1000; // track 2, 44.1 kHz
constexpr int kOther = 660;
constexpr int kAdded = 550;

} // namespace

// QTest columns and QFETCH carry values through QMetaType, which has to know Expected before
// QList<Expected> can be a column. The macro must stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Expected)

// What is inside each file the tools make, with the real programs: the tone each sound track
// carries, how long it lasts against its picture, the picture's frames, size and code. The
// tools run from the terminal, as a user's script would run them, on small films made here.
class TestToolContent : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Counted up before each use, by made() and by the preview test alike, so that outputs never
    // share a path. Many rows produce the same name, such as "two (re-encoded).avi", and would
    // otherwise meet in one folder.
    int m_row = 0;

    // An empty name gives the fixtures' folder itself, which initTestCase() uses to create it.
    QString file(const QString& name) const { return m_home->filePath("files/" + name); }

    struct Run
    {
        int exitCode = -1;
        QString output;
    };
    // Runs one tool to its end, for ten minutes at most. The arguments go to the program as a
    // list, without a shell, so names with spaces and brackets such as "two (part 1).avi" need no
    // quoting.
    Run cli(const QStringList& arguments)
    {
        QProcess process;
        // Error messages land in the same text as normal output, so a failed check can show them
        // and the refusal of a junk file can be searched for in one place.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(m_home->path());
        process.start(CLI_PROGRAM, QStringList{"tools"} + arguments);
        process.waitForFinished(600000);
        return {process.exitCode(), QString::fromUtf8(process.readAll())};
    }

    // Latin-1 bytes in a tag, as many files carry them: ffmpeg prints them as they are.
    static bool tagInLatin1(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        QByteArray bytes = f.readAll();
        f.close();
        // The replacement is four bytes long like the placeholder, so the sizes and offsets stored
        // in the AVI or WAV stay right. A longer or shorter tag would shift everything behind it.
        // The last byte, 0xE9, is "é" in Latin-1 but not valid UTF-8 on its own.
        bytes.replace("cafX", "caf\xe9");
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

    // Full paths sorted by name. made() compares them in this order, so a row has to list its
    // files sorted too: "two (part 1).avi" before "two (part 2).avi".
    static QStringList filesIn(const QString& folder)
    {
        QStringList found;
        for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
            found << QDir(folder).filePath(name);
        return found;
    }

    // The sound tracks' tones and lengths, the picture's frames and length, against a row.
    void verifyContent(const QString& made, const Expected& e)
    {
        // The packets are read once and serve the picture and every sound track below. A failed
        // check returns from this method only: the test is marked as failed, but the caller
        // carries on with its next statement.
        const QList<MediaProbe::Packet> packets = MediaProbe::packets(made);
        const QJsonArray streams = MediaProbe::streams(made);
        QList<int> audioStreams;
        // Holds the index of the first video stream; later ones are passed over. It stays -1 when
        // there is none.
        int video = -1;
        for (const QJsonValue& value : streams) {
            const QJsonObject s = value.toObject();
            if (s.value("codec_type").toString() == "audio")
                audioStreams << s.value("index").toInt();
            else if (s.value("codec_type").toString() == "video" && video < 0)
                video = s.value("index").toInt();
        }
        const QString name = QFileInfo(made).fileName();
        // Has to come before the loop over the tones, which uses the same position in both lists.
        // With fewer streams than tones, audioStreams[track] would run past the end.
        QCOMPARE(audioStreams.size(), e.tones.size());
        // Stays 0 for a file without a picture, which switches off the comparisons between sound
        // and picture further down.
        double picture = 0;
        if (e.frames >= 0) {
            QVERIFY2(video >= 0, qPrintable(name + " has no picture"));
            // Frames by their times: an AVI repeats a frame with an empty chunk, which ffprobe
            // does not list as a packet.
            const MediaProbe::StreamSpan span = MediaProbe::span(packets, video);
            picture = span.duration();
            // The end time is turned into frames at 25 a second. A picture ending at 11.96 s
            // counts as 299 and passes for 300; one ending at 11.8 s counts as 295 and fails.
            const int frames = qRound(span.end * 25);
            QVERIFY2(
                qAbs(frames - e.frames) <= 2,
                qPrintable(
                    QString("%1: %2 frames, %3 expected").arg(name).arg(frames).arg(e.frames)));
            // The stream's index is used as its position in the array, so this relies on streams()
            // listing the streams in index order from 0.
            const QJsonObject v = streams.at(video).toObject();
            if (e.size.isValid())
                QCOMPARE(QSize(v.value("width").toInt(), v.value("height").toInt()), e.size);
            if (!e.fourcc.isEmpty())
                QCOMPARE(v.value("codec_tag_string").toString(), e.fourcc);
        } else {
            // A row without frames demands that no video stream exists at all, so a sound file
            // that still carries the picture fails.
            QCOMPARE(video, -1);
        }
        for (int track = 0; track < e.tones.size(); ++track) {
            // Tracks count from 0 here, whereas the tools' --track option and the messages below
            // count from 1.
            const MediaProbe::Tone tone = MediaProbe::tone(made, track);
            QVERIFY2(qAbs(tone.hertz - e.tones[track]) <= e.tones[track] * 0.03,
                     qPrintable(QString("%1, track %2: %3 Hz, %4 Hz expected")
                                    .arg(name)
                                    .arg(track + 1)
                                    .arg(tone.hertz)
                                    .arg(e.tones[track])));
            // The length by the track's packets, compared with the picture's span, which comes
            // from the same packet list. The row's seconds are compared with tone.seconds instead.
            const double sound = MediaProbe::span(packets, audioStreams[track]).duration();
            // Tighter than the check against the row: for a picture of 12 s, a sound of 11.75 s is
            // within 0.3 s of the expected length but fails here, as it is 0.25 s short of its
            // picture.
            if (picture > 0)
                QVERIFY2(qAbs(sound - picture) <= 0.2,
                         qPrintable(QString("%1, track %2: %3 s of sound for %4 s of picture")
                                        .arg(name)
                                        .arg(track + 1)
                                        .arg(sound)
                                        .arg(picture)));
            if (e.seconds > 0)
                QVERIFY2(qAbs(tone.seconds - e.seconds) <= 0.3,
                         qPrintable(QString("%1, track %2: %3 s, %4 s expected")
                                        .arg(name)
                                        .arg(track + 1)
                                        .arg(tone.seconds)
                                        .arg(e.seconds)));
        }
        // Needed besides the loop above, because a silent film has no track through which its
        // length would be checked.
        if (e.seconds > 0 && picture > 0)
            QVERIFY2(qAbs(picture - e.seconds) <= 0.3,
                     qPrintable(QString("%1: %2 s of picture").arg(name).arg(picture)));
    }

    // The rate each sound track's AVI header declares, as avifix reads it.
    static QList<int> declaredRates(const QString& avi)
    {
        QProcess avifix;
        avifix.start(TEVANOR_AVIFIX, {"-i", avi});
        avifix.waitForFinished(60000);
        QList<int> rates;
        // A line "[avilib] A: 48000 Hz" yields 48000. The rates come in the order avifix prints
        // them, and made() compares them in that order. If no line matches, the list is empty.
        static const QRegularExpression line("\\[avilib\\] A: (\\d+) Hz");
        for (auto it = line.globalMatch(QString::fromLatin1(avifix.readAllStandardOutput()));
             it.hasNext();)
            rates << it.next().captured(1).toInt();
        return rates;
    }

private slots:
    void initTestCase()
    {
        // Set before any program is started, since child processes inherit the environment as it
        // is at that moment.
        qputenv("TEVANOR_RESOURCES", QByteArray());
        Localizer::instance().setLanguage("en");
        // file() reads through m_home, so this has to exist before the first fixture path is
        // built.
        m_home = std::make_unique<TestHome>();
        QVERIFY(TaskStore::createFolders());
        QVERIFY(QDir().mkpath(file({})));
        // Builds one ffmpeg input, for example "sine=frequency=440:sample_rate=48000". Neither
        // this source nor the test picture ends by itself, so each command needs a -t to set the
        // length.
        const auto sine = [](int hertz, int rate) {
            return QStringList{
                "-f", "lavfi", "-i",
                QStringLiteral("sine=frequency=%1:sample_rate=%2").arg(hertz).arg(rate)};
        };
        // Given first, the picture is ffmpeg's input 0 and the tones that follow are 1 and 2. The
        // -map options count on that order: "1:a" becomes track 1 and "2:a" track 2.
        const QStringList picture{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25"};
        // An XviD film with two MP3 tracks of different rates, one of them tagged in Latin-1.
        QVERIFY(MediaProbe::ffmpeg(
            picture + sine(kFirst, 48000) + sine(kSecond, 44100) +
            QStringList{"-t",         "12",   "-map",      "0:v",        "-map",
                        "1:a",        "-map", "2:a",       "-c:v",       "mpeg4",
                        "-vtag",      "XVID", "-q:v",      "5",          "-c:a",
                        "libmp3lame", "-b:a", "128k",      "-ac:a:0",    "2",
                        "-g",         "25",   "-metadata", "title=cafX", file("two.avi")}));
        // Only possible once ffmpeg has written the file with the plain placeholder in its title.
        QVERIFY(tagInLatin1(file("two.avi")));
        // One sound track and 8 s, so 200 frames. With a tone and a length unlike those of
        // two.avi, the two films cannot be taken for each other.
        QVERIFY(
            MediaProbe::ffmpeg(picture + sine(kOther, 44100) +
                               QStringList{"-t", "8", "-c:v", "mpeg4", "-vtag", "XVID", "-q:v", "5",
                                           "-c:a", "libmp3lame", "-b:a", "128k", file("one.avi")}));
        // An AVI whose sound is AC3, as films copied from a DVD carry it.
        QVERIFY(MediaProbe::ffmpeg(picture + sine(kOther, 48000) +
                                   QStringList{"-t", "8", "-c:v", "mpeg4", "-vtag", "XVID", "-q:v",
                                               "5", "-c:a", "ac3", "-b:a", "192k", "-ac", "2",
                                               file("ac3.avi")}));
        // An MPEG program stream with two AC3 tracks as a DVD writes them (0x80, 0x81).
        QVERIFY(
            MediaProbe::ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25"} +
                               sine(kFirst, 48000) + sine(kSecond, 48000) +
                               QStringList{"-t", "12", "-map", "0:v", "-map", "1:a", "-map", "2:a",
                                           "-c:v", "mpeg2video", "-b:v", "2M", "-c:a", "ac3",
                                           "-b:a", "192k", "-f", "vob", file("two.mpg")}));
        QVERIFY(
            MediaProbe::ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25"} +
                               sine(kOther, 48000) +
                               QStringList{"-t", "8", "-c:v", "mpeg1video", "-b:v", "1M", "-c:a",
                                           "mp2", "-b:a", "192k", file("mp2.mpg")}));
        QVERIFY(MediaProbe::ffmpeg(sine(kFirst, 44100) + QStringList{"-t", "5", "-metadata",
                                                                     "title=cafX",
                                                                     file("tagged.wav")}));
        QVERIFY(tagInLatin1(file("tagged.wav")));
        // As long as two.avi, since an added track is also held to within 0.2 s of the picture.
        QVERIFY(MediaProbe::ffmpeg(
            sine(kAdded, 44100) + QStringList{"-t", "12", "-c:a", "libmp3lame", file("tone.mp3")}));
    }
    void cleanupTestCase() { m_home.reset(); }

    void made_data()
    {
        QTest::addColumn<QStringList>(
            "arguments"); // "{two.avi}": a fixture, "{out}": the row's folder
        QTest::addColumn<QStringList>("produced");     // names of the files the row makes, in order
        // Matched with "produced" by position: made() reads expected[i] for every produced name,
        // so both lists need the same length.
        QTest::addColumn<QList<Expected>>("expected"); // of each of them

        // What two.avi should give with its first track: 12 s at 25 frames a second are 300
        // frames. The variants below are copies that differ only in their tones.
        const Expected film{{kFirst}, 300, QSize(320, 240), "XVID", 12};
        Expected second = film;
        second.tones = {kSecond};
        Expected silent = film;
        silent.tones = {};
        // The picture keeps the size of two.mpg, while the code is XVID because the re-encoded
        // result is an AVI film.
        const Expected mpeg{{kFirst}, 300, QSize(352, 288), "XVID", 12};
        Expected mpegSecond = mpeg;
        mpegSecond.tones = {kSecond};
        const Expected both{{kFirst, kSecond}, 300, QSize(320, 240), "XVID", 12};
        const Expected sound{{kSecond}, -1, {}, {}, 12};

        // The end of every "reencode" command. A row puts the source and its own choice of track
        // or sound in front.
        const QStringList reencode{"--bitrate", "400", "-o", "{out}", "--run"};
        QTest::newRow("re-encode AVI, track 1 to MP3")
            << QStringList{"reencode", "{two.avi}", "--track", "1"} + reencode
            << QStringList{"two (re-encoded).avi"} << QList<Expected>{film};
        QTest::newRow("re-encode AVI, track 2 to MP3")
            << QStringList{"reencode", "{two.avi}", "--track", "2"} + reencode
            << QStringList{"two (re-encoded).avi"} << QList<Expected>{second};
        // Copied or encoded, the track must carry the same tone, so this row shares its
        // expectation with the one before.
        QTest::newRow("re-encode AVI, track 2 copied")
            << QStringList{"reencode", "{two.avi}", "--track", "2", "--audio", "copy"} + reencode
            << QStringList{"two (re-encoded).avi"} << QList<Expected>{second};
        // With no tones in the list, a single sound track left in the film fails the row.
        QTest::newRow("re-encode AVI, no sound")
            << QStringList{"reencode", "{two.avi}", "--audio", "none"} + reencode
            << QStringList{"two (re-encoded).avi"} << QList<Expected>{silent};
        QTest::newRow("re-encode MPEG, AC3 track 1")
            << QStringList{"reencode", "{two.mpg}", "--track", "1"} + reencode
            << QStringList{"two (re-encoded).avi"} << QList<Expected>{mpeg};
        QTest::newRow("re-encode MPEG, AC3 track 2")
            << QStringList{"reencode", "{two.mpg}", "--track", "2"} + reencode
            << QStringList{"two (re-encoded).avi"} << QList<Expected>{mpegSecond};
        QTest::newRow("re-encode MPEG, MP2 track")
            << QStringList{"reencode", "{mp2.mpg}"} + reencode
            << QStringList{"mp2 (re-encoded).avi"}
            << QList<Expected>{{{kOther}, 200, QSize(352, 288), "XVID", 8}};

        const Expected ac3Film{{kOther}, 200, QSize(320, 240), "XVID", 8};
        QTest::newRow("re-encode AVI, AC3 track")
            << QStringList{"reencode", "{ac3.avi}"} + reencode
            << QStringList{"ac3 (re-encoded).avi"} << QList<Expected>{ac3Film};
        // Only the sound is encoded anew, yet the whole of ac3Film is checked, so the picture has
        // to come through with its frames, size and code.
        QTest::newRow("AVI's AC3 sound re-encoded to MP3")
            << QStringList{"reencode-audio", "{ac3.avi}", "-o", "{out}", "--run"}
            << QStringList{"ac3 (new sound).avi"} << QList<Expected>{ac3Film};
        QTest::newRow("AVI's AC3 track encoded to MP3")
            << QStringList{"extract-audio", "{ac3.avi}", "--mp3", "-o", "{out}", "--run"}
            << QStringList{"ac3.mp3"} << QList<Expected>{{{kOther}, -1, {}, {}, 8}};
        QTest::newRow("sound of a WAV tagged in Latin-1 to MP3")
            << QStringList{"sound", "{tagged.wav}", "-o", "{out}", "--run"}
            << QStringList{"tagged(new).mp3"} << QList<Expected>{{{kFirst}, -1, {}, {}, 5}};
        // The order matters: the film's own tracks stay first and second, and the added one
        // becomes the third.
        QTest::newRow("a track added")
            << QStringList{"addtrack", "{two.avi}", "{tone.mp3}", "-o", "{out}", "--run"}
            << QStringList{"two (mux).avi"}
            << QList<Expected>{{{kFirst, kSecond, kAdded}, 300, QSize(320, 240), "XVID", 12}};
        QTest::newRow("AVI track 2 copied out")
            << QStringList{"extract-audio", "{two.avi}", "--track", "2", "-o", "{out}", "--run"}
            << QStringList{"two (audio).mp3"} << QList<Expected>{sound};
        // A copied track keeps its coding, hence the .ac3 name here and .mp3 for the copy from
        // two.avi. The rows with --mp3 expect a name without "(audio)".
        QTest::newRow("MPEG track 2 copied out")
            << QStringList{"extract-audio", "{two.mpg}", "--track", "2", "-o", "{out}", "--run"}
            << QStringList{"two (audio).ac3"} << QList<Expected>{sound};
        QTest::newRow("MPEG track 2 encoded to MP3")
            << QStringList{"extract-audio", "{two.mpg}", "--track", "2",
                           "--mp3",         "-o",        "{out}",   "--run"}
            << QStringList{"two.mp3"} << QList<Expected>{sound};
        QTest::newRow("AVI track 1 encoded to MP3")
            << QStringList{"extract-audio", "{two.avi}", "--track", "1",
                           "--mp3",         "-o",        "{out}",   "--run"}
            << QStringList{"two.mp3"} << QList<Expected>{{{kFirst}, -1, {}, {}, 12}};
        QTest::newRow("AVI track 2's sound re-encoded")
            << QStringList{"reencode-audio", "{two.avi}", "--track", "2", "-o", "{out}", "--run"}
            << QStringList{"two (new sound).avi"} << QList<Expected>{second};

        // Six of the twelve seconds, 6 × 25 = 150 frames, for each part. Both parts must keep both
        // tracks. The source was made with -g 25, so a key frame is never more than a second away
        // from the cut.
        Expected half = both;
        half.frames = 150;
        half.seconds = 6;
        QTest::newRow("cut in two, both tracks")
            << QStringList{"cut",       "{two.avi}", "--at",  "00:00:06",
                           "--precise", "-o",        "{out}", "--run"}
            << QStringList{"two (part 1).avi", "two (part 2).avi"} << QList<Expected>{half, half};
        QTest::newRow("repair, both tracks")
            << QStringList{"repair", "{two.avi}", "-o", "{out}", "--run"}
            << QStringList{"two (repaired).avi"} << QList<Expected>{both};
        QTest::newRow("rebuild, both tracks")
            << QStringList{"rebuild", "{two.avi}", "-o", "{out}", "--run"}
            << QStringList{"two (copy).avi"} << QList<Expected>{both};
        const Expected one{{kOther}, 200, QSize(320, 240), "XVID", 8};
        QTest::newRow("repair, one track")
            << QStringList{"repair", "{one.avi}", "-o", "{out}", "--run"}
            << QStringList{"one (repaired).avi"} << QList<Expected>{one};
        QTest::newRow("rebuild, one track")
            << QStringList{"rebuild", "{one.avi}", "-o", "{out}", "--run"}
            << QStringList{"one (copy).avi"} << QList<Expected>{one};
    }
    void made()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, produced);
        QFETCH(QList<Expected>, expected);
        const QString out = m_home->filePath(QStringLiteral("out/%1").arg(++m_row));
        QVERIFY(QDir().mkpath(out));
        // Works in place, so later lines see real paths. "{out}" has to be tested first because it
        // opens with a brace as well. For "{two.avi}", nine characters long, mid(1, 7) leaves
        // "two.avi", which file() completes.
        for (QString& argument : arguments) {
            if (argument == "{out}")
                argument = out;
            else if (argument.startsWith('{'))
                argument = file(argument.mid(1, argument.size() - 2));
        }
        const Run run = cli(arguments);
        // Shows the last 2000 characters of the output when the tool fails.
        QVERIFY2(run.exitCode == 0, qPrintable(run.output.right(2000)));
        QStringList names;
        for (const QString& made : filesIn(out))
            names << QFileInfo(made).fileName();
        // The lists are compared whole, so an extra file left in the folder fails the row just as
        // a missing one does. It also stops here before any file that was not made is measured.
        QCOMPARE(names, produced);
        for (int i = 0; i < produced.size(); ++i)
            verifyContent(QDir(out).filePath(produced[i]), expected[i]);
        // Each track keeps its own rate in its header, as its frames have it.
        if (arguments.first() == "repair" || arguments.first() == "rebuild") {
            // The repair and rebuild rows make one file each, so the first is the only one.
            const QString made = QDir(out).filePath(produced.first());
            QList<int> framesRates;
            for (const QJsonValue& stream : MediaProbe::streams(made)) {
                // ffprobe writes sample_rate as a string in its JSON; toInt() on the value itself
                // would give 0.
                if (stream.toObject().value("codec_type").toString() == "audio")
                    framesRates << stream.toObject().value("sample_rate").toString().toInt();
            }
            QCOMPARE(declaredRates(made), framesRates);
            // After the replacement above, arguments.at(1) is the full path of the source. For
            // two.avi the rates to keep are 48000 and then 44100.
            QCOMPARE(declaredRates(made), declaredRates(arguments.at(1)));
        }
    }

    // The parts of the cut, joined again: the whole film, both tracks.
    void joinedAgain()
    {
        // Makes its own cut in its own folder rather than using a row of made(), so it can be run
        // alone.
        const QString out = m_home->filePath("out/join");
        QVERIFY(QDir().mkpath(out));
        QVERIFY(cli({"cut", file("two.avi"), "--at", "00:00:06", "--precise", "-o", out, "--run"})
                    .exitCode == 0);
        // Here -o names the file to write, not a folder as in the cut. The two parts of 150 frames
        // should add up to 300 again.
        const Run run = cli({"join", out + "/two (part 1).avi", out + "/two (part 2).avi", "-o",
                             out + "/whole.avi", "--run"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.output.right(2000)));
        verifyContent(out + "/whole.avi", {{kFirst, kSecond}, 300, QSize(320, 240), "XVID", 12});
    }

    // The preview plays the very track the encoding takes, read the same way.
    void previewPlaysTheEncodedTrack_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("track");
        QTest::addColumn<int>("tone");
        QTest::newRow("AVI, track 1") << "two.avi" << 1 << kFirst;
        QTest::newRow("AVI, track 2") << "two.avi" << 2 << kSecond;
        QTest::newRow("MPEG, track 1") << "two.mpg" << 1 << kFirst;
        QTest::newRow("MPEG, track 2") << "two.mpg" << 2 << kSecond;
    }
    void previewPlaysTheEncodedTrack()
    {
        QFETCH(QString, source);
        QFETCH(int, track);
        Workshop workshop;
        // The spy is connected before the inspection starts, and wait() runs the event loop for up
        // to 30 s. workshop.file() is read only after the signal has come.
        QSignalSpy inspected(&workshop, &Workshop::inspectionFinished);
        workshop.inspect(file(source));
        QVERIFY(inspected.wait(30000));
        TheToolsControl::Reencode r;
        r.size = workshop.file().picture;
        // Counted from 1, like --track on the command line.
        r.track = track;
        QStringList arguments = TheToolsControl::reencodePreviewArguments(workshop.file(), r);
        QVERIFY(!arguments.isEmpty());
        const QString heard = m_home->filePath(QStringLiteral("heard-%1.wav").arg(++m_row));
        // Appended to the preview's own arguments: the picture is thrown away and the sound goes
        // to a WAV file as fast as it can be decoded, so the test needs neither a screen nor a
        // sound card and does not take the film's 12 s.
        arguments << "-vo"
                  << "null"
                  << "-ao"
                  << "pcm:fast:file=" + heard << "-benchmark"
                  << "-nolirc";
        QProcess mplayer;
        mplayer.start("mplayer", arguments);
        QVERIFY(mplayer.waitForFinished(120000));
        // The WAV holds just the track that was played, so no track number is passed.
        const MediaProbe::Tone played = MediaProbe::tone(heard);
        QFETCH(int, tone);
        QVERIFY2(qAbs(played.hertz - tone) <= tone * 0.03,
                 qPrintable(QString::number(played.hertz)));
        // The films last 12 s, so a preview that stops early fails even when its tone is right.
        QVERIFY2(played.seconds > 11, qPrintable(QString::number(played.seconds)));
    }

    // ffmpeg prints the Latin-1 tag as it is stored: the rest of its lines are still read.
    void inspectionReadsAroundALatin1Tag()
    {
        const Run run = cli({"inspect", file("two.avi")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.output.contains("Duration  00:00:12"), qPrintable(run.output));
        QVERIFY2(run.output.contains("Sound 2"), qPrintable(run.output));
        QFile junk(m_home->filePath("junk.avi"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // 20000 equal bytes, without the RIFF header an AVI begins with, so only the name suggests
        // a film.
        junk.write(QByteArray(20000, '\x5a'));
        // Closed before the tool runs, so that buffered bytes are on disk when the other process
        // reads the file.
        junk.close();
        const Run refused = cli({"inspect", junk.fileName()});
        // The exact code is checked, so a crash or a different kind of failure does not pass for a
        // refusal.
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.output.contains("junk.avi is not an AVI film"),
                 qPrintable(refused.output));
    }
};

// Runs with a QCoreApplication, which gives the event loop that the signal spy needs without
// requiring a display. The .moc include below is needed because a class with Q_OBJECT is defined
// in this .cpp file.
QTEST_GUILESS_MAIN(TestToolContent)
#include "tst_ToolContent.moc"
