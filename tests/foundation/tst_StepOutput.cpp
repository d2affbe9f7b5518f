/*
 * Follows the output of a step from claim() through partialPath() to commit(). claim() picks a
 * base name that is free for a list of suffixes and records it under the task and the step name,
 * the caller writes to the partial names, and commit() renames these and returns the final paths.
 * A second StepOutput with the same task and step name finds the recorded claim, which is how a
 * restart is played here. init() gives each test, and each data row, its own home, film folder and
 * task, so no claim is carried over.
 */
#include "TestHome.h"
#include "foundation/StepOutput.h"
#include "foundation/TaskStore.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

const QString kTask = QStringLiteral("20071224183005");

// The default content serves tests that only care whether a file exists.
void write(const QString& path, const QByteArray& content = "x")
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A file that cannot be opened gives empty content, so a missing file shows up as a failed
// comparison.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The files of a step: named once, written under partial names, renamed into place, never over
// a file that the step did not make, and the same again when the step is restarted.
class TestStepOutput : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    QString films() const { return m_home->filePath("films"); }
    QString film(const QString& name) const { return films() + "/" + name; }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        QVERIFY(QDir().mkpath(films()));
        QVERIFY(TaskStore::createTask(kTask, {{"type", "encodetask"}}));
    }
    void cleanup() { m_home.reset(); }

    void aBaseIsFreeForEverySuffix_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("suffixes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList{} << QStringList{".avi"} << "Film";
        QTest::newRow("film taken") << QStringList{"Film.avi"} << QStringList{".avi"} << "Film 2";
        // A partial file blocks the base as well, because the step would have to write under that
        // very name.
        QTest::newRow("a partial of someone else")
            << QStringList{"Film.part.avi"} << QStringList{".avi"} << "Film 2";
        // One base must be free for all three suffixes: Film.idx rules out "Film" and Film 2.sub
        // rules out "Film 2", which leaves "Film 3".
        QTest::newRow("only the pair's index taken")
            << QStringList{"Film.idx", "Film 2.sub"} << QStringList{".avi", ".idx", ".sub"}
            << "Film 3";
        // Only the suffixes asked for count, so the same index file is no obstacle here.
        QTest::newRow("an index taken, no pair wanted")
            << QStringList{"Film.idx"} << QStringList{".avi"} << "Film";
        // #### stands for a piece number. Any number blocks the base, not just 0000, or a long cut
        // would run into the old pieces later.
        QTest::newRow("a later piece of an earlier cut")
            << QStringList{"Film-0003.avi"} << QStringList{"-####.avi"} << "Film 2";
        // "x" is not a number, and Film 2-0000.avi belongs to the base "Film 2", so neither blocks
        // "Film".
        QTest::newRow("pieces of another name")
            << QStringList{"Film-x.avi", "Film 2-0000.avi"} << QStringList{"-####.avi"} << "Film";
        // A base that holds %1 would be damaged if it were used as a pattern for arg().
        QTest::newRow("a format in the name")
            << QStringList{"Best%1.avi"} << QStringList{".avi"} << "Best%1 2";
    }
    void aBaseIsFreeForEverySuffix()
    {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, suffixes);
        QFETCH(QString, expected);
        for (const QString& name : existing)
            write(film(name));
        // The base asked for is worked out from the expected one: "Best%1 2" asks for "Best%1",
        // the other rows ask for "Film".
        const QString base = film(expected.startsWith("Best") ? "Best%1" : "Film");
        StepOutput output(kTask, "film");
        QCOMPARE(output.claim(base, suffixes), film(expected));
        // Recorded: a later reader of the same claim gets the same base whatever exists now.
        write(film(expected + suffixes.first().replace("####", "0000")));
        QCOMPARE(StepOutput(kTask, "film").claim(base, suffixes), film(expected));
    }

    void commitPutsTheFilesInPlace()
    {
        StepOutput output(kTask, "film");
        output.claim(film("Film"), {".avi", ".idx", ".sub"});
        // The mark goes in front of the suffix, so the partial file keeps its extension.
        QCOMPARE(output.partialPath(".avi"), film("Film.part.avi"));
        write(output.partialPath(".avi"), "film");
        write(output.partialPath(".idx"), "index");
        bool ok = false;
        // The .sub file was claimed but never written. commit() leaves it out of the list and
        // still reports success, so a claim may cover files that turn out not to be needed.
        QCOMPARE(output.commit(&ok), (QStringList{film("Film.avi"), film("Film.idx")}));
        QVERIFY(ok);
        QCOMPARE(read(film("Film.avi")), QByteArray("film"));
        QVERIFY(!QFile::exists(film("Film.part.avi")));
    }

    void aFileThatAppearedMeanwhileIsKept()
    {
        StepOutput output(kTask, "film");
        output.claim(film("Film"), {".avi"});
        write(film("Film.avi"), "the user's"); // made while the step ran
        write(output.partialPath(".avi"), "ours");
        // The claimed name was taken after the claim, so commit() moves on to the next free base
        // instead of failing or replacing.
        QCOMPARE(output.commit(), QStringList{film("Film 2.avi")});
        QCOMPARE(read(film("Film.avi")), QByteArray("the user's"));
        QCOMPARE(read(film("Film 2.avi")), QByteArray("ours"));
    }

    void aRestartReplacesItsOwnFile()
    {
        {
            StepOutput first(kTask, "film");
            first.claim(film("Film"), {".avi"});
            write(first.partialPath(".avi"), "first run");
            first.commit();
        }
        // Killed before its end was stored: the step runs again under the same claim.
        StepOutput again(kTask, "film");
        QCOMPARE(again.claim(film("Film"), {".avi"}), film("Film"));
        write(again.partialPath(".avi"), "second run");
        // Here Film.avi came from the first commit under this same claim, so it is replaced,
        // unlike the foreign file in aFileThatAppearedMeanwhileIsKept().
        QCOMPARE(again.commit(), QStringList{film("Film.avi")});
        QCOMPARE(read(film("Film.avi")), QByteArray("second run"));
        QCOMPARE(QDir(films()).entryList(QDir::Files), QStringList{"Film.avi"});
    }

    void partialsOfAnEarlierRunAreRemoved()
    {
        StepOutput output(kTask, "pieces");
        output.claim(film("Film"), {"-####.avi"});
        write(film("Film.part-0000.avi"));
        write(film("Film.part-0001.avi"));
        write(film("Film-0000.avi.keep")); // not a piece
        // Removes the partial pieces whatever their number, but nothing that merely looks similar.
        output.removePartials();
        QCOMPARE(QDir(films()).entryList(QDir::Files), QStringList{"Film-0000.avi.keep"});
    }

    void piecesTakeTheirNamesInOrder()
    {
        StepOutput output(kTask, "pieces");
        output.claim(film("Film"), {"-####.avi"});
        // The gap is deliberate: piece 0010 keeps its number and does not become 0002.
        for (const char* piece : {"0000", "0001", "0010"})
            write(film(QStringLiteral("Film.part-%1.avi").arg(QLatin1String(piece))));
        QCOMPARE(output.commit(), (QStringList{film("Film-0000.avi"), film("Film-0001.avi"),
                                               film("Film-0010.avi")}));
    }

    void forgottenClaimsStartAnew()
    {
        StepOutput output(kTask, "film");
        output.claim(film("Film"), {".avi"});
        write(output.partialPath(".avi"));
        output.commit();
        // With the claim gone, Film.avi counts as a file of someone else, so the same request now
        // gives "Film 2".
        StepOutput::forgetClaims(kTask);
        QCOMPARE(StepOutput(kTask, "film").claim(film("Film"), {".avi"}), film("Film 2"));
    }

    void renameNeverReplaces()
    {
        write(film("a"), "a");
        write(film("b"), "b");
        // A refusal returns false and leaves both files as they were; "a" is still there for the
        // rename below.
        QVERIFY(!StepOutput::renameNoReplace(film("a"), film("b")));
        QCOMPARE(read(film("b")), QByteArray("b"));
        QVERIFY(StepOutput::renameNoReplace(film("a"), film("c")));
        QCOMPARE(read(film("c")), QByteArray("a"));
    }
};

QTEST_GUILESS_MAIN(TestStepOutput)
#include "tst_StepOutput.moc"
