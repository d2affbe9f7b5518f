/*
 * Tests the search for media files by both its routes, the locate program and a walk of the home
 * folder with find, and then the sorting of the list. A search is started with a button number
 * that stands for a set of extensions; it runs in the background and ends with searchFinished.
 * Files are created in a fresh home folder for each test, and a fake plocate controlled through
 * environment variables gives the answers of the locate route. Those variables and PATH belong to
 * the whole process, so cleanup() puts them back after each test.
 */
#include "TestHome.h"
#include "TestWorkers.h"
#include "foundation/Localizer.h"
#include "tools/MediaFinder.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// Makes the parent folders first, since opening a file for writing does not create them. The file
// is left empty: only its name and its existence count here.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Goes through rowCount() and fileAt(), so it gives the order shown, which can be the reverse of
// files() after a descending sort.
QStringList names(const MediaFinder& finder)
{
    QStringList shown;
    for (int row = 0; row < finder.rowCount(); ++row)
        shown << finder.fileAt(row).file;
    return shown;
}

// The spy is in place before the search starts. The result is false when nothing has finished
// within 10 seconds.
bool search(MediaFinder& finder, int button)
{
    QSignalSpy finished(&finder, &MediaFinder::searchFinished);
    finder.startSearch(button);
    return finished.wait(10000);
}

} // namespace

// The finder: its searches, run without a shell, read as NUL-separated names however the
// output is cut, and its sorting.
class TestMediaFinder : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // The PATH the process started with. One test replaces it with a folder holding the fake
    // plocate alone, and cleanup() needs the original to restore it.
    QByteArray m_path;

private slots:
    void initTestCase()
    {
        Localizer::instance().setLanguage("en");
        m_path = qgetenv("PATH");
    }
    void init() { m_home = std::make_unique<TestHome>(); }
    // Runs after a failed test as well, so settings for the fake program cannot reach the next
    // test even when a check ended the function early.
    void cleanup()
    {
        for (const char* name :
             {"FAKE_PLOCATE_OUTPUT", "FAKE_PLOCATE_CHUNK", "FAKE_PLOCATE_DELAY_MS",
              "FAKE_PLOCATE_ARGS_FILE", "FAKE_PLOCATE_EXIT", "FAKE_PLOCATE_STDERR"})
            qunsetenv(name);
        qputenv("PATH", m_path);
        m_home.reset();
    }

    void commandsOfEachBackend()
    {
        const auto locate = MediaFinder::searchCommands(MediaFinder::extensionsFor(1),
                                                        "/usr/bin/plocate", "/home/u");
        // The locate route has one command per extension, hence three for button 1. The options
        // ask for NUL-separated output, case ignored, and a match on the file name alone, without
        // its folders.
        QCOMPARE(locate.size(), 3);
        QCOMPARE(locate.at(2).program, "/usr/bin/plocate");
        QCOMPARE(locate.at(2).arguments, (QStringList{"-0", "-i", "-b", "*.mpeg"}));
        QCOMPARE(MediaFinder::extensionsFor(5),
                 (QStringList{"mp3", "wav", "ogg", "wma", "ac3", "mp2"}));
        QCOMPARE(MediaFinder::extensionsFor(3), QStringList{"avi"});

        // With no locate program there is a single find for all the extensions. The slash at the
        // end of the home folder is dropped, and the parenthesis is a plain argument because no
        // shell reads it.
        const auto walk = MediaFinder::searchCommands({"avi", "mpg"}, {}, "/home/u/");
        QCOMPARE(walk.size(), 1);
        QCOMPARE(walk.first().program, "find");
        QCOMPARE(walk.first().arguments.first(), "/home/u");
        QVERIFY(
            walk.first().arguments.join(' ').contains("-iname *.avi -o -iname *.mpg ) -print0"));
    }

    // Names a line-based or shell-built search would break: line breaks, quotes, a command
    // substitution, a leading dash, other cases; hidden folders and other kinds are left out.
    void walkListsHostileNamesAsTheyAre()
    {
        const QString home = m_home->filePath("walked");
        // If a shell ever read the name with $(touch pwned), a file called pwned would appear; the
        // test looks for it both in the walked folder and in the current one.
        const QStringList videos{"plain.avi",
                                 "Upper.AVI",
                                 "two\nlines.avi",
                                 "-dash.avi",
                                 "quote'\"$(touch pwned).mpg",
                                 "sub folder/space name.mpeg",
                                 "sub folder/deeper/été ★.avi"};
        for (const QString& name : videos)
            touch(home + "/" + name);
        touch(home + "/.hidden/secret.avi");
        touch(home + "/notes.txt");
        touch(home + "/song.mp3");
        // A folder with a matching name must not be listed, since only files count.
        QDir().mkpath(home + "/folder.avi");

        MediaFinder finder;
        // An empty program name forces the walk, whatever is installed on the machine.
        finder.setLocateProgram({});
        finder.setHome(home);
        QVERIFY(search(finder, 1));
        QStringList found;
        for (const FoundFile& entry : finder.files()) {
            QVERIFY(QFileInfo(entry.path).isFile());
            // Cutting home.size() + 1 characters removes the folder and its slash, leaving
            // "plain.avi" for example. Joining it again must give the same path, which excludes a
            // doubled slash or an unresolved form.
            QCOMPARE(entry.path, QDir(home).filePath(entry.path.mid(home.size() + 1)));
            found << entry.path.mid(home.size() + 1);
        }
        // The walk promises no order, so both lists are sorted before they are compared.
        found.sort();
        QStringList expected = videos;
        expected.sort();
        QCOMPARE(found, expected);
        QVERIFY(!QFile::exists(home + "/pwned"));
        QVERIFY(!QFile::exists("pwned"));
        QCOMPARE(finder.statusText(), "7 files found");

        // The same finder searches again: the seven videos must be gone, and the status text
        // changes to the singular.
        QVERIFY(search(finder, 5));
        QCOMPARE(names(finder), QStringList{"song.mp3"});
        QCOMPARE(finder.statusText(), "1 file found");
    }

    // The locate database's answer arrives in pieces cut anywhere, a name across two reads; a
    // name whose file is gone is skipped; each extension is its own run.
    void locateOutputReadInPieces()
    {
        const QString bin = m_home->filePath("bin");
        QDir().mkpath(bin);
        // The fake program is linked under the name plocate because it is looked up by that name
        // in PATH.
        QVERIFY(QFile::link(QStringLiteral(TEVANOR_FAKE_PROGRAM), bin + "/plocate"));
        const QString here = m_home->filePath("films");
        touch(here + "/a.avi");
        touch(here + "/b\nc.avi");
        touch(here + "/long name with spaces and more.avi");
        QByteArray output;
        // The list includes gone.avi, which was never created, as a database that is out of date
        // would. Each name ends with a NUL, so the line break inside "b\nc.avi" does not split it.
        for (const char* name :
             {"a.avi", "gone.avi", "b\nc.avi", "long name with spaces and more.avi"})
            output += QFile::encodeName(here + "/" + name) + '\0';
        const QString replay = m_home->filePath("plocate-output");
        QFile file(replay);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(output);
        file.close();
        qputenv("FAKE_PLOCATE_OUTPUT", replay.toUtf8());
        // Seven bytes at a time is shorter than any of these full paths, so each name is spread
        // over several reads and has to be put together again.
        qputenv("FAKE_PLOCATE_CHUNK", "7");
        qputenv("FAKE_PLOCATE_DELAY_MS", "5");
        qputenv("FAKE_PLOCATE_ARGS_FILE", m_home->filePath("args").toUtf8());
        // With this folder alone in PATH, a plocate installed on the machine cannot be found in
        // place of the fake.
        qputenv("PATH", bin.toUtf8());
        QCOMPARE(MediaFinder::locateProgram(), bin + "/plocate");

        MediaFinder finder;
        QVERIFY(search(finder, 2));
        QCOMPARE(names(finder),
                 (QStringList{"a.avi", "b\nc.avi", "long name with spaces and more.avi"}));
        QFile args(m_home->filePath("args"));
        QVERIFY(args.open(QIODevice::ReadOnly));
        // The length is given because the text holds NULs, where a plain C string would end. It
        // adds up to 3 + 3 + 3 + 6 = 15 bytes.
        QVERIFY(args.readAll().startsWith(QByteArray("-0\0-i\0-b\0*.avi\0", 15)));

        // Three extensions, three runs: a file found by each run is listed each time.
        QVERIFY(search(finder, 1));
        // The fake gives the same answer to each run, and gone.avi is dropped each time: three
        // runs of three files make nine rows.
        QCOMPARE(finder.rowCount(), 9);
    }

    // A locate with no database yet fails with a message: the home folder is walked instead.
    // One that merely finds nothing (status 1, silent) is believed.
    void locateThatCannotAnswerFallsBackToTheWalk_data()
    {
        QTest::addColumn<QByteArray>("complaint");
        QTest::addColumn<QStringList>("found");
        // Both rows exit with status 1; what differs is the message on the error output. The file
        // film.avi exists in both, so an empty list in the second row shows that no walk took
        // place.
        QTest::newRow("no database")
            << QByteArray("plocate: /var/lib/plocate/plocate.db: No such file")
            << QStringList{"film.avi"};
        QTest::newRow("nothing found") << QByteArray() << QStringList();
    }
    void locateThatCannotAnswerFallsBackToTheWalk()
    {
        QFETCH(QByteArray, complaint);
        const QString bin = m_home->filePath("bin");
        QDir().mkpath(bin);
        QVERIFY(QFile::link(QStringLiteral(TEVANOR_FAKE_PROGRAM), bin + "/plocate"));
        qputenv("FAKE_PLOCATE_EXIT", "1");
        qputenv("FAKE_PLOCATE_STDERR", complaint);
        const QString home = m_home->filePath("walked");
        touch(home + "/film.avi");
        MediaFinder finder;
        finder.setLocateProgram(bin + "/plocate");
        finder.setHome(home);
        QVERIFY(search(finder, 2));
        QTEST(names(finder), "found");
        qunsetenv("FAKE_PLOCATE_EXIT");
        qunsetenv("FAKE_PLOCATE_STDERR");
    }

    void sortingIgnoresCaseAndFlips()
    {
        const QString home = m_home->filePath("sorted");
        for (const char* name : {"b/Beta.avi", "a/alpha.AVI", "c/ALPHA.mpg", "d/gamma.mpeg"})
            touch(home + "/" + name);
        MediaFinder finder;
        finder.setLocateProgram({});
        finder.setHome(home);
        QVERIFY(search(finder, 1));

        QVERIFY(finder.sortBy(MediaFinder::FileColumn));
        // Case is ignored, so both alpha names come before Beta.avi.
        QCOMPARE(names(finder).mid(2), (QStringList{"Beta.avi", "gamma.mpeg"}));
        QVERIFY(names(finder).mid(0, 2).contains("alpha.AVI"));
        QVERIFY(!finder.sortDescending());
        // The same column again: shown from the end, the list itself unchanged.
        QVERIFY(finder.sortBy(MediaFinder::FileColumn));
        QVERIFY(finder.sortDescending());
        // Row 0 now reads the last of the four entries, while files() still begins with alpha.avi.
        QCOMPARE(finder.fileAt(0).file, "gamma.mpeg");
        QCOMPARE(finder.files().first().file.toLower(), "alpha.avi");

        // Another column starts again in ascending order. The extensions come out as avi, avi,
        // mpeg, mpg, so row 3 is the mpg file.
        QVERIFY(finder.sortBy(MediaFinder::ExtensionColumn));
        QVERIFY(!finder.sortDescending());
        QCOMPARE(finder.fileAt(0).extension.toLower(), "avi");
        QCOMPARE(finder.fileAt(3).extension, "mpg");
        QVERIFY(finder.sortBy(MediaFinder::PathColumn));
        QCOMPARE(finder.fileAt(0).path, home + "/a/alpha.AVI");

        MediaFinder empty;
        // With nothing to sort, the call reports false.
        QVERIFY(!empty.sortBy(MediaFinder::FileColumn));
    }

    // A new search while one runs replaces it: nothing of the first is mixed in.
    void newSearchReplacesTheRunningOne()
    {
        const QString home = m_home->filePath("again");
        touch(home + "/film.avi");
        touch(home + "/song.mp3");
        MediaFinder finder;
        finder.setLocateProgram({});
        finder.setHome(home);
        // Started without waiting, so it is still running when the next search begins.
        finder.startSearch(1);
        QVERIFY(finder.isSearching());
        QCOMPARE(finder.statusText(), tr_key("TevanorControl89"));
        QVERIFY(search(finder, 5));
        // Gives a late result of the first search time to arrive; film.avi would then show up
        // beside the song.
        QTest::qWait(100);
        QCOMPARE(names(finder), QStringList{"song.mp3"});
    }
};

QTEST_MAIN(TestMediaFinder)
#include "tst_MediaFinder.moc"
