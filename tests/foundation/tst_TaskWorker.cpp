/*
 * Drives a small TaskWorker subclass through complete runs of a fake encoder and checks what its
 * controller is told. The worker's startProcess() either cancels on a missing input or reports the
 * start and launches a shell line. The program's text then comes back through handleChunk(), and
 * the file named by expectedOutputs() helps to decide between finished and cancel. The fake's
 * behaviour has to be set before the worker starts, and results that come by themselves are waited
 * for on the recording controller.
 */
#include "FakePrograms.h"
#include "RecordingControllers.h"
#include "TestHome.h"
#include "WaitUntil.h"
#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/TaskWorker.h"
#include "foundation/TextHelpers.h"

#include <QFileInfo>
#include <QTest>

namespace {

// A worker of the simplest kind: checks its input, runs the encoder on it through the shell and
// reports the percentage it reads from each chunk.
class CopyWorker : public TaskWorker
{
public:
    using TaskWorker::TaskWorker;

    void startProcess(const QString& input, const QString& output)
    {
        // Stored ahead of the launch, because expectedOutputs() hands this path out when the run
        // is judged.
        m_output = output;
        if (!QFileInfo::exists(input)) {
            // The reason goes in before the cancel so that the controller can be given it.
            // Returning here skips processStarted(), which leaves "cancel" as the only recorded
            // call.
            setErreur(QStringLiteral("missing: ") + input);
            cancelWithErreur();
            return;
        }
        // Reported before the launch, so that "started:1" comes first however quickly the program
        // writes or ends.
        m_controller->processStarted(1);
        launchShell(TextHelpers::shellQuote(MediaPrograms::mencoder()) + " " +
                        TextHelpers::shellQuote(input) + " -o " + TextHelpers::shellQuote(output),
                    ToolRun::Options{});
    }

protected:
    void handleChunk(const QString& text) override
    {
        // Takes what lies between the first '(' and the first "%)": "Pos: 2.0s (20%)" gives "20".
        // A chunk with several positions reports only the first of them, and one cut off before
        // "%)" reports nothing, since close is then -1 and fails close > open.
        const qsizetype open = text.indexOf('(');
        const qsizetype close = text.indexOf("%)");
        // The controller is let go once the end has been reported, hence the null test.
        if (m_controller && open >= 0 && close > open)
            m_controller->updateProgressBar(text.mid(open + 1, close - open - 1).trimmed());
    }
    QStringList expectedOutputs() const override { return {m_output}; }

private:
    QString m_output;
};

} // namespace

class TestTaskWorker : public QObject
{
    Q_OBJECT

private slots:
    void init() { Localizer::instance().setLanguage("en"); }

    void missingInputCancelsAndNeverStarts()
    {
        TestHome home;
        FakePrograms fakes;
        // The fake records its arguments in this file when it runs, so a missing file shows that
        // nothing was launched. The wait below gives a wrongly launched program time to write it.
        fakes.set("ARGS_FILE", home.filePath("ran").toUtf8());
        RecordingWorkerController controller;
        CopyWorker worker(&controller);
        worker.startProcess(home.filePath("missing.vob"), home.filePath("out.avi"));
        QTest::qWait(200);
        QCOMPARE(controller.calls, QStringList{"cancel"});
        QCOMPARE(controller.reason, "missing: " + home.filePath("missing.vob"));
        QVERIFY(!QFileInfo::exists(home.filePath("ran")));
    }

    void successReportsFinished()
    {
        TestHome home;
        FakePrograms fakes;
        // The split and the delay bring the two positions in separate chunks. Arriving as one,
        // they would yield only progress 10, as handleChunk() reads the first percentage, and the
        // check for progress:20 would fail.
        fakes.set("TEXT", "Pos: 1.0s (10%)\rPos: 2.0s (20%)\r");
        fakes.set("SPLIT", "Pos");
        fakes.set("DELAY_MS", "50");
        // Has the fake create the file that follows -o in its arguments; without that file, exit
        // status 0 still ends in a cancel.
        fakes.set("CREATE_AFTER", "-o");
        QFile input(home.filePath("in put.vob"));
        QVERIFY(input.open(QIODevice::WriteOnly));
        RecordingWorkerController controller;
        CopyWorker worker(&controller);
        // The space and the $1 reach the program intact only if both paths are quoted: a shell
        // would otherwise split the first and expand the second.
        worker.startProcess(input.fileName(), home.filePath("out $1.avi"));
        QVERIFY(waitUntil([&] { return controller.ended(); }));
        QCOMPARE(controller.calls.first(), QStringLiteral("started:1"));
        QCOMPARE(controller.calls.last(), QStringLiteral("finished:1"));
        QVERIFY(controller.calls.contains("progress:20"));
        QVERIFY(QFileInfo::exists(home.filePath("out $1.avi")));
        QVERIFY(worker.controller() == nullptr); // cleared once reported
    }

    void failingProgramCancelsWithItsLastLine_data()
    {
        QTest::addColumn<QByteArray>("exitCode");
        QTest::addColumn<bool>("createOutput");
        // Each row has one fault only: a bad exit status with the file in place, then a good
        // status without the file. Either is enough for a cancel.
        QTest::newRow("exit status 1") << QByteArray("1") << true;
        QTest::newRow("no output file") << QByteArray("0") << false;
    }
    void failingProgramCancelsWithItsLastLine()
    {
        QFETCH(QByteArray, exitCode);
        QFETCH(bool, createOutput);
        TestHome home;
        FakePrograms fakes;
        fakes.set("TEXT", "Pos: 1.0s (10%)\rFATAL: Cannot initialize video driver.\n");
        fakes.set("EXIT", exitCode);
        if (createOutput)
            fakes.set("CREATE_AFTER", "-o");
        QFile input(home.filePath("in.vob"));
        QVERIFY(input.open(QIODevice::WriteOnly));
        RecordingWorkerController controller;
        CopyWorker worker(&controller);
        worker.startProcess(input.fileName(), home.filePath("out.avi"));
        QVERIFY(waitUntil([&] { return controller.ended(); }));
        QCOMPARE(controller.calls.last(), QStringLiteral("cancel"));
        QVERIFY(!controller.calls.contains("finished:1"));
        QVERIFY2(controller.reason.contains("Cannot initialize video driver."),
                 qPrintable(controller.reason));
    }

    void userStopIsNoFailure()
    {
        TestHome home;
        FakePrograms fakes;
        fakes.set("TICKS", "1000");
        QFile input(home.filePath("in.vob"));
        QVERIFY(input.open(QIODevice::WriteOnly));
        RecordingWorkerController controller;
        CopyWorker worker(&controller);
        worker.startProcess(input.fileName(), home.filePath("out.avi"));
        // Pausing needs a live process, so the test waits until the PID, given as text, reads as a
        // positive number.
        QVERIFY(waitUntil([&] { return worker.giveThePID().toLongLong() > 0; }));
        QVERIFY(worker.pauseProcess());
        QVERIFY(worker.resumeProcess());
        // No wait follows, so the end must be reported before stopProcess() returns. The fake was
        // not told to create out.avi, yet this counts as finished: a stop by the user is not
        // judged by its output.
        worker.stopProcess();
        QCOMPARE(controller.calls.last(), QStringLiteral("finished:1"));
        QCOMPARE(controller.calls.count("finished:1"), 1);
    }
};

QTEST_GUILESS_MAIN(TestTaskWorker)
#include "tst_TaskWorker.moc"
