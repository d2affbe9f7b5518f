/*
 * Runs the tools subcommands as separate processes on short media made from a sample DVD, then
 * checks exit codes, printed text and the files that result, mostly through ffprobe. One temporary
 * home is shared by the tests: inputs lie in its files folder, results in its out folder. Qt Test
 * calls the slots in the order they are declared, and that order matters once: the join reads the
 * two parts that the cut left behind. A command carrying --run does its work before it returns,
 * while one without it stops at a queued task or a refusal.
 */
#include "MediaProbe.h"
#include "SampleDvd.h"
#include "TestHome.h"
#include "foundation/TaskStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <memory>

namespace {

// The two streams are kept apart because the workshop test parses standard output as JSON, which a
// message on standard error would spoil.
struct Run
{
    int exitCode = -1;
    QString output;
    QString errors;
};

double seconds(const QString& file)
{
    return MediaProbe::ffprobe({"-show_format", file})
        .value("format")
        .toObject()
        .value("duration")
        .toString()
        .toDouble();
}

// Codec names in stream order, so comparing this list checks the order and number of tracks as
// well as their formats.
QStringList codecs(const QString& file)
{
    QStringList names;
    for (const QJsonValue& stream : MediaProbe::streams(file))
        names << stream.toObject().value("codec_name").toString();
    return names;
}

} // namespace

// Every tool of the tools window from the headless front end, with the real programs, on files
// made from the sample DVD.
class TestCliTools : public QObject
{
    Q_OBJECT

private:
    // Exists only between initTestCase and cleanupTestCase; files, out and cli dereference it
    // without a check.
    std::unique_ptr<TestHome> m_home;
    SampleDvd m_dvd{TEVANOR_SAMPLE_DVD};

    // With no name, this and out give the folder itself.
    QString files(const QString& name = {}) const { return m_home->filePath("files/" + name); }
    QString out(const QString& name = {}) const { return m_home->filePath("out/" + name); }

    // Blocks until the program ends, for ten minutes at most. The working folder is the test home,
    // so a relative path would resolve there.
    Run cli(const QStringList& arguments)
    {
        QProcess process;
        process.setWorkingDirectory(m_home->path());
        process.start(CLI_PROGRAM, QStringList{"tools"} + arguments);
        process.waitForFinished(600000);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
// A macro because QVERIFY2 returns from the function it stands in: inside a helper, a failure
// would leave only the helper and the test would go on. It is variadic because the preprocessor
// splits a braced list at its commas.
#define RUN_OK(...)                                                                                \
    do {                                                                                           \
        const Run run = cli(__VA_ARGS__);                                                          \
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors + run.output.right(1500)));              \
    } while (false)

private slots:
    void initTestCase()
    {
        // Set in this process, so the programs started later inherit it.
        qputenv("TEVANOR_RESOURCES", QByteArray());
        QVERIFY(m_dvd.isValid());
        m_home = std::make_unique<TestHome>();
        QVERIFY(QDir().mkpath(files()));
        QVERIFY(QDir().mkpath(out()));
        // An XviD AVI with MP3 sound, and the disc's AC3 track, from the title's first VOB.
        const QString vob = m_dvd.videoTs() + "/VTS_01_1.VOB";
        // The later checks rest on these choices: 20 seconds, the XVID tag and a single MP3 track.
        // The disc's second sound track is copied apart as AC3, to serve as the track to add and
        // the sound to convert.
        QVERIFY(MediaProbe::ffmpeg({"-i", vob, "-t", "20", "-map", "0:v", "-map", "0:a:0", "-c:v",
                                    "mpeg4", "-vtag", "XVID", "-b:v", "800k", "-c:a", "libmp3lame",
                                    "-b:a", "128k", files("film.avi")}));
        QVERIFY(MediaProbe::ffmpeg(
            {"-i", vob, "-t", "20", "-map", "0:a:1", "-c:a", "copy", files("english.ac3")}));
    }
    void cleanupTestCase()
    {
        m_home.reset();
    }

    void cutAtATimeAndBySize()
    {
        // Precisely: the second part starts at the cut (without, 10 s before it, to be safe).
        RUN_OK({"cut", files("film.avi"), "--at", "00:00:08", "--precise", "-o", out(), "--run"});
        // A cut at 8 s must give a first part of 7 to 9 s and a sum of 18.5 to 21.5 s. If the
        // second part held the whole film, the sum would be about 28 and the check would fail.
        const double first = seconds(out("film (part 1).avi"));
        const double second = seconds(out("film (part 2).avi"));
        QVERIFY2(qAbs(first - 8) <= 1, qPrintable(QString::number(first)));
        QVERIFY2(qAbs(first + second - 20) <= 1.5, qPrintable(QString::number(second)));

        // A folder of its own, so that the two parts made above are not counted as pieces.
        QDir().mkpath(out("pieces"));
        RUN_OK({"cut", files("film.avi"), "--size", "1", "-o", out("pieces"), "--run"});
        // At 800 + 128 kbit/s, 20 seconds ask for about 2.3 MB, so a limit of 1 MB has to give
        // several pieces.
        const QStringList pieces = QDir(out("pieces")).entryList({"*.avi"}, QDir::Files);
        QVERIFY2(pieces.size() >= 2, qPrintable(pieces.join(", ")));
        double total = 0;
        for (const QString& piece : pieces) {
            // Each piece may pass 1048576 bytes by a tenth, up to about 1153433.
            QVERIFY(QFileInfo(out("pieces/" + piece)).size() <= 1.1 * 1048576);
            total += seconds(out("pieces/" + piece));
        }
        // The size limit alone would not notice a stretch of film lost or repeated between pieces;
        // the sum of the lengths does.
        QVERIFY2(qAbs(total - 20) <= 1.5, qPrintable(QString::number(total)));

        // A time outside the film is refused, with the reason.
        const Run late = cli({"cut", files("film.avi"), "--at", "01:00:00", "-o", out()});
        QCOMPARE(late.exitCode, 2);
        QVERIFY2(late.errors.contains("inside the film"), qPrintable(late.errors));
    }

    void joinAvisAndVobs()
    {
        // When this test is run alone, the parts do not exist.
        if (!QFileInfo::exists(out("film (part 1).avi")))
            QSKIP("needs the cut");
        RUN_OK({"join", out("film (part 1).avi"), out("film (part 2).avi"), "-o", out("whole.avi"),
                "--run"});
        QVERIFY2(qAbs(seconds(out("whole.avi")) - 20) <= 1.5,
                 qPrintable(QString::number(seconds(out("whole.avi")))));
        QCOMPARE(codecs(out("whole.avi")), (QStringList{"mpeg4", "mp3"}));

        const QString vobs = m_dvd.videoTs();
        RUN_OK({"joinvob", vobs + "/VTS_01_1.VOB", vobs + "/VTS_02_1.VOB", "-o", out("joined.vob"),
                "--run"});
        // The joined VOB must have exactly as many bytes as its two sources together.
        QCOMPARE(QFileInfo(out("joined.vob")).size(), QFileInfo(vobs + "/VTS_01_1.VOB").size() +
                                                          QFileInfo(vobs + "/VTS_02_1.VOB").size());
        // One file is no join.
        QCOMPARE(cli({"join", files("film.avi"), "-o", out("one.avi")}).exitCode, 2);
    }

    // Scripts queue one command after another: a second already taken by another task puts the
    // new one in the next free second instead of refusing it.
    void commandsInTheSameSecondAllQueue()
    {
        // The program may start a moment after the clock is read, so three seconds in a row are
        // occupied. Only tasks created here go into made, so that the cleanup never deletes one
        // that was already there.
        QStringList taken;
        QStringList made;
        const QDateTime now = QDateTime::currentDateTime();
        for (int second = 0; second < 3; ++second) {
            taken << TaskStore::newUid(now.addSecs(second));
            // The command before may have ended in this very second, its task kept.
            if (TaskStore::taskExists(taken.last()))
                continue;
            QVERIFY(TaskStore::createTask(taken.last(), {{"type", "repairtask"}}));
            made << taken.last();
        }
        const Run run = cli({"repair", files("film.avi"), "-o", out()});
        // Removed before the checks, because a failed check returns at once and would leave these
        // tasks in the store for later tests.
        for (const QString& uid : made)
            TaskStore::deleteTask(uid);
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        // The second word printed is the new task's uid. It must have 14 characters and differ
        // from the occupied ones.
        const QString queued = run.output.section(QRegularExpression("\\s+"), 1, 1);
        QVERIFY2(queued.size() == 14 && !taken.contains(queued), qPrintable(run.output));
        TaskStore::deleteTask(queued);
    }

    void repairAndAddATrack()
    {
        // An empty folder for each tool lets the test find the single result without knowing its
        // name.
        QDir().mkpath(out("repaired"));
        RUN_OK({"repair", files("film.avi"), "-o", out("repaired"), "--run"});
        const QStringList repaired = QDir(out("repaired")).entryList({"*.avi"}, QDir::Files);
        QCOMPARE(repaired.size(), 1);
        QCOMPARE(codecs(out("repaired/" + repaired.first())), (QStringList{"mpeg4", "mp3"}));

        QDir().mkpath(out("tracks"));
        RUN_OK({"addtrack", files("film.avi"), files("english.ac3"), "-o", out("tracks"), "--run"});
        const QStringList made = QDir(out("tracks")).entryList({"*.avi"}, QDir::Files);
        QCOMPARE(made.size(), 1);
        QCOMPARE(codecs(out("tracks/" + made.first())), (QStringList{"mpeg4", "mp3", "ac3"}));
    }

    // The workshop from a terminal: its reading, a FourCC changed, the sound re-encoded, a track
    // copied out; the checks of the panel refuse what it refuses.
    void workshop()
    {
        // The fourcc command changes its file in place, so it works on a copy and the film shared
        // with other tests keeps its XVID tag.
        QDir().mkpath(out("workshop"));
        QVERIFY(QFile::copy(files("film.avi"), out("workshop/film.avi")));
        const QString film = out("workshop/film.avi");
        const Run json = cli({"inspect", film, "--json"});
        QCOMPARE(json.exitCode, 0);
        const QJsonObject facts = QJsonDocument::fromJson(json.output.toUtf8()).object();
        QCOMPARE(facts.value("fourcc").toString(), "XVID");
        QCOMPARE(facts.value("duration").toString(), "00:00:20");
        QCOMPARE(facts.value("audioTracks").toArray().size(), 1);

        RUN_OK({"fourcc", film, "DX50"});
        QCOMPARE(cli({"inspect", film, "--json"}).output.count("\"DX50\""), 1);
        // No shell is involved, so the program receives these characters literally. There are four
        // of them, as in a real FourCC, so the length is not what gets them refused.
        QCOMPARE(cli({"fourcc", film, "$(x)"}).exitCode, 2);
        QCOMPARE(cli({"fourcc", files("english.ac3"), "XVID"}).exitCode, 2);

        RUN_OK(
            {"reencode-audio", film, "--mono", "--bitrate", "96", "-o", out("workshop"), "--run"});
        QCOMPARE(codecs(out("workshop/film (new sound).avi")), (QStringList{"mpeg4", "mp3"}));
        RUN_OK({"extract-audio", film, "-o", out("workshop"), "--run"});
        QCOMPARE(codecs(out("workshop/film (audio).mp3")), QStringList{"mp3"});
        // The film has one sound track, so track 2 does not exist.
        QCOMPARE(cli({"extract-audio", film, "--track", "2"}).exitCode, 2);

        // The bars found as the crop window finds them, the size adapted to what is left.
        RUN_OK({"reencode", film, "--bitrate", "600", "--width", "640", "--crop", "auto", "--adapt",
                "--audio", "none", "-o", out("workshop"), "--run"});
        const QJsonObject picture =
            MediaProbe::streams(out("workshop/film (re-encoded).avi")).at(0).toObject();
        // 640 × 704 / 720 is 625.8, and the width expected is 624; for the height, 512 × 432 / 576
        // is exactly 384.
        QCOMPARE(picture.value("width").toInt(), 624);  // 640 less 16 of 720
        QCOMPARE(picture.value("height").toInt(), 384); // 512 less 144 of 576
        // Refused in turn: a letter among the numbers, three values instead of four, and 360 + 360
        // taken from a width of 720, which leaves no picture.
        for (const char* crop : {"8:8:x:72", "8:8:72", "360:360:0:0"})
            QCOMPARE(cli({"reencode", film, "--bitrate", "600", "--crop", crop}).exitCode, 2);
    }

    void soundToMp3AndAc3()
    {
        QDir().mkpath(out("sound"));
        RUN_OK({"sound", files("english.ac3"), "-o", out("sound"), "--run"});
        // Same source and folder as the run before; only the extension keeps the two results
        // apart.
        RUN_OK({"sound", files("english.ac3"), "-o", out("sound"), "--ac3", "--mono", "--bitrate",
                "96", "--run"});
        QCOMPARE(codecs(out("sound/english(new).mp3")), QStringList{"mp3"});
        QCOMPARE(codecs(out("sound/english(new).ac3")), QStringList{"ac3"});
        for (const char* made : {"sound/english(new).mp3", "sound/english(new).ac3"})
            QVERIFY2(qAbs(seconds(out(made)) - 20) <= 1, made);
        const QJsonObject mono =
            MediaProbe::streams(out("sound/english(new).ac3")).at(0).toObject();
        QCOMPARE(mono.value("channels").toInt(), 1);
        // MP3 stops at 320 kbit/s.
        QCOMPARE(cli({"sound", files("english.ac3"), "--bitrate", "448"}).exitCode, 2);
    }

    void ogmDemux()
    {
        // An OGM of the film's picture and sound, with subtitles, as ogmmerge makes them.
        QVERIFY(MediaProbe::ffmpeg(
            {"-i", files("film.avi"), "-an", "-c:v", "copy", files("video.avi")}));
        QVERIFY(MediaProbe::ffmpeg(
            {"-i", files("film.avi"), "-vn", "-c:a", "copy", files("sound.mp3")}));
        QFile srt(files("subs.srt"));
        QVERIFY(srt.open(QIODevice::WriteOnly));
        srt.write("1\n00:00:01,000 --> 00:00:03,000\nBonjour\n\n");
        // Closing flushes the text to disk before ogmmerge, another process, reads it.
        srt.close();
        QProcess merge;
        merge.start("ogmmerge", {"-o", files("film.ogm"), files("video.avi"), files("sound.mp3"),
                                 files("subs.srt")});
        QVERIFY(merge.waitForFinished(120000) && merge.exitCode() == 0);

        QDir().mkpath(out("ogm"));
        RUN_OK({"ogm", files("film.ogm"), "-o", out("ogm"), "--run"});
        // QDir sorts by name, so the expected list is alphabetical, whatever order the tracks were
        // written in.
        QCOMPARE(QDir(out("ogm")).entryList(QDir::Files),
                 (QStringList{"film.ogm-a1.mp3", "film.ogm-t1.srt", "film.ogm-v1.avi"}));
        QCOMPARE(codecs(out("ogm/film.ogm-v1.avi")), QStringList{"mpeg4"});
        QVERIFY(qAbs(seconds(out("ogm/film.ogm-a1.mp3")) - 20) <= 1);
        // Again, only the sound: a new name beside the first.
        RUN_OK(
            {"ogm", files("film.ogm"), "-o", out("ogm"), "--no-video", "--no-subtitles", "--run"});
        QVERIFY(QFileInfo::exists(out("ogm/film.ogm 2-a1.mp3")));
        // Three files from the first run and one from the second: nothing was overwritten, and the
        // picture and subtitles were left out as asked.
        QCOMPARE(QDir(out("ogm")).entryList(QDir::Files).size(), 4);
    }
};

// Builds a main without a GUI application, so the tests need no display.
QTEST_GUILESS_MAIN(TestCliTools)
#include "tst_CliTools.moc"
