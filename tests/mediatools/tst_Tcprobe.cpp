/*
 * Runs the tcprobe program as a child process against sample DVDs and checks what it prints, how
 * it exits and what it leaves on disk. Small text readers pull titles, times, angles and chapters
 * out of a report, and the tests compare these with the sample's own description, with lsdvd and
 * mplayer, or with fixed values. The later tests have tcprobe cut a sound track, decode the result
 * with ffmpeg and judge start, length and tone from the samples. Tests share no state but the
 * environment set at the start, and the ones that write do so in temporary folders of their own.
 */
#include "SampleDvd.h"
#include "TestHome.h"
#include "foundation/MediaPrograms.h"
#include "foundation/TextHelpers.h"
#include "foundation/ToolRun.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// What one finished run left behind, with the two streams kept apart so that a test can require a
// message on one and silence on the other.
struct Probe
{
    QString output;
    QString errors;
    int exitCode = -1;
};

// Blocks until the program ends, for at most 30 seconds, and only then reads both streams, so a
// test sees the complete text and not a part of it.
Probe tcprobe(const QStringList& arguments)
{
    QProcess process;
    process.start(MediaPrograms::tcprobe(), arguments);
    process.waitForFinished(30000);
    return {QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError()), process.exitCode()};
}

// The fixed-width reads the analysis makes.
int titleCount(const QString& report)
{
    // The searched text is 12 characters long, so the number begins at `at + 12`. Two characters
    // are taken and a colon dropped: "DVD title 1/3:" gives "3:" and then 3, while a two-digit
    // count fills both places. A report without the line gives -1, which no real count equals.
    const qsizetype at = report.indexOf("DVD title 1/");
    return at < 0 ? -1 : report.mid(at + 12, 2).trimmed().remove(':').toInt();
}

QString playbackTime(const QString& report)
{
    // The label with its closing space is 21 characters, and the clock after it, hh:mm:ss, is 8.
    // An empty string means that the report has no such line.
    const qsizetype at = report.indexOf("title playback time: ");
    return at < 0 ? QString() : report.mid(at + 21, 8);
}

QString angleCount(const QString& report)
{
    // The count is the single character before the label. Testing for less than 1 covers both a
    // missing label (-1) and a label at position 0, which has nothing before it.
    const qsizetype at = report.indexOf(" angle(s)");
    return at < 1 ? QString() : report.mid(at - 1, 1);
}

QStringList chapterStarts(const QString& report)
{
    // Keeps the order of the report, one entry per chapter line: the 8 characters after the first
    // "] ". The list is empty if the report names no chapter.
    QStringList starts;
    for (const QString& line : report.split('\n')) {
        if (line.contains("[Chapter", Qt::CaseInsensitive))
            starts << line.mid(line.indexOf("] ") + 2, 8);
    }
    return starts;
}

// Turns a clock into a number, so that two times can be compared with a tolerance, which their
// texts would not allow.
qint64 seconds(const QString& clock)
{
    return TextHelpers::timeTextToSeconds(clock);
}

} // namespace

// QTest runs a slot once for each row of the slot with the same name and `_data` at its end; the
// other slots run once.
class TestTcprobe : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before the first test, and child processes inherit the environment, so
    // every tcprobe started below sees this setting.
    void initTestCase() { qputenv("TEVANOR_RESOURCES", QByteArray()); }

    void reportsEveryToken_data()
    {
        QTest::addColumn<QString>("disc");
        QTest::addColumn<QString>("standard");
        QTest::newRow("PAL") << QStringLiteral(TEVANOR_SAMPLE_DVD) << "PAL";
        QTest::newRow("NTSC") << QStringLiteral(TEVANOR_SAMPLE_DVD_NTSC) << "NTSC";
    }
    void reportsEveryToken()
    {
        QFETCH(QString, disc);
        QFETCH(QString, standard);
        const SampleDvd dvd(disc);
        QVERIFY(dvd.isValid());

        // Without -T the report is about title 1, hence the comparison with `dvd.seconds(1)`
        // below.
        const Probe first = tcprobe({"-i", dvd.folder()});
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(titleCount(first.output), dvd.value("titles").toInt());
        // NTSC authoring may end a title a few frames short of what was asked: within a second.
        QVERIFY(qAbs(seconds(playbackTime(first.output)) - dvd.seconds(1)) <= 1);
        QCOMPARE(angleCount(first.output), QStringLiteral("1"));
        QVERIFY(first.output.contains("title set 1"));
        QVERIFY(first.output.contains("video: " + standard));
        QVERIFY(first.output.contains("aspect 16:9"));
        QVERIFY(first.output.contains("audio 1: language fr, format ac3, 2 channel(s)"));
        QVERIFY(first.output.contains("audio 2: language en, format ac3"));
        QVERIFY(first.output.contains("subtitle 1: language en"));
        // The expected starts go through seconds and back to text, which brings them to the form
        // the report uses. Unlike the playback time, they must then match exactly, in number and
        // in order.
        QStringList expectedChapters;
        for (const QString& start : dvd.value("title1_chapters").split(','))
            expectedChapters << TextHelpers::secondsToTimeText(seconds(start));
        QCOMPARE(chapterStarts(first.output), expectedChapters);

        // The same disc named by its VIDEO_TS folder, title by title, and all titles in one run:
        // the same reports one after the other.
        const Probe all = tcprobe({"-i", dvd.videoTs(), "-T", "all"});
        QCOMPARE(all.exitCode, 0);
        QString together;
        for (int title = 1; title <= 3; ++title) {
            const Probe probe = tcprobe({"-i", dvd.videoTs(), "-T", QString::number(title)});
            // A run over all titles prints the report's first line once, so it is kept from title
            // 1 and cut from titles 2 and 3 before the texts are joined.
            together += title == 1 ? probe.output : probe.output.section('\n', 1);
            QCOMPARE(probe.exitCode, 0);
            QVERIFY(probe.output.contains(QStringLiteral("DVD title %1/3:").arg(title)));
            QVERIFY(qAbs(seconds(playbackTime(probe.output)) - dvd.seconds(title)) <= 1);
        }
        QCOMPARE(all.output, together);
        // Title 3 lies in the other title set, with its own aspect, language and codec. The absent
        // subtitle shows that nothing of title set 1 is carried over into its report.
        const Probe third = tcprobe({"-i", dvd.folder(), "-T", "3"});
        QVERIFY(third.output.contains("title set 2"));
        QVERIFY(third.output.contains("aspect 4:3"));
        QVERIFY(third.output.contains("audio 1: language de, format mp2"));
        QVERIFY(!third.output.contains("subtitle 1"));
    }

    void agreesWithLsdvdAndMplayer()
    {
        const SampleDvd dvd(TEVANOR_SAMPLE_DVD);
        QProcess lsdvd;
        lsdvd.start("lsdvd", {dvd.folder()});
        QVERIFY(lsdvd.waitForFinished(30000));
        const QString listing = QString::fromUtf8(lsdvd.readAllStandardOutput());
        // The first group goes to tcprobe as its -T argument just as lsdvd wrote it; the second is
        // the length to compare.
        const QRegularExpression titleLine("Title: (\\d+), Length: (\\d\\d:\\d\\d:\\d\\d)");
        int titles = 0;
        // The count goes up in the loop's header, once per matched line. Comparing it with 3
        // afterwards keeps the test from passing when lsdvd printed nothing that matches.
        for (auto it = titleLine.globalMatch(listing); it.hasNext(); ++titles) {
            const auto match = it.next();
            const Probe probe = tcprobe({"-i", dvd.folder(), "-T", match.captured(1)});
            QVERIFY(qAbs(seconds(playbackTime(probe.output)) - seconds(match.captured(2))) <= 1);
        }
        QCOMPARE(titles, 3);

        TestHome home; // mplayer writes its configuration there
        QProcess mplayer;
        // No frames and null outputs: mplayer only identifies the title and neither shows nor
        // plays it.
        mplayer.start(MediaPrograms::amplayer(), {"-identify", "-frames", "0", "-vo", "null", "-ao",
                                                  "null", "dvd://1", "-dvd-device", dvd.folder()});
        QVERIFY(mplayer.waitForFinished(60000));
        const QString identify = QString::fromUtf8(mplayer.readAllStandardOutput());
        const QRegularExpression chaptersLine("CHAPTERS: ([0-9:.,]+)");
        const auto match = chaptersLine.match(identify);
        QVERIFY2(match.hasMatch(), qPrintable(identify.right(500)));
        // A comma after the last time would leave an empty entry, which would upset the comparison
        // of the sizes.
        const QStringList mplayerStarts = match.captured(1).split(',', Qt::SkipEmptyParts);
        const QStringList ourStarts = chapterStarts(tcprobe({"-i", dvd.folder()}).output);
        // Equal sizes come first, because the loop uses one index for both lists.
        QCOMPARE(ourStarts.size(), mplayerStarts.size());
        for (int i = 0; i < ourStarts.size(); ++i)
            QVERIFY(qAbs(seconds(ourStarts[i]) - seconds(mplayerStarts[i])) <= 1);
    }

    // The sample has three titles, so 4 is the first number past the end and 0 the last one before
    // the start. The temporary folder stands for one that exists but holds no disc.
    void errors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        const QString disc = QStringLiteral(TEVANOR_SAMPLE_DVD);
        QTest::newRow("title out of range") << QStringList{"-i", disc, "-T", "4"} << "no title 4";
        QTest::newRow("title 0") << QStringList{"-i", disc, "-T", "0"} << "no title 0";
        QTest::newRow("no such folder")
            << QStringList{"-i", "/nonexistent/dvd"} << "no such folder";
        QTest::newRow("folder without IFO")
            << QStringList{"-i", QDir::tempPath()} << "no VIDEO_TS.IFO";
        QTest::newRow("no arguments") << QStringList{} << "usage";
        QTest::newRow("title not a number") << QStringList{"-i", disc, "-T", "x"} << "usage";
    }
    // A failure must show in three places: a non-zero exit code, the reason on the error stream,
    // and no title line on standard output that a reader could take for a result.
    void errors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Probe probe = tcprobe(arguments);
        QVERIFY(probe.exitCode != 0);
        QVERIFY2(probe.errors.contains(message), qPrintable(probe.errors));
        QVERIFY(!probe.output.contains("DVD title"));
    }

    void emptyVideoTsIsNoDvd()
    {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir("VIDEO_TS"));
        QFile ifo(folder.path() + "/VIDEO_TS/VIDEO_TS.IFO");
        QVERIFY(ifo.open(QIODevice::WriteOnly));
        ifo.write("not an IFO at all");
        // Closing writes out what QFile still buffers; tcprobe, another process, could otherwise
        // find the file empty.
        ifo.close();
        const Probe probe = tcprobe({"-i", folder.path()});
        QVERIFY(probe.exitCode != 0);
        QVERIFY(!probe.errors.isEmpty());
    }

    void damagedTitleSetReportsWhatItCan()
    {
        QTemporaryDir copy;
        const QString source = QStringLiteral(TEVANOR_SAMPLE_DVD "/VIDEO_TS");
        QVERIFY(QDir(copy.path()).mkdir("VIDEO_TS"));
        // Only the IFO files and their backups are copied, no VOB, so whatever is reported below
        // comes from the tables alone.
        for (const QString& name : QDir(source).entryList({"*.IFO", "*.BUP"}))
            QVERIFY(QFile::copy(source + "/" + name, copy.path() + "/VIDEO_TS/" + name));
        // The backup is damaged along with the IFO, so it cannot supply the lost tables. Each file
        // is closed at the end of its turn, before tcprobe starts.
        for (const QString& name : {"VTS_02_0.IFO", "VTS_02_0.BUP"}) {
            QFile damaged(copy.path() + "/VIDEO_TS/" + name);
            QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
            damaged.write(QByteArray(100, '\0'));
        }
        const Probe third = tcprobe({"-i", copy.path(), "-T", "3"});
        QCOMPARE(third.exitCode, 0);
        // Chapters and angles are still known although title set 2 cannot be read; the playback
        // time is left out rather than given wrongly, and the run still counts as a success.
        QVERIFY(third.output.contains("DVD title 3/3: 2 chapter(s), 1 angle(s)"));
        QVERIFY(!third.output.contains("title playback time"));
        QVERIFY(third.errors.contains("unreadable"));
        // Title 1 belongs to the undamaged title set, so its time must be there in full: 120
        // seconds.
        const Probe first = tcprobe({"-i", copy.path()});
        QCOMPARE(seconds(playbackTime(first.output)), 120);
    }
    // One sound track cut from its picture, as whole frames: from the frame nearest the
    // chapter's first picture (or the one at or before it, with -b), as long as the picture asked
    // for; each row's first frames carry the chapter's tone (the French track's 550 Hz in
    // chapter 2, the MPEG track's 550 Hz in the 4:3 title's second chapter).
    void cutsATrackFromItsPicture_data()
    {
        QTest::addColumn<QStringList>("source");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("frameMs");
        QTest::addColumn<double>("seconds"); // the sound that the frames hold, about
        QTest::addColumn<double>("hertz");   // its tone at its start
        const QString pal = TEVANOR_SAMPLE_DVD, ntsc = TEVANOR_SAMPLE_DVD_NTSC;
        // An AC3 frame holds 1536 samples, at 48 kHz 32 ms; an MPEG frame of the later row holds
        // 1152, which is 24 ms.
        QTest::newRow("AC3, chapter 2")
            << QStringList{"-i", pal, "-T", "1", "-c", "2"} << QStringList{"-a", "128", "-s", "60"}
            << "ac3" << 32.0 << 60.0 << 550.0;
        QTest::newRow("AC3, at or before")
            << QStringList{"-i", pal, "-T", "1", "-c", "2"}
            << QStringList{"-a", "128", "-s", "60", "-b"} << "ac3" << 32.0 << 60.0 << 550.0;
        QTest::newRow("the same from the image")
            << QStringList{"-i", SampleDvd(pal).image(), "-T", "1", "-c", "2"}
            << QStringList{"-a", "128", "-s", "60"} << "ac3" << 32.0 << 60.0 << 550.0;
        // "mp3" is the name of the ffmpeg demuxer for MPEG audio, and it takes this title's mp2
        // track too.
        QTest::newRow("MPEG, 4:3 title") << QStringList{"-i", pal, "-T", "3", "-c", "2"}
                                         << QStringList{"-a", "0"} << "mp3" << 24.0 << 9.8 << 550.0;
        // Without -s the cut runs to the end of the title, so the length is what remains after the
        // chapter's start: 84 - 63.063 = 20.937 seconds.
        QTest::newRow("NTSC, to the title's end")
            << QStringList{"-i", ntsc, "-T", "1", "-c", "4"} << QStringList{"-a", "128"} << "ac3"
            << 32.0 << 84 - 63.063 << 770.0;
        // A bare VOB has no title or chapter to choose, so the cut begins at the file's start,
        // where the tone is 440 Hz and not chapter 2's 550 Hz.
        QTest::newRow("a VOB file")
            << QStringList{"-i", SampleDvd(pal).videoTs() + "/VTS_01_1.VOB"}
            << QStringList{"-a", "128", "-s", "5"} << "ac3" << 32.0 << 5.0 << 440.0;
    }
    void cutsATrackFromItsPicture()
    {
        QFETCH(QStringList, source);
        QFETCH(QStringList, options);
        QFETCH(QString, format);
        QFETCH(double, frameMs);
        // This local hides the `seconds()` helper for the rest of the test, so clock texts cannot
        // be converted here.
        QFETCH(double, seconds);
        QFETCH(double, hertz);
        QTemporaryDir folder;
        const QString sound = folder.filePath("sound");
        const Probe cut = tcprobe(source + QStringList{"-w", sound} + options);
        QVERIFY2(cut.exitCode == 0, qPrintable(cut.errors));
        // The sign and the three decimals are part of the format: a start without a sign does not
        // match.
        const QRegularExpression start("^sound start: ([-+][0-9]+\\.[0-9]{3}) ms, 48000 Hz$",
                                       QRegularExpression::MultilineOption);
        const auto said = start.match(cut.output);
        QVERIFY2(said.hasMatch(), qPrintable(cut.output));
        const double offset = said.captured(1).toDouble();
        // The offset is the sound's start minus the picture's. With -b it lies in (-frame, 0],
        // since at a whole frame early the next frame would fit as well. Otherwise the nearest
        // frame is at most half a frame away, 16 ms for AC3 and 12 ms for MPEG.
        if (options.contains("-b"))
            QVERIFY2(offset <= 0 && offset > -frameMs, qPrintable(said.captured(1)));
        else
            QVERIFY2(qAbs(offset) <= frameMs / 2, qPrintable(said.captured(1)));
        // Whole frames that decode from the first to the last, as long as was asked.
        QProcess decode;
        // With "-v error" ffmpeg prints only errors, so an empty error stream means that the
        // frames decoded without complaint. The output is bare 16-bit mono at 48 kHz, which makes
        // bytes easy to turn into time.
        decode.start("ffmpeg", {"-nostdin", "-v", "error", "-f", format, "-i", sound, "-ac", "1",
                                "-ar", "48000", "-f", "s16le", "-"});
        QVERIFY(decode.waitForFinished(60000));
        const QByteArray samples = decode.readAllStandardOutput();
        QVERIFY2(decode.exitCode() == 0 && decode.readAllStandardError().isEmpty(),
                 qPrintable(cut.output));
        // Two bytes a sample: 5,760,000 bytes are 2,880,000 samples, or 60 seconds.
        const double heard = samples.size() / 2 / 48000.0;
        // Adding the offset gives the sound's end as counted from the picture's start. It may miss
        // the length asked for by one frame, as only whole frames are written.
        QVERIFY2(qAbs(heard + offset / 1000 - seconds) <= frameMs / 1000,
                 qPrintable(QString::number(heard)));
        QVERIFY(cut.output.contains(QRegularExpression("^sound written: [0-9]+ frames, [0-9.]+ s$",
                                                       QRegularExpression::MultilineOption)));
        // Its first tenth of a second is the chapter's tone (zero crossings of a pure tone), but
        // for the hundredth a decoder takes to begin at a title's very first frame.
        const auto* pcm = reinterpret_cast<const qint16*>(samples.constData());
        int crossings = 0;
        // The first 480 samples (10 ms) are passed over and the next 4800 (0.1 s) looked at. The
        // length check above has already made sure that there are that many: the shortest row asks
        // for 5 seconds.
        for (int i = 481; i < 480 + 4800; ++i)
            crossings += (pcm[i - 1] < 0) != (pcm[i] < 0);
        // A pure tone crosses zero twice a cycle: 110 crossings in 0.1 s are 55 cycles, so 550 Hz.
        // The 20 Hz allowed are 4 crossings, far less than the 22 between 440 and 550 Hz.
        QVERIFY2(qAbs(crossings / 2.0 / 0.1 - hertz) <= 20, qPrintable(QString::number(crossings)));
    }

    // The exit codes tell the kinds of failure apart: 2 for wrong arguments, 8 for sound that
    // cannot be cut, 9 for a target that cannot be written.
    void tracksThatCannotBeCut_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString pal = TEVANOR_SAMPLE_DVD;
        QTest::newRow("LPCM") << QStringList{"-i", pal, "-a", "160", "-k"} << 8
                              << "neither AC3, DTS nor MPEG audio";
        QTest::newRow("a track the title has not")
            << QStringList{"-i", pal, "-a", "130", "-k"} << 8 << "no frame of the track";
        QTest::newRow("no such chapter") << QStringList{"-i", pal, "-c", "9", "-a", "128", "-k"}
                                         << 8 << "the title has no chapter 9";
        QTest::newRow("nowhere to write")
            << QStringList{"-i", pal, "-a", "128", "-w", "/nonexistent/sound"} << 9
            << "cannot write /nonexistent/sound";
        QTest::newRow("no track named") << QStringList{"-i", pal, "-k"} << 2 << "usage";
    }
    void tracksThatCannotBeCut()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const Probe probe = tcprobe(arguments);
        QCOMPARE(probe.exitCode, exitCode);
        QVERIFY2(probe.errors.contains(message), qPrintable(probe.errors));
    }
    // A check says where the sound starts and writes nothing; a cut that fails once it has begun
    // writing leaves nothing either, not even its own name for the file.
    void aCheckOrAFailedCutLeavesNothing()
    {
        const QString pal = TEVANOR_SAMPLE_DVD;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Probe check = tcprobe({"-i", pal, "-a", "128", "-k", "-s", "1"});
        QCOMPARE(check.exitCode, 0);
        QVERIFY2(check.output.contains("sound start: "), qPrintable(check.output));
        const Probe failed = tcprobe({"-i", pal, "-a", "130", "-w", dir.filePath("sound")});
        QCOMPARE(failed.exitCode, 8);
        // Hidden entries are listed as well, so a leftover working file with a leading dot would
        // be noticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
        // What is there and is no file (a device, a pipe) is never replaced by the sound.
        const QByteArray pipe = QFile::encodeName(dir.filePath("pipe"));
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        const Probe refused = tcprobe({"-i", pal, "-a", "128", "-w", dir.filePath("pipe")});
        QCOMPARE(refused.exitCode, 9);
        QVERIFY2(refused.errors.contains("not a regular file"), qPrintable(refused.errors));
        struct stat info
        {
        };
        // `lstat` looks at the entry itself without opening it or following a link, so a link put
        // in the pipe's place would not pass for it.
        QVERIFY(::lstat(pipe.constData(), &info) == 0 && S_ISFIFO(info.st_mode));
        // QDir lists a pipe only with the System filter. The exact list also shows that the
        // refused run left no other file beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{"pipe"});
    }
};

// The guiless main needs no display. The moc output is included below because the Q_OBJECT class
// is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestTcprobe)
#include "tst_Tcprobe.moc"
