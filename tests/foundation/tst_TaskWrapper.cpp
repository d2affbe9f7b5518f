/*
 * Checks the calls a TaskWrapper makes on its controller around one child: started, then any
 * output, then finished exactly once, however the run ends. The children are fakes, set up before
 * the start, or short shell scripts. An end that comes by itself is waited for through the event
 * loop, while one forced by stopProcess() or by destroying the wrapper has to be reported by the
 * time that call returns.
 */
#include "FakePrograms.h"
#include "RecordingControllers.h"
#include "WaitUntil.h"
#include "foundation/TaskWrapper.h"

#include <QTest>
#include <csignal>
#include <memory>

class TestTaskWrapper : public QObject
{
    Q_OBJECT

private slots:
    void programThatWritesNothing()
    {
        FakePrograms fakes;
        RecordingWrapperController controller;
        TaskWrapper wrapper(&controller, {FakePrograms::path("tcprobe")});
        wrapper.startProcess();
        QVERIFY(waitUntil([&] { return controller.count("finished") == 1; }));
        // Comparing the whole list also shows that silence does not produce an empty output call.
        QCOMPARE(controller.calls, (QStringList{"started", "finished"}));
    }

    void outputInChunksThenFinished()
    {
        FakePrograms fakes;
        fakes.set("TEXT",
                  "DVD title 1/3: 4 chapter(s), 1 angle(s)\ntitle playback time: 00:02:00\n");
        // The text is 70 bytes long, so pieces of 20 make four writes. More than three calls means
        // at least two outputs between started and finished; the exact number is left open because
        // the pipe may join pieces.
        fakes.set("CHUNK", "20");
        fakes.set("DELAY_MS", "30");
        RecordingWrapperController controller;
        TaskWrapper wrapper(&controller, {FakePrograms::path("tcprobe"), "-i", "/dvd"});
        wrapper.startProcess();
        QVERIFY(waitUntil([&] { return controller.count("finished") == 1; }));
        QCOMPARE(controller.calls.first(), QStringLiteral("started"));
        QCOMPARE(controller.calls.last(), QStringLiteral("finished"));
        QVERIFY(controller.calls.size() > 3);
        QCOMPARE(controller.output,
                 QStringLiteral(
                     "DVD title 1/3: 4 chapter(s), 1 angle(s)\ntitle playback time: 00:02:00\n"));
    }

    void errorsAreMixedIntoTheOutput()
    {
        RecordingWrapperController controller;
        TaskWrapper wrapper(&controller, {"/bin/sh", "-c", "echo out; echo err >&2"});
        wrapper.startProcess();
        QVERIFY(waitUntil([&] { return controller.count("finished") == 1; }));
        QVERIFY(controller.output.contains("out\n"));
        QVERIFY(controller.output.contains("err\n"));
    }

    void doubleStopReportsOnce()
    {
        FakePrograms fakes;
        fakes.set("TICKS", "1000");
        RecordingWrapperController controller;
        TaskWrapper wrapper(&controller, {FakePrograms::path("amplayer")});
        wrapper.startProcess();
        QVERIFY(waitUntil([&] { return controller.output.contains("tick 1"); }));
        wrapper.stopProcess();
        wrapper.stopProcess();
        // Leaves time for a late second "finished" to arrive through the event loop before they
        // are counted.
        QTest::qWait(100);
        QCOMPARE(controller.count("finished"), 1);
    }

    void outputDuringTheDrainComesBeforeFinished()
    {
        RecordingWrapperController controller;
        // The last words are written only in answer to SIGTERM, so they can only come while
        // stopProcess() is at work. The trap is set before "ready" is echoed, which makes that
        // word the sign that the signal will be handled. A shell runs its trap once the current
        // command is over, so the short sleeps keep the answer quick.
        TaskWrapper wrapper(
            &controller,
            {"/bin/sh", "-c",
             "trap 'echo last words; exit 0' TERM; echo ready; while :; do sleep 0.05; done"});
        wrapper.startProcess();
        QVERIFY(waitUntil([&] { return controller.output.contains("ready"); }));
        wrapper.stopProcess();
        QCOMPARE(controller.calls.last(), QStringLiteral("finished"));
        QVERIFY(controller.output.contains("last words"));
    }

    void programThatCannotStart()
    {
        RecordingWrapperController controller;
        TaskWrapper wrapper(&controller, {"/nonexistent/tcprobe", "-i", "/dvd"});
        wrapper.startProcess();
        QVERIFY(waitUntil([&] { return controller.count("finished") == 1; }));
        // A failed start looks to the controller just like a program that wrote nothing: "started"
        // is still reported, and "finished" still follows.
        QCOMPARE(controller.calls, (QStringList{"started", "finished"}));
    }

    void destructionStopsTheChild()
    {
        FakePrograms fakes;
        fakes.set("TICKS", "1000");
        RecordingWrapperController controller;
        auto wrapper =
            std::make_unique<TaskWrapper>(&controller, QStringList{FakePrograms::path("amplayer")});
        wrapper->startProcess();
        QVERIFY(waitUntil([&] { return controller.output.contains("tick 1"); }));
        // Read now, because the wrapper and its task cannot be asked after the reset.
        const qint64 pid = wrapper->task()->pid();
        wrapper.reset();
        QCOMPARE(controller.count("finished"), 1);
        // Signal 0 delivers nothing and only asks whether the process exists. A dead child that
        // has not been reaped still exists, so this also requires the destructor to have collected
        // it.
        QVERIFY(::kill(static_cast<pid_t>(pid), 0) != 0);
    }
};

QTEST_GUILESS_MAIN(TestTaskWrapper)
#include "tst_TaskWrapper.moc"
