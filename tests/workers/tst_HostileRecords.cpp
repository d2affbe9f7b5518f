#include "FakePrograms.h"
#include "RecordingControllers.h"
#include "TestHome.h"
#include "WaitUntil.h"
#include "foundation/Localizer.h"
#include "foundation/TaskStore.h"
#include "queue/WorkerRegistry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTest>
#include <memory>

namespace {

// All runs share this id, so run() has to delete the previous task before it creates the next.
const QString kUid = QStringLiteral("20071224183005");

// What a hand-edited record could hold to take over a command line.
const QStringList kHostile = {QStringLiteral("1 ; touch PWNED ;"),
                              QStringLiteral("$(touch PWNED)"),
                              QStringLiteral("`touch PWNED`"),
                              QStringLiteral("1\" ; touch PWNED ; \"'"),
                              QStringLiteral("1\ntouch PWNED"),
                              QStringLiteral("-o PWNED"),
                              QStringLiteral("%1 %2")};

// One kind of task: its records as a valid job, the program that receives the values, and which
// keys hold paths (files and folders that exist).
struct Kind
{
    // Also the key of m_valid, so two kinds must not share a type.
    QString type;
    // Chooses which recording run() reads back as the result.
    QString program;
    // Record file name, then key, then value; a value is text, or a string list for filesToJoin.
    QMap<QString, QVariantMap> records;
    // A key listed here gets a hostile file name in the original folder; an unlisted one gets the
    // bare hostile text. A destination such as OUT/Film is listed although only its folder has to
    // exist.
    QStringList pathKeys; // "record/key"
};

// Splits on NUL, so an argument holding spaces, quotes or newlines stays whole. For example "-o",
// "out", "LD_LIBRARY_PATH=x", "/dir" and the empty piece after the last NUL lose their last two
// entries in the loop, then the marker itself, which leaves "-o" and "out". Without a marker the
// result is empty.
QList<QByteArray> recorded(const QString& file)
{
    QFile record(file);
    // A missing recording gives an empty list, which callers take to mean that the program did not
    // run.
    if (!record.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> arguments = record.readAll().split('\0');
    // The arguments only: the environment and the working folder follow them.
    while (!arguments.isEmpty() && !arguments.last().startsWith("LD_LIBRARY_PATH="))
        arguments.removeLast();
    // The loop may have emptied the list, and removeLast() needs at least one element.
    if (!arguments.isEmpty())
        arguments.removeLast();
    return arguments;
}

// Creates missing parent folders too. A file that exists is truncated, so repeated calls leave the
// same 4096 bytes.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // On failure QVERIFY marks the test as failed but returns from this helper only; the caller
    // goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
}

} // namespace

// Every value of every worker's records, replaced by hostile text: either the task is refused
// with a reason naming the key and nothing runs, or the program receives exactly the arguments
// of the valid job, with a hostile path passed whole as one argument. Nothing else ever runs.
class TestHostileRecords : public QObject
{
    Q_OBJECT

private:
    // path() dereferences this, so kinds(), argsFile() and makeInputs() work only between
    // initTestCase() and cleanupTestCase().
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakePrograms> m_fakes;
    QHash<QString, QList<QByteArray>> m_valid; // the arguments of each kind's valid job

    QString path(const QString& name) const { return m_home->filePath(name); }
    QString argsFile(const QString& program) const { return path("args-" + program); }

    // Rebuilt on each call in the same order, which lets a row refer to a kind by its index alone.
    QList<Kind> kinds() const
    {
        // Shared by the three kinds that read a DVD folder. The path has to end in VIDEO_TS,
        // because the test looks for that ending when it builds the hostile copy.
        const QVariantMap dvd{{"path", path("SRC/VIDEO_TS")},
                              {"type", "VIDEO_TS"},
                              {"angleSelected", "1"},
                              {"duree", "00:00:08"}};
        return {
            {"encodetask",
             "mencoder",
             {{"encodage.plist",
               {{"destination", path("OUT/Film")},
                {"needDelDestin", "NO"},
                {"fourcc", "DIVX"},
                {"createRecapFile", "0"},
                {"whathToEncode", "2"},
                {"timeToEnc", "8"},
                {"chapterToEnc", "1-2"},
                {"realAngle", "2"},
                {"codecVideo", "2"},
                {"QetV", "1"},
                {"pass", "0"},
                {"debitVideo", "800"},
                {"largeur", "352"},
                {"hauteur", "288"},
                {"crop", "crop=704:432:8:72"},
                {"deinterlace", "1"},
                {"filters", ",hqdn3d"},
                {"framerate", "25"},
                {"processAudio", "0"},
                {"codecAudio", "0"},
                {"debitAudio", "128"},
                {"canaux", "1"},
                {"typeDebit", "1"},
                {"gain", "2"},
                {"pisteToEnc", "1"},
                {"processSub", "1"},
                {"whereSub", "0"},
                {"srcNum", "0"},
                {"lisser", "1"},
                {"forceOnly", "0"},
                {"paletteSRC", path("SRC/VTS_01_0.IFO")}}},
              {"infoSource.plist", dvd}},
             {"encodage.plist/destination", "encodage.plist/paletteSRC", "infoSource.plist/path"}},
            {"audioonlytask",
             "mencoder",
             {{"encodage.plist",
               {{"destination", path("OUT/Sound")},
                {"pisteToEnc", "1"},
                {"gain", "1"},
                {"codecAudio", "0"},
                {"debitAudio", "128"},
                {"canaux", "0"},
                {"typeDebit", "0"},
                {"whathToEncode", "1"},
                {"timeToEnc", "5"}}},
              {"infoSource.plist", dvd}},
             {"encodage.plist/destination", "infoSource.plist/path"}},
            {"subouttask",
             "mencoder",
             {{"subProcess.plist",
               {{"destination", path("OUT/Subs")},
                {"srcNum", "0"},
                {"paletteSRC", path("SRC/VTS_01_0.IFO")}}},
              {"infoSource.plist", dvd}},
             {"subProcess.plist/destination", "subProcess.plist/paletteSRC",
              "infoSource.plist/path"}},
            {"addtracktask",
             "avimerge",
             {{"muxage.plist",
               {{"avipath", path("IN/film.avi")},
                {"audiopath", path("IN/sound.ac3")},
                {"destination", path("OUT/Muxed")},
                {"needDelDestin", "NO"}}}},
             {"muxage.plist/avipath", "muxage.plist/audiopath", "muxage.plist/destination"}},
            {"cuttask",
             "avisplit",
             {{"cutProcess.plist",
               {{"fileToSplit", path("IN/film.avi")},
                {"destination", path("OUT")},
                {"marquage", "00:00:04"},
                {"precisement", "0"}}}},
             {"cutProcess.plist/fileToSplit", "cutProcess.plist/destination"}},
            {"cuttask2",
             "avisplit",
             {{"cutProcess.plist",
               {{"fileToSplit", path("IN/film.avi")},
                {"destination", path("OUT")},
                {"marquage", "700"}}}},
             {"cutProcess.plist/fileToSplit", "cutProcess.plist/destination"}},
            {"jointask",
             "avimerge",
             {{"joinProcess.plist",
               {{"filesToJoin", QStringList{path("IN/film.avi"), path("IN/other.avi")}},
                {"destination", path("OUT/Joined.avi")}}}},
             {"joinProcess.plist/destination", "joinProcess.plist/filesToJoin"}},
            {"repairtask",
             "mencoder",
             {{"repairProcess.plist",
               {{"fileToRepair", path("IN/film.avi")},
                {"destination", path("OUT")},
                {"platine", "1"}}}},
             {"repairProcess.plist/fileToRepair", "repairProcess.plist/destination"}},
            {"soundtask",
             "ffmpeg",
             {{"soundProcess.plist",
               {{"fileToEnc", path("IN/sound.ac3")},
                {"destination", path("OUT")},
                {"audioCodec", "0"},
                {"audioCanal", "1"},
                {"audioDebit", "128"},
                {"audioFreq", "44100"},
                {"duree", "8"}}}},
             {"soundProcess.plist/fileToEnc", "soundProcess.plist/destination"}},
            {"demuxogmtask",
             "ogmdemux",
             {{"demuxProcess.plist",
               {{"toDemux", path("IN/film.ogm")},
                {"destination", path("OUT")},
                {"whatToExtract", "110"}}}},
             {"demuxProcess.plist/toDemux", "demuxProcess.plist/destination"}},
        };
    }

    // Runs the task of `kind` once; the arguments the program received (empty when it did not
    // run) and the reason of a refusal.
    QList<QByteArray> run(const Kind& kind, QString* reason)
    {
        // The task and the recordings of the run before must go first: a leftover recording would
        // make a refused task look as if it had run.
        TaskStore::deleteTask(kUid);
        for (const char* program :
             {"mencoder", "ffmpeg", "avimerge", "avisplit", "avifix", "ogmdemux"})
            QFile::remove(argsFile(program));
        // Each run finds the destination as empty as the first.
        QDir out(path("OUT"));
        // Hostile inputs lie in IN or SRC, and the hostile twin of OUT lies beside it, so wiping
        // OUT does not remove what the test prepared for this run.
        out.removeRecursively();
        QDir().mkpath(path("OUT"));
        // When the task cannot be created, the result is empty and the caller's reason stays as it
        // was.
        if (!TaskStore::createTask(kUid, {{"type", kind.type}}, kind.records))
            return {};
        RecordingWorkerController controller;
        // Declared after the controller and so destroyed before it: objects parented here are gone
        // while the controller still exists.
        QObject parent;
        WorkerRegistry::instance().launch(kind.type, &controller, &parent, kUid);
        if (!waitUntil([&] { return controller.ended(); }, 10000))
            qWarning("the task did not end");
        *reason = controller.calls.contains("cancel") ? controller.reason : QString();
        return recorded(argsFile(kind.program));
    }

    void makeInputs()
    {
        touch(path("SRC/VIDEO_TS/VIDEO_TS.IFO"));
        touch(path("SRC/VTS_01_0.IFO"));
        touch(path("IN/film.avi"));
        touch(path("IN/other.avi"));
        touch(path("IN/sound.ac3"));
        touch(path("IN/film.ogm"));
        // The test tells a folder destination from a file by isDir(), so OUT must exist when a row
        // starts; run() puts it back each time.
        QVERIFY(QDir().mkpath(path("OUT")));
    }

private slots:
    void initTestCase()
    {
        Localizer::instance().setLanguage("en");
        // The home comes first, since the inputs and the recording files below take their paths
        // from it.
        m_home = std::make_unique<TestHome>();
        m_fakes = std::make_unique<FakePrograms>();
        QVERIFY(TaskStore::createFolders());
        makeInputs();
        for (const char* program :
             {"mencoder", "ffmpeg", "avimerge", "avisplit", "avifix", "ogmdemux"})
            m_fakes->set("ARGS_FILE", argsFile(program).toUtf8(), program);
        m_fakes->set("CREATE_AFTER", "-o");
        m_fakes->set("CREATE_LAST", "1", "ffmpeg");
        // The hostile commands name PWNED without a folder. With the home as working folder, a
        // file they create there falls inside the tree that cleanup() searches.
        QDir::setCurrent(m_home->path());
    }
    void cleanup()
    {
        // Nothing a hostile value asked for ran anywhere.
        QDirIterator files(m_home->path(), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        // The slash matters: the test itself creates inputs such as "fileToSplit -o PWNED", which
        // end in PWNED too but are not files of exactly that name.
        while (files.hasNext())
            QVERIFY2(!files.next().endsWith("/PWNED"), qPrintable(files.filePath()));
    }
    void cleanupTestCase()
    {
        // Released in reverse order of creation, as the recording files lie inside the home.
        m_fakes.reset();
        m_home.reset();
    }

    // Each value gives seven rows, so cuttask2 with its three values gives 21.
    void everyValueOfEveryRecord_data()
    {
        QTest::addColumn<int>("kindIndex");
        QTest::addColumn<QString>("recordKey");
        QTest::addColumn<int>("hostile");
        // One copy is kept for the loops, so that the begin and end iterators belong to the same
        // maps.
        const QList<Kind> all = kinds();
        for (int k = 0; k < all.size(); ++k) {
            for (auto record = all[k].records.cbegin(); record != all[k].records.cend(); ++record) {
                for (auto value = record->cbegin(); value != record->cend(); ++value) {
                    for (int h = 0; h < kHostile.size(); ++h) {
                        const QString recordKey = record.key() + "/" + value.key();
                        // The row name carries the number of the hostile text, not the text
                        // itself, which may hold quotes or a newline.
                        QTest::addRow("%s %s %d", qPrintable(all[k].type), qPrintable(recordKey), h)
                            << k << recordKey << h;
                    }
                }
            }
        }
    }
    void everyValueOfEveryRecord()
    {
        QFETCH(int, kindIndex);
        QFETCH(QString, recordKey);
        QFETCH(int, hostile);
        const Kind kind = kinds()[kindIndex];
        QString reason;
        // The valid job runs on the first row of its kind, so a row selected on its own works too.
        // An empty result is stored as well, so a valid job that does not run fails the later rows
        // without another try.
        if (!m_valid.contains(kind.type))
            m_valid.insert(kind.type, run(kind, &reason));
        const QList<QByteArray> valid = m_valid.value(kind.type);
        QVERIFY2(!valid.isEmpty(), qPrintable("the valid job did not run: " + reason));

        Kind changed = kind;
        // "cutProcess.plist/marquage" gives the record "cutProcess.plist" and the key "marquage".
        const QString record = recordKey.section('/', 0, 0);
        const QString key = recordKey.section('/', 1);
        const QVariant original = kind.records[record].value(key);
        const bool isPath = kind.pathKeys.contains(recordKey);
        QString replacement = kHostile[hostile];
        QString before = original.toString();
        // value is what goes into the record; replacement is what the arguments are compared with.
        // They differ only for an output ending in .avi.
        QString value = replacement;
        if (isPath) {
            // A hostile name in the same folder: inputs exist with the same content; an output
            // keeps its extension, and is compared without it (the partial name goes before it).
            before = original.typeId() == QMetaType::QStringList ? original.toStringList().first()
                                                                 : original.toString();
            // For fileToSplit, IN/film.avi becomes "IN/fileToSplit -o PWNED": the folder stays and
            // only the name turns hostile.
            replacement = QFileInfo(before).path() + "/" + key + " " + kHostile[hostile];
            value = replacement;
            // OUT/Joined.avi is compared as OUT/Joined, so whatever the worker puts between the
            // name and the extension stays in the expected argument.
            if (key == "destination" && before.endsWith(".avi")) {
                value = replacement + ".avi";
                before.chop(4);
            } else if (QFileInfo(before).isFile()) {
                // QFile::copy() does not overwrite, and cuttask and cuttask2 produce the same
                // hostile names for fileToSplit.
                QFile::remove(replacement);
                QVERIFY(QFile::copy(before, replacement));
            } else if (QFileInfo(before).isDir()) {
                QVERIFY(QDir().mkpath(replacement));
                // The hostile DVD folder gets the same IFO file as the valid one.
                if (before.endsWith("VIDEO_TS"))
                    touch(replacement + "/VIDEO_TS.IFO");
            }
        }
        if (original.typeId() == QMetaType::QStringList) {
            // Only the first file turns hostile; the others must reach the program unchanged.
            QStringList list = original.toStringList();
            list.first() = value;
            changed.records[record].insert(key, list);
        } else {
            changed.records[record].insert(key, value);
        }
        const QList<QByteArray> received = run(changed, &reason);
        if (received.isEmpty()) {
            // Refused: said, with the key, and nothing ran.
            QVERIFY2(!reason.isEmpty(), "nothing ran and nothing was said");
            // The reason may quote the value instead of the key. Comparing 20 characters lets a
            // message that shows only the start of a long value match.
            QVERIFY2(reason.contains(key) || reason.contains(replacement.left(20)) ||
                         reason.contains(QFileInfo(replacement).path()),
                     qPrintable(reason));
            return;
        }
        // Ran: exactly the valid job's arguments, the hostile path in place of the valid one.
        QList<QByteArray> expected = valid;
        // A value that is not a path leaves the expected list untouched, so hostile text in it
        // passes only if it leaves no trace in the arguments.
        if (isPath) {
            // Outputs named after an input ("film (part 1).avi") take the hostile name too.
            const QByteArray name = "/" + QFileInfo(before).completeBaseName().toUtf8();
            // For film.avi the name is "/film", so "/film (part 1).avi" is expected as
            // "/fileToSplit -o PWNED (part 1).avi".
            const QByteArray hostileName = "/" + QFileInfo(replacement).completeBaseName().toUtf8();
            for (QByteArray& argument : expected) {
                // The full path goes first: replacing the bare name before it would alter
                // IN/film.avi so that the full path no longer matched. The replacement also works
                // inside an argument, so a file under a destination folder changes only in its
                // folder part.
                argument.replace(before.toUtf8(), replacement.toUtf8());
                if (key != "destination")
                    argument.replace(name, hostileName);
            }
        }
        // Comparing whole lists also catches a value split in two or an added option, since the
        // number of arguments would differ.
        QCOMPARE(received, expected);
    }
};

// Needs no display, but still provides the application object and event handling that Qt's process
// and timer classes rely on.
QTEST_GUILESS_MAIN(TestHostileRecords)
#include "tst_HostileRecords.moc"
