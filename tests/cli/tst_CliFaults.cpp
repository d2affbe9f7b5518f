#include "MediaProbe.h"
#include "SampleDvd.h"
#include "TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <memory>
#include <unistd.h>

namespace {

struct Run
{
    int exitCode = -1;
    QString output; // standard output and errors together
    qint64 ms = 0;
};

// A filesystem of a few megabytes mounted for one test, so that a disk can really be full.
// Only root may mount one: elsewhere the test says it was skipped.
class SmallDisk
{
public:
    SmallDisk(const QString& path, int megabytes) : m_path(path)
    {
        QDir().mkpath(path);
        if (::geteuid() != 0)
            return;
        m_mounted = QProcess::execute("mount", {"-t", "tmpfs", "-o",
                                                QStringLiteral("size=%1m").arg(megabytes), "tmpfs",
                                                path}) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            QProcess::execute("umount", {"-l", m_path});
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    // Fills the disk until only `leftKb` kilobytes are free (none: until a write is refused).
    void fillLeaving(int leftKb) const
    {
        if (leftKb == 0)
            QProcess::execute("sh", {"-c", "cat /dev/zero > \"$0\"/hog", m_path});
        else
            QProcess::execute("fallocate",
                              {"-l", QString::number(freeKb() - leftKb) + "K", m_path + "/hog"});
    }
    qint64 freeKb() const
    {
        QProcess df;
        df.start("df", {"--output=avail", "-k", m_path});
        df.waitForFinished();
        return df.readAll().split('\n').value(1).trimmed().toLongLong();
    }
    // What is on the disk besides the hog: whatever a failed step left there.
    QStringList leftovers() const
    {
        QStringList files = QDir(m_path).entryList(QDir::Files | QDir::Hidden);
        files.removeAll("hog");
        return files;
    }

private:
    QString m_path;
    bool m_mounted = false;
};

#define NEEDS_MOUNTED(disk)                                                                        \
    if (!(disk).mounted())                                                                         \
    QSKIP("a small filesystem can only be mounted as root")

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file of `bytes` at its start and a hole of 20 GB after: it holds almost nothing.
void writeSparse(const QString& path, const QByteArray& bytes)
{
    writeFile(path, bytes);
    QVERIFY(QFile::resize(path, 20LL * 1024 * 1024 * 1024));
}

} // namespace

// What a full disk, a damaged task record or a file that holds nothing does to the headless
// front end, with the real programs: never "finished", never a lost task, never a wait.
class TestCliFaults : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    SampleDvd m_dvd{TEVANOR_SAMPLE_DVD};

    QString file(const QString& name) const { return m_home->filePath("files/" + name); }
    QString tasksFolder() const
    {
        return m_home->filePath("Library/Application Support/Tevanor 3/tasks.bundle");
    }

    Run cli(const QStringList& arguments, const QProcessEnvironment& environment = {})
    {
        QProcess process;
        process.setWorkingDirectory(m_home->path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (!environment.isEmpty())
            process.setProcessEnvironment(environment);
        QElapsedTimer clock;
        clock.start();
        process.start(CLI_PROGRAM, arguments);
        process.waitForFinished(600000);
        return {process.exitCode(), QString::fromUtf8(process.readAll()), clock.elapsed()};
    }

private slots:
    void initTestCase()
    {
        qputenv("TEVANOR_RESOURCES", QByteArray());
        QVERIFY(m_dvd.isValid());
        m_home = std::make_unique<TestHome>();
        QVERIFY(QDir().mkpath(file({})));
        const QString vob = m_dvd.videoTs() + "/VTS_01_1.VOB";
        QVERIFY(MediaProbe::ffmpeg({"-i", vob, "-t", "20", "-map", "0:v", "-map", "0:a:0", "-c:v",
                                    "mpeg4", "-vtag", "XVID", "-b:v", "1200k", "-c:a", "libmp3lame",
                                    "-b:a", "128k", file("film.avi")}));
        QVERIFY(MediaProbe::ffmpeg(
            {"-i", vob, "-t", "20", "-map", "0:a:1", "-c:a", "copy", file("english.ac3")}));
        QFile film(file("film.avi"));
        QVERIFY(film.open(QIODevice::ReadOnly));
        writeSparse(file("zeros.avi"), {});
        writeSparse(file("zeros.mp3"), {});
        writeSparse(file("header.avi"), film.read(64 * 1024));
    }
    void cleanupTestCase() { m_home.reset(); }

    // Every kind of step that writes, into a disk without room for what it makes: it fails
    // with the reason, and leaves nothing on the disk.
    void fullDestination_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("leftKb");
        const QString disc = TEVANOR_SAMPLE_DVD;
        const QString film = file("film.avi");
        // Refused before they start: the room they need is known.
        QTest::newRow("encode, one pass")
            << QStringList{"encode", disc, "-o", "@/Film.avi", "--size", "20"} << 2048;
        QTest::newRow("encode, two passes")
            << QStringList{"encode", disc, "-o", "@/Film.avi", "--size", "20", "--passes", "2"}
            << 2048;
        QTest::newRow("repair") << QStringList{"tools", "repair", film, "-o", "@"} << 1024;
        QTest::newRow("rebuild") << QStringList{"tools", "rebuild", film, "-o", "@"} << 1024;
        QTest::newRow("join") << QStringList{"tools", "join", film, film, "-o", "@/j.avi"} << 4096;
        QTest::newRow("join by copy")
            << QStringList{"tools", "join", film, film, "-o", "@/j.avi", "--cat"} << 4096;
        QTest::newRow("cut at a time")
            << QStringList{"tools", "cut", film, "--at", "00:00:10", "-o", "@"} << 1024;
        QTest::newRow("cut by size")
            << QStringList{"tools", "cut", film, "--size", "1", "-o", "@"} << 1024;
        QTest::newRow("add a track")
            << QStringList{"tools", "addtrack", film, file("english.ac3"), "-o", "@"} << 1024;
        QTest::newRow("re-encode")
            << QStringList{"tools", "reencode", film, "--bitrate", "1500", "-o", "@"} << 1024;
        // Small outputs no one can foresee: the disk fills while they write.
        QTest::newRow("sound to MP3")
            << QStringList{"tools", "sound", file("english.ac3"), "-o", "@"} << 64;
        QTest::newRow("track copied out")
            << QStringList{"tools", "extract-audio", film, "-o", "@"} << 64;
        QTest::newRow("sound of a disc") << QStringList{"audio", disc, "-o", "@/Sound.mp3"} << 64;
    }
    void fullDestination()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, leftKb);
        const SmallDisk disk(m_home->filePath("disk"), 8);
        NEEDS_MOUNTED(disk);
        disk.fillLeaving(leftKb);
        arguments.replaceInStrings(QRegularExpression("^@"), m_home->filePath("disk"));
        const Run run = cli(arguments << "--run");
        QVERIFY2(run.exitCode == 1, qPrintable(run.output.right(1500)));
        QVERIFY2(run.output.contains("MB free") || run.output.contains("is full") ||
                     run.output.contains("No space left"),
                 qPrintable(run.output.right(1500)));
        QCOMPARE(disk.leftovers(), QStringList());
        QCOMPARE(cli({"queue", "clean"}).exitCode, 0);
    }

    // The disk fills while the film is being written (something else took the room): the
    // encode fails with why, and no piece of a film is left under any name.
    void diskFillsDuringAnEncode()
    {
        const SmallDisk disk(m_home->filePath("disk"), 24);
        NEEDS_MOUNTED(disk);
        QProcess encode;
        encode.setProcessChannelMode(QProcess::MergedChannels);
        encode.start(CLI_PROGRAM, {"encode", TEVANOR_SAMPLE_DVD, "-o",
                                   m_home->filePath("disk/Film.avi"), "--size", "12", "--run"});
        const QString written = m_home->filePath("disk/Film.part.avi");
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(written).size() > 256 * 1024; }, 120000));
        disk.fillLeaving(0);
        QVERIFY(encode.waitForFinished(300000));
        const QString output = QString::fromUtf8(encode.readAll());
        QVERIFY2(encode.exitCode() == 1, qPrintable(output.right(1500)));
        QVERIFY2(output.contains("is full") || output.contains("No space left"),
                 qPrintable(output.right(1500)));
        QCOMPARE(disk.leftovers(), QStringList());
        QVERIFY2(output.contains("Produced:\n  nothing"), qPrintable(output.right(1500)));
        QCOMPARE(cli({"queue", "clean"}).exitCode, 0);
    }

    // The task store on a full disk: the task is refused, not half written.
    void storeOnAFullDisk()
    {
        const SmallDisk disk(m_home->filePath("fullhome"), 2);
        NEEDS_MOUNTED(disk);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", m_home->filePath("fullhome"));
        // The settings are made while there is still room; then the disk fills.
        QCOMPARE(cli({"queue", "list"}, environment).exitCode, 0);
        disk.fillLeaving(0);
        const QString out = m_home->filePath("out");
        QDir().mkpath(out);
        const Run run = cli({"tools", "repair", file("film.avi"), "-o", out}, environment);
        QVERIFY2(run.exitCode == 2, qPrintable(run.output));
        QVERIFY2(run.output.contains("is full: the task was not queued"), qPrintable(run.output));
        QProcess::execute("rm", {"-f", m_home->filePath("fullhome/hog")});
        const Run list = cli({"queue", "list"}, environment);
        QCOMPARE(list.exitCode, 0);
        QVERIFY2(!list.output.contains("Waiting") && !list.output.contains("cannot"),
                 qPrintable(list.output));
    }

    // Damaged records each say which file and why, never run, and hold no one up: the
    // healthy task queued after them runs to its end.
    void damagedRecordsBesideAHealthyTask()
    {
        QVERIFY(QDir(tasksFolder()).removeRecursively());
        const QString out = m_home->filePath("out-damaged");
        QDir().mkpath(out);
        const Run queued = cli({"tools", "repair", file("film.avi"), "-o", out});
        QCOMPARE(queued.exitCode, 0);
        const QStringList healthy =
            QDir(tasksFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(healthy.size(), 1);
        const QString model = tasksFolder() + "/" + healthy.first();
        struct Damage
        {
            const char* file;
            QByteArray bytes; // empty with `remove`: the file is taken away
            bool remove;
            const char* said;
        };
        QByteArray deep;
        for (int i = 0; i < 100000; ++i)
            deep += "<dict><key>a</key>";
        deep += "<string/>";
        for (int i = 0; i < 100000; ++i)
            deep += "</dict>";
        const QByteArray info = [&] {
            QFile f(model + "/info.plist");
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QByteArray unknown = info;
        unknown.replace("repairtask", "nosuchtask");
        const QList<Damage> damages = {
            {"info.plist", {}, false, "it is empty"},
            {"info.plist", info.left(info.size() / 2), false, "cannot be read"},
            {"info.plist",
             "<?xml version=\"1.0\"?><plist><array><string>x</string></array></plist>", false,
             "not a property list of keys and values"},
            {"info.plist", unknown, false, "\"nosuchtask\""},
            {"repairProcess.plist", {}, true, "it is missing"},
            {"info.plist", {}, true, "it is missing"},
            {"repairProcess.plist", "<?xml version=\"1.0\"?><plist>" + deep + "</plist>", false,
             "nested too deep"},
        };
        QVERIFY(unknown != info);
        for (int i = 0; i < damages.size(); ++i) {
            // Named before the healthy task, so that they come first in the queue.
            const QString folder = tasksFolder() + QStringLiteral("/2000010100000%1").arg(i);
            QVERIFY(QDir().mkpath(folder));
            for (const QString& record : QDir(model).entryList(QDir::Files))
                QVERIFY(QFile::copy(model + "/" + record, folder + "/" + record));
            const QString damaged = folder + "/" + damages[i].file;
            QFile::remove(damaged);
            if (!damages[i].remove)
                writeFile(damaged, damages[i].bytes);
        }
        const Run list = cli({"queue", "list"});
        QVERIFY2(list.exitCode == 0, qPrintable(list.output));
        const Run run = cli({"queue", "run"});
        QVERIFY2(run.ms < 120000, "the queue waited for a damaged task");
        QVERIFY2(run.exitCode == 1, qPrintable(run.output));
        for (int i = 0; i < damages.size(); ++i) {
            const QString uid = QStringLiteral("2000010100000%1").arg(i);
            const QString line =
                run.output.section(uid + " cannot be run: ", 1).section('\n', 0, 0);
            QVERIFY2(line.contains(damages[i].said), qPrintable(uid + " said: " + line));
            QVERIFY2(list.output.contains(uid), qPrintable(list.output));
        }
        QVERIFY2(QFileInfo::exists(out + "/film (repaired).avi"), qPrintable(run.output));
    }

    // A file of holes, or a film's header followed by one: every tool answers at once, naming
    // the file, and queues nothing that could wait on it.
    void filesThatHoldNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named");
        const QString film = file("film.avi");
        const QString zeros = file("zeros.avi");
        const QString header = file("header.avi");
        const auto row = [](const char* name, const QStringList& arguments, const QString& named) {
            QTest::newRow(name) << arguments << QFileInfo(named).fileName();
        };
        row("inspect", {"tools", "inspect", zeros}, zeros);
        row("repair", {"tools", "repair", zeros}, zeros);
        row("repair of a header", {"tools", "repair", header}, header);
        row("rebuild", {"tools", "rebuild", header}, header);
        row("join", {"tools", "join", film, header, "-o", file("j.avi")}, header);
        row("join by copy", {"tools", "join", film, zeros, "-o", file("j.avi"), "--cat"}, zeros);
        row("cut", {"tools", "cut", header, "--at", "00:00:05"}, header);
        row("cut by size", {"tools", "cut", zeros, "--size", "1"}, zeros);
        row("sound", {"tools", "sound", file("zeros.mp3")}, file("zeros.mp3"));
        row("add a sound of holes", {"tools", "addtrack", film, file("zeros.mp3")},
            file("zeros.mp3"));
        row("add a sound to a header", {"tools", "addtrack", header, file("english.ac3")}, header);
        row("re-encode", {"tools", "reencode", zeros, "--bitrate", "500"}, zeros);
        row("extract a track", {"tools", "extract-audio", header}, header);
        row("re-encode a track", {"tools", "reencode-audio", header}, header);
        row("fourcc", {"tools", "fourcc", zeros, "DX50"}, zeros);
    }
    void filesThatHoldNothing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        if (arguments.at(1) != "inspect" && arguments.at(1) != "fourcc")
            arguments << "--run";
        const Run run = cli(arguments);
        QVERIFY2(run.ms < 20000, qPrintable(QStringLiteral("answered after %1 ms").arg(run.ms)));
        QVERIFY2(run.exitCode == 2, qPrintable(run.output));
        QVERIFY2(run.output.contains(named), qPrintable(run.output));
        QVERIFY2(!run.output.contains("Queued"), qPrintable(run.output));
    }
};

QTEST_GUILESS_MAIN(TestCliFaults)
#include "tst_CliFaults.moc"
