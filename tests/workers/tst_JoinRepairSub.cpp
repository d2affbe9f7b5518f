/*
 * Checks the argument lists, command strings, output names and input checks of the subtitle, join
 * and repair workers without starting a worker. Most tests pass a hand-written record to a
 * function and compare the text it returns. Those about join outputs, the trash and missing inputs
 * need real files and build a TestHome of their own. The Localizer is one object for the whole
 * process, so its language is set again before each test: expected texts such as "(repaired)" or
 * "cannot be found" are English.
 */
#include "TestHome.h"
#include "foundation/Localizer.h"
#include "foundation/StepOutput.h"
#include "foundation/TaskStore.h"
#include "workers/JoinRecord.h"
#include "workers/ParenthesisProgress.h"
#include "workers/RepairProcess.h"
#include "workers/SubProcess.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// The folder must exist already, since QFile does not create it; that is why the trash test makes
// the films folder first.
void touch(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
}

} // namespace

// Arguments and names of the subtitle, join and repair workers.
class TestJoinRepairSub : public QObject
{
    Q_OBJECT

private slots:
    void init() { Localizer::instance().setLanguage("en"); }

    void subtitleExtractionTakesTheWholeTitle()
    {
        const QVariantMap record{{"destination", "/films/Film"},
                                 {"srcNum", "0"},
                                 {"paletteSRC", "/dvd/VIDEO_TS/VTS_01_0.IFO"},
                                 {"chapterToEnc", "2-4"},
                                 {"timeToEnc", "600"}};
        const QVariantMap source{{"path", "/dvd/VIDEO_TS"}, {"angleSelected", "2"}};
        QString problem;
        QCOMPARE(SubProcess::arguments(record, source, "/films/Film.part", &problem),
                 (QStringList{"dvd://2", "-dvd-device", "/dvd/VIDEO_TS", "-ovc", "frameno",
                              "-nosound", "-o", "/dev/null", "-sid", "0", "-ifo",
                              "/dvd/VIDEO_TS/VTS_01_0.IFO", "-vobsubout", "/films/Film.part"}));
        QVERIFY(problem.isEmpty());
        // A number followed by more text is refused with an empty list and a problem that names
        // the key. problem was still empty just above, so its text comes from this call.
        QVERIFY(SubProcess::arguments({{"srcNum", "0 -o x"}, {"paletteSRC", "/d/V.IFO"}}, source,
                                      "/films/Film.part", &problem)
                    .isEmpty());
        QVERIFY2(problem.contains("srcNum"), qPrintable(problem));
    }

    // A one-digit percent keeps its padding: "( 3%)" yields a space, 3 and the percent sign.
    void percentAfterAParenthesis_data()
    {
        QTest::addColumn<QString>("chunk");
        QTest::addColumn<QString>("percent"); // null: nothing reported
        QTest::newRow("encoder's line") << "Pos:  10.0s    250f ( 3%)  25.00fps"
                                        << " 3%";
        QTest::newRow("two digits") << "Pos: 100.0s   2500f (42%)"
                                    << "42%";
        // A chunk of output can end in the middle of a line, so "(4" must give nothing rather than
        // a wrong 4.
        QTest::newRow("no closing") << "Pos: 100.0s   2500f (4" << QString();
        QTest::newRow("none") << "Writing index..." << QString();
    }
    void percentAfterAParenthesis()
    {
        QFETCH(QString, chunk);
        QFETCH(QString, percent);
        const auto read = parenthesisPercent(chunk);
        // Presence is compared before content, with a null string standing for "no value". The
        // condition below keeps an empty optional from being dereferenced.
        QCOMPARE(read.has_value(), !percent.isNull());
        if (read)
            QCOMPARE(*read, percent);
    }

    // Numbering starts at 2, goes before the extension and skips names in use: with "All.vob" and
    // "All 2.vob" present the result is "All 3.vob".
    void joinOutputsAreNumbered_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("avi free") << "Film.avi" << QStringList{} << "Film.avi";
        QTest::newRow("avi taken") << "Film.avi" << QStringList{"Film.avi"} << "Film 2.avi";
        QTest::newRow("vob twice taken")
            << "All.vob" << QStringList{"All.vob", "All 2.vob"} << "All 3.vob";
        // A %1 in the user's own file name must come out untouched. It would be filled in if the
        // name served as a pattern for QString::arg().
        QTest::newRow("a format in the name")
            << "Best%1.avi" << QStringList{"Best%1.avi"} << "Best%1 2.avi";
    }
    void joinOutputsAreNumbered()
    {
        QFETCH(QString, destination);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        // A new home per row, so the files of one row do not raise the number expected in the
        // next.
        TestHome home;
        for (const QString& name : existing)
            touch(home.filePath(name));
        const QVariantMap record{{"destination", home.filePath(destination)}};
        QVERIFY(TaskStore::createTask("20071224183005", {{"type", "jointask"}}));
        const auto output = JoinRecord::claimOutput("20071224183005", record);
        QCOMPARE(output->finalPath(JoinRecord::outputSuffix(record)), home.filePath(expected));
    }

    // The inputs of a join go to the user's trash, even on an account whose data folder does not
    // exist yet; never into a "files" folder of wherever the program was started.
    void deletedInputsGoToTheTrash()
    {
        TestHome home;
        const QString started = home.filePath("started-here");
        QVERIFY(QDir().mkpath(started));
        const QString before = QDir::currentPath();
        // A trash path that came out relative would be resolved against this folder, where the
        // checks for "files" and "info" would find it.
        QDir::setCurrent(started);
        const QString input = home.filePath("films/Half.avi");
        QVERIFY(QDir().mkpath(home.filePath("films")));
        touch(input);
        QVERIFY(QFileInfo::exists(input));
        QDir(home.filePath(".local")).removeRecursively(); // a fresh account
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        // Without this variable the data folder defaults to .local/share under the home folder,
        // which is where the last check looks.
        qunsetenv("XDG_DATA_HOME");
        QVERIFY(!QFileInfo::exists(home.filePath(".local/share")));
        JoinRecord::deleteInputs({input});
        // Folder and variable are put back before the checks that follow, because a failing
        // QVERIFY returns at once and would leave them changed for later tests.
        QDir::setCurrent(before);
        qputenv("XDG_DATA_HOME", dataHome);
        QVERIFY(!QFileInfo::exists(input));
        QVERIFY(!QFileInfo::exists(started + "/files"));
        QVERIFY(!QFileInfo::exists(started + "/info"));
        QVERIFY(QFileInfo::exists(home.filePath(".local/share/Trash/files/Half.avi")));
    }

    void joinChecksNameWhatIsMissing()
    {
        TestHome home;
        touch(home.filePath("a.avi"));
        // a.avi exists and b.avi does not, so a good first file must not hide the missing second
        // one.
        const QVariantMap missingInput{
            {"filesToJoin", QStringList{home.filePath("a.avi"), home.filePath("b.avi")}},
            {"destination", home.filePath("J.avi")}};
        QVERIFY(JoinRecord::inputProblems(missingInput, "joinProcess1", "joinProcess2")
                    .contains("cannot be found"));
        const QVariantMap missingFolder{{"filesToJoin", QStringList{home.filePath("a.avi")}},
                                        {"destination", "/nowhere/J.avi"}};
        QVERIFY(JoinRecord::inputProblems(missingFolder, "joinProcess1", "joinProcess2")
                    .contains("/nowhere"));
        // Only the folder of the destination has to exist: J.avi is not there, and still no
        // problem is reported.
        const QVariantMap fine{{"filesToJoin", QStringList{home.filePath("a.avi")}},
                               {"destination", home.filePath("J.avi")}};
        QVERIFY(JoinRecord::inputProblems(fine, "joinProcess1", "joinProcess2").isEmpty());
    }

    void repairCommands_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("platine");
        QTest::addColumn<QString>("expected");
        QTest::newRow("repair from the start")
            << 1 << "0"
            << " -forceidx -noskip -mc 0 -ovc copy -oac copy  -o ";
        // -ss 00:00:05 sits where the row above has two spaces in a row. The comparison is on raw
        // text, so that double space counts.
        QTest::newRow("repair from 5 s")
            << 1 << "1"
            << " -forceidx -noskip -mc 0 -ovc copy -oac copy -ss 00:00:05 -o ";
        QTest::newRow("plain copy") << 2 << ""
                                    << " -ovc copy -oac copy -o ";
        QTest::newRow("video only") << 3 << ""
                                    << " -ovc copy -nosound -o ";
    }
    void repairCommands()
    {
        QFETCH(int, mode);
        QFETCH(QString, platine);
        QFETCH(QString, expected);
        const QString command =
            RepairProcess::command("/films/Film.avi", platine == "1", mode, "/films/out.avi");
        // Only the part from the quoted input to the quoted output is fixed; what the command
        // begins with is left open.
        QVERIFY2(command.contains(" \"/films/Film.avi\"" + expected + "\"/films/out.avi\""),
                 qPrintable(command));
    }

    // The base is the destination folder, the input's name without its extension, and a word for
    // the mode. No extension is part of it yet.
    void repairOutputsNeverReplaceTheInput()
    {
        const QVariantMap repair{{"fileToRepair", "/films/Film.avi"}, {"destination", "/films"}};
        QCOMPARE(RepairProcess::outputBase(repair, 1), QStringLiteral("/films/Film (repaired)"));
        QCOMPARE(RepairProcess::outputBase(repair, 2), QStringLiteral("/films/Film (copy)"));
        QCOMPARE(RepairProcess::outputBase(repair, 3), QStringLiteral("/films/Film (video only)"));
        // A translation whose name is the input's own.
        Localizer::instance().setLanguage("en");
        const QVariantMap same{{"fileToRepair", "/films/Film (copy).avi"},
                               {"destination", "/films"}};
        // An input that already ends in "(copy)" gets the word a second time, so the output does
        // not fall on the input.
        QCOMPARE(RepairProcess::outputBase(same, 2), QStringLiteral("/films/Film (copy) (copy)"));
    }
};

QTEST_GUILESS_MAIN(TestJoinRepairSub)
#include "tst_JoinRepairSub.moc"
