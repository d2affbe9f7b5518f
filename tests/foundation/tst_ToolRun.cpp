/*
 * Runs real child processes through ToolRun and checks how their text is delivered, how they are
 * paused and ended, and how the end is judged. A test sets up the fake program, connects to
 * chunkArrived and outputEnded, starts the run and then lets the event loop work until the end is
 * signalled. After that, failed() and failureReason() are asked, with the expected output files
 * where there are any. A run ended by stop() is different: it is over when the call returns and
 * outputEnded is not emitted. The last tests cover the blocking runAndWait().
 */
#include "FakePrograms.h"
#include "TestHome.h"
#include "WaitUntil.h"
#include "foundation/Localizer.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"
#include "foundation/ToolRun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <unistd.h>

namespace {

// Default options except that the child gets no library folder in its environment;
// childSeesTheLibraryFolder() uses the unchanged defaults to check that part.
ToolRun::Options plain()
{
    ToolRun::Options options;
    options.libraryEnvironment = false;
    return options;
}

// Signal 0 only tests for existence. The pid > 0 test matters because kill() takes 0 and negative
// numbers as process groups, which would make a run that has no child look alive. A child that has
// ended but is not yet reaped still counts as alive.
bool processAlive(qint64 pid)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

} // namespace

class TestToolRun : public QObject
{
    Q_OBJECT

private slots:
    // Some tests look for English words in the failure reason, such as "stuck", so the language is
    // set before each test function and each data row.
    void init() { Localizer::instance().setLanguage("en"); }

    void chunksArriveInOrderAndTokensMayBeSplit()
    {
        FakePrograms fakes;
        fakes.set("TEXT", "Pos: 12.5s 300f (5%)\rPos: 13.0s 312f (6%)\r");
        // Cuts the text inside each "Pos:", which makes three pieces out of two positions: "Po",
        // then "s: 12.5s 300f (5%)" with its carriage return and the next "Po", then the rest. The
        // delay keeps the pipe from joining them, as the exact count below depends on it.
        fakes.set("SPLIT", "Pos:");
        fakes.set("DELAY_MS", "150");
        ToolRun run;
        QStringList chunks;
        connect(&run, &ToolRun::chunkArrived, [&](const QString& text) { chunks << text; });
        QSignalSpy ended(&run, &ToolRun::outputEnded);
        run.startDirect(FakePrograms::path("mencoder"), {}, plain());
        QVERIFY(ended.wait(5000));
        QCOMPARE(chunks.join(QString()),
                 QStringLiteral("Pos: 12.5s 300f (5%)\rPos: 13.0s 312f (6%)\r"));
        QCOMPARE(chunks.size(), 3);
        QVERIFY(chunks[0].endsWith("Po"));
        QVERIFY(chunks[1].startsWith("s: 12.5s"));
        QCOMPARE(ended.count(), 1);
        QVERIFY(!run.failed());
    }

    // The encoder's recorded output, replayed in pipe-sized pieces, arrives byte for byte.
    void recordedEncoderOutputArrivesWhole()
    {
        FakePrograms fakes;
        const QString recorded = QStringLiteral(TEVANOR_TEST_DATA "/mencoder-encode-dvd.txt");
        fakes.set("OUTPUT", recorded.toUtf8());
        fakes.set("CHUNK", "4096");
        fakes.set("DELAY_MS", "5");
        ToolRun run;
        QString text;
        connect(&run, &ToolRun::chunkArrived, [&](const QString& chunk) { text += chunk; });
        QSignalSpy ended(&run, &ToolRun::outputEnded);
        ToolRun::Options options = plain();
        options.encoding = ToolRun::Encoding::Ascii;
        run.startShell(FakePrograms::path("mencoder") + " dvd://1", options);
        QVERIFY(ended.wait(5000));
        QFile file(recorded);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Latin-1 turns each byte into one character, so equal strings mean that no byte was lost,
        // added or changed.
        QCOMPARE(text, QString::fromLatin1(file.readAll()));
        QCOMPARE(run.lastOutputLine(),
                 QStringLiteral(
                     "Audio stream:  128.000 kbit/s  (16000 B/s)  size: 128256 bytes  8.016 secs"));
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("text");
        QTest::newRow("utf-8") << QByteArray("Vidéo") << int(ToolRun::Encoding::Utf8)
                               << QStringLiteral("Vidéo");
        // A Latin-1 tag in the middle of ffmpeg's lines: only its own line is read otherwise.
        QTest::newRow("a latin-1 line among utf-8 ones")
            << QByteArray("Duration: 00:00:03.00\n    title : caf\xe9\nStream #0:0: Audio: mp3\n")
            << int(ToolRun::Encoding::Utf8)
            << QStringLiteral("Duration: 00:00:03.00\n    title : café\nStream #0:0: Audio: mp3\n");
        QTest::newRow("ascii") << QByteArray("Pos: 1.0s") << int(ToolRun::Encoding::Ascii)
                               << QStringLiteral("Pos: 1.0s");
        // Even under Ascii, a byte above 127 is read as Latin-1 and not replaced. The escape \xe9
        // ends at the "o" because that is no hex digit; a letter from a to f in its place would be
        // taken into the escape.
        QTest::newRow("ascii with an accent")
            << QByteArray("Vid\xe9o\nPos: 1.0s") << int(ToolRun::Encoding::Ascii)
            << QStringLiteral("Vidéo\nPos: 1.0s");
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QFETCH(QString, text);
        QCOMPARE(ToolRun::decode(bytes, ToolRun::Encoding(encoding)), text);
    }

    // Bytes that are not UTF-8 lose nothing around them, and a character the pipe cuts in two
    // arrives whole.
    void invalidBytesAndCutCharactersArriveAsText()
    {
        FakePrograms fakes;
        fakes.set("TEXT", "ok\n\xff\xfe\nVid\xc3\xa9o\n");
        // The second piece ends with the first byte of "é". Decoded on its own it would be read as
        // Latin-1 and give "Ã", with "©" from the next piece, so it has to be held back until the
        // rest arrives.
        fakes.set("CHUNK", "5"); // "ok\n\xff\xfe" "\nVid\xc3" "\xa9o\n"
        fakes.set("DELAY_MS", "60");
        ToolRun run;
        QStringList chunks;
        connect(&run, &ToolRun::chunkArrived, [&](const QString& text) { chunks << text; });
        QSignalSpy ended(&run, &ToolRun::outputEnded);
        run.startDirect(FakePrograms::path("ffmpeg"), {}, plain());
        QVERIFY(ended.wait(5000));
        QCOMPARE(chunks.join(QString()), QStringLiteral("ok\n\u00ff\u00fe\nVidéo\n"));
        QVERIFY(!chunks.join(QString()).contains(QChar::ReplacementCharacter));
    }

    void childSeesTheLibraryFolder()
    {
        TestHome home;
        FakePrograms fakes;
        const QString record = home.filePath("args");
        fakes.set("ARGS_FILE", record.toUtf8());
        ToolRun run;
        QSignalSpy ended(&run, &ToolRun::outputEnded);
        // Default options here, unlike plain(), so that the library environment is set for the
        // child.
        run.startDirect(FakePrograms::path("mencoder"), {"a b", "c"}, ToolRun::Options{});
        QVERIFY(ended.wait(5000));
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The record separates its fields with null bytes, so "a b" stays one field and shows that
        // the argument was not split. The library path comes after the arguments, as field 2 here.
        const QList<QByteArray> fields = file.readAll().split('\0');
        QCOMPARE(fields.value(0), QByteArray("a b"));
        QCOMPARE(fields.value(1), QByteArray("c"));
        QCOMPARE(fields.value(2), "LD_LIBRARY_PATH=" + (TaskStore::libFolder() + "/").toUtf8());
    }

    // A run that is to take only what the encoders leave starts below this program.
    void childStartsAsNiceAsAsked()
    {
        ToolRun::Options options;
        options.niceIncrement = 7;
        ToolRun run;
        QString said;
        connect(&run, &ToolRun::chunkArrived, [&said](const QString& text) { said += text; });
        QSignalSpy ended(&run, &ToolRun::outputEnded);
        // Without arguments, nice prints the niceness it runs at, which makes it report what the
        // child was given.
        run.startDirect("/usr/bin/nice", {}, options);
        QVERIFY(ended.wait(5000));
        // A child inherits this program's niceness, which nice(0) returns unchanged, and adds 7 to
        // it. Linux stops at 19: started from 0 the child says 7, from 15 it says 19 and not 22.
        QCOMPARE(said.trimmed().toInt(), qMin(19, ::nice(0) + 7));
    }

    void shellRunPassesAwkwardNamesExactly()
    {
        TestHome home;
        FakePrograms fakes;
        const QString record = home.filePath("args");
        fakes.set("ARGS_FILE", record.toUtf8());
        // Quotes, a variable, backticks and spaces: a shell acts on each of these unless it is
        // quoted, and some of them even within double quotes. The name must come back from the
        // child unchanged.
        const QString name = home.filePath("My \"best\" $HOME `film`.avi");
        const QString line = TextHelpers::shellQuote(FakePrograms::path("mencoder")) + " -o " +
                             TextHelpers::shellQuote(name);
        ToolRun run;
        QSignalSpy ended(&run, &ToolRun::outputEnded);
        run.startShell(line, ToolRun::Options{});
        QVERIFY(ended.wait(5000));
        // The name is found although the line starts with a quoted full path.
        QCOMPARE(run.programName(), QStringLiteral("mencoder"));
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> fields = file.readAll().split('\0');
        QCOMPARE(fields.value(0), QByteArray("-o"));
        QCOMPARE(QString::fromUtf8(fields.value(1)), name);
    }

    void pauseAndResumeReallyStopTheChild()
    {
        FakePrograms fakes;
        // 200 ticks of 20 ms last about four seconds, well beyond the pause below, so the ticks
        // cannot cease just because the program has run out of them.
        fakes.set("TICKS", "200");
        fakes.set("TICK_MS", "20");
        ToolRun run;
        int ticks = 0;
        connect(&run, &ToolRun::chunkArrived,
                [&](const QString& text) { ticks += text.count("tick"); });
        run.startDirect(FakePrograms::path("mencoder"), {}, plain());
        QVERIFY(waitUntil([&] { return ticks > 2; }));
        QVERIFY(run.pause());
        QTest::qWait(100); // what was already in the pipe
        const int paused = ticks;
        // A child still running would add about 20 ticks in this time.
        QTest::qWait(400);
        QCOMPARE(ticks, paused);
        QVERIFY(run.resume());
        QVERIFY(waitUntil([&] { return ticks > paused + 2; }));
        run.stop();
        QVERIFY(!run.isRunning());
    }

    void stopDrainsOutputThatArrivesMeanwhile()
    {
        ToolRun run;
        QStringList chunks;
        connect(&run, &ToolRun::chunkArrived, [&](const QString& text) { chunks << text; });
        QSignalSpy ended(&run, &ToolRun::outputEnded);
        run.startDirect(
            "/bin/sh",
            {"-c", "trap 'echo goodbye; exit 0' TERM; echo hello; while :; do sleep 0.05; done"},
            plain());
        // "hello" is echoed after the trap is set, so from here on the script is sure to answer
        // SIGTERM with "goodbye".
        QVERIFY(waitUntil([&] { return chunks.join("").contains("hello"); }));
        run.stop();
        // Checked without a wait: stop() has to deliver the remaining text through chunkArrived
        // before it returns.
        QVERIFY(chunks.join("").contains("goodbye"));
        QVERIFY(run.stoppedByUser());
        QVERIFY(!run.failed());
        QCOMPARE(ended.count(), 0); // the caller goes on with its own completion
        run.stop();                 // a second stop does nothing
        QCOMPARE(ended.count(), 0);
    }

    void stopEndsAChildThatIgnoresTerminate()
    {
        FakePrograms fakes;
        fakes.set("IGNORE_TERM", "1");
        fakes.set("TICKS", "1000");
        ToolRun run;
        run.startDirect(FakePrograms::path("mencoder"), {}, plain());
        const qint64 pid = run.pid();
        QVERIFY(waitUntil([&] { return processAlive(pid); }));
        // The argument is the grace period in milliseconds between the terminate signal, which
        // this child ignores, and the kill.
        run.stop(300);
        QVERIFY(!run.isRunning());
        // The child must also have been reaped by now, as an unreaped one would still be found
        // under its PID.
        QVERIFY(!processAlive(pid));
    }

    // A paused child cannot act on the terminate signal: it is woken up to handle it (an
    // encoder closes its output there), long before the grace period would have it killed.
    void stopEndsAPausedChild()
    {
        FakePrograms fakes;
        fakes.set("TICKS", "1000");
        QTemporaryDir scratch;
        const QString handled = scratch.filePath("term-handled");
        fakes.set("TERM_FILE", handled.toUtf8());
        const QString ready = scratch.filePath("args"); // written once the handler is in place
        fakes.set("ARGS_FILE", ready.toUtf8());
        ToolRun run;
        run.startDirect(FakePrograms::path("mencoder"), {}, plain());
        const qint64 pid = run.pid();
        QVERIFY(waitUntil([&] { return processAlive(pid); }));
        QVERIFY(waitUntil([&] { return QFileInfo::exists(ready); }));
        QVERIFY(run.pause());
        QElapsedTimer clock;
        clock.start();
        run.stop(3000);
        // A child left asleep would end only after the full 3000 ms of grace, so half of that
        // tells the two cases apart with room for a slow machine.
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!run.isRunning());
        QVERIFY(!processAlive(pid));
        QVERIFY(QFileInfo::exists(handled)); // its own handler ran, it was not killed
    }

    // A child that even a kill does not end is stuck in the kernel: reported, not waited for.
    void aStuckChildIsNotWaitedFor()
    {
        FakePrograms fakes;
        fakes.set("TICKS", "1000");
        ToolRun run;
        run.startDirect(FakePrograms::path("mencoder"), {}, plain());
        const qint64 pid = run.pid();
        QVERIFY(waitUntil([&] { return processAlive(pid); }));
        // Returns 0, as kill() does on success, so the run believes its signals were sent while
        // the child goes on ticking.
        ToolRun::setSignalSender([](pid_t, int) { return 0; }); // no signal reaches it
        QElapsedTimer clock;
        clock.start();
        // The deadline is shared by all runs in this process, so the old value is kept in order to
        // be put back.
        const int deadline = ToolRun::killedDeadlineMs();
        ToolRun::setKilledDeadlineMs(300); // a fraction of a user's: reported all the same
        run.stop(200);
        // Both overrides are undone before the checks, since a failing QVERIFY returns from the
        // function at once and would leave them in force for the tests that follow.
        ToolRun::setKilledDeadlineMs(deadline);
        ToolRun::setSignalSender({});
        // The grace of 200 ms and the deadline of 300 ms add up to about half a second; the rest
        // of the limit is slack.
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(run.stuck());
        QVERIFY(run.failed());
        QVERIFY2(run.failureReason().contains("stuck"), qPrintable(run.failureReason()));
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        // The child was killed directly, past the run's own signal sender. It counts as alive
        // until it has been reaped, hence a wait and not a single check.
        QVERIFY(waitUntil([&] { return !processAlive(pid); }));
    }

    void watchdogKillsAtOnce()
    {
        FakePrograms fakes;
        fakes.set("IGNORE_TERM", "1");
        fakes.set("TICKS", "1000");
        ToolRun run;
        QSignalSpy ended(&run, &ToolRun::outputEnded);
        run.startDirect(FakePrograms::path("dmplayer"), {}, plain());
        // The child ignores SIGTERM, so only a real kill can end it in time. With the run as its
        // context, the timer is dropped if the run is destroyed first.
        QTimer::singleShot(200, &run, &ToolRun::kill);
        QVERIFY(ended.wait(5000));
        // Unlike after stop(), outputEnded is emitted here, and death by a signal is judged as a
        // crash.
        QVERIFY(run.crashed());
    }

    // Failure detection: how each end of a run is judged.
    void failureDetection_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("exitCode");
        QTest::addColumn<bool>("createOutput");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("reasonPart");
        QTest::newRow("success") << QByteArray("Pos: 10.0s\nVideo stream: 1200 kbit/s\n")
                                 << QByteArray("0") << true << false << QString();
        // The line to quote is neither the position, which ends at the carriage return, nor the
        // empty line at the very end. The output file exists, so the exit status alone makes this
        // a failure.
        QTest::newRow("exit 1 quotes the last line")
            << QByteArray("Pos: 1.0s\rCannot open file/device.\n\n") << QByteArray("1") << true
            << true << QStringLiteral("Cannot open file/device.");
        // The last line sounds like success and the status is 0, so the reason has to name the
        // missing file instead.
        QTest::newRow("exit 0 without the output")
            << QByteArray("Exiting... (End of file)\n") << QByteArray("0") << false << true
            << QStringLiteral("out.avi");
        // With no text to quote, the reason has to give the exit status.
        QTest::newRow("exit 2 with no output at all")
            << QByteArray() << QByteArray("2") << true << true << QStringLiteral("2");
    }
    void failureDetection()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, exitCode);
        QFETCH(bool, createOutput);
        QFETCH(bool, failed);
        QFETCH(QString, reasonPart);
        TestHome home;
        FakePrograms fakes;
        const QString output = home.filePath("out.avi");
        fakes.set("TEXT", text);
        fakes.set("EXIT", exitCode);
        if (createOutput)
            fakes.set("CREATE", output.toUtf8());
        ToolRun run;
        QSignalSpy ended(&run, &ToolRun::outputEnded);
        run.startDirect(FakePrograms::path("mencoder"), {}, plain());
        QVERIFY(ended.wait(5000));
        // The expected files are passed in only now, after the end; a file that is absent turns
        // exit status 0 into a failure.
        QCOMPARE(run.failed({output}), failed);
        const QString reason = run.failureReason({output});
        // The reason doubles as a verdict: it is empty exactly when the run did not fail.
        QCOMPARE(reason.isEmpty(), !failed);
        if (failed) {
            QVERIFY2(reason.contains("mencoder"), qPrintable(reason));
            QVERIFY2(reason.contains(reasonPart), qPrintable(reason));
        }
    }

    void emptyExpectedOutputIsAFailure()
    {
        TestHome home;
        FakePrograms fakes;
        const QString output = home.filePath("empty.avi");
        fakes.set("CREATE", output.toUtf8());
        // The file exists and the exit status is left alone, so its size of zero is the one thing
        // that can make this run fail.
        fakes.set("CREATE_SIZE", "0");
        ToolRun run;
        QSignalSpy ended(&run, &ToolRun::outputEnded);
        run.startDirect(FakePrograms::path("avimerge"), {}, plain());
        QVERIFY(ended.wait(5000));
        QVERIFY(run.failed({output}));
    }

    void unmergedErrorsAreNotParsedButQuoted()
    {
        FakePrograms fakes;
        fakes.set("TEXT", "Pos: 1.0s\n");
        fakes.set("STDERR", "-vop has been removed, use -vf instead.\n");
        fakes.set("EXIT", "1");
        ToolRun run;
        QString output;
        connect(&run, &ToolRun::chunkArrived, [&](const QString& text) { output += text; });
        QSignalSpy ended(&run, &ToolRun::outputEnded);
        ToolRun::Options options = plain();
        // Keeps the error text out of chunkArrived, where it could be taken for progress, while
        // failureReason() can still quote it.
        options.mergeErrors = false;
        run.startDirect(FakePrograms::path("mencoder"), {}, options);
        QVERIFY(ended.wait(5000));
        QCOMPARE(output, QStringLiteral("Pos: 1.0s\n"));
        QVERIFY(run.failureReason().contains("-vop has been removed"));
    }

    void programThatCannotStartEndsLikeSilence()
    {
        ToolRun run;
        int chunks = 0;
        connect(&run, &ToolRun::chunkArrived, [&] { ++chunks; });
        QSignalSpy ended(&run, &ToolRun::outputEnded);
        run.startDirect("/nonexistent/mencoder", {}, plain());
        QCOMPARE(ended.count(), 0); // never from inside start
        QVERIFY(ended.wait(5000));
        QCOMPARE(chunks, 0);
        QVERIFY(run.startFailed());
        // No expected file is named: a failed start is a failure by itself.
        QVERIFY(run.failed());
        QVERIFY(run.failureReason().contains("mencoder"));
    }

    void runAndWaitKeepsTimersRunning()
    {
        bool timerFired = false;
        // Due at 50 ms while the script sleeps for 300 ms, so it fires in time only if
        // runAndWait() keeps an event loop going as it waits.
        QTimer::singleShot(50, [&] { timerFired = true; });
        const ToolRun::Result result = ToolRun::runAndWait(
            "/bin/sh", {"-c", "sleep 0.3; echo done; echo err >&2; exit 3"}, plain());
        QVERIFY(timerFired);
        // The options leave mergeErrors at its default, so the line written to standard error is
        // in the output as well.
        QCOMPARE(result.output, QByteArray("done\nerr\n"));
        QCOMPARE(result.exitCode, 3);
        QVERIFY(!result.timedOut);
    }

    void runAndWaitTimesOut()
    {
        // The limit of 300 ms ends a script that would sleep for 30 seconds; what it wrote before
        // that is still returned.
        const ToolRun::Result timedOut =
            ToolRun::runAndWait("/bin/sh", {"-c", "echo start; sleep 30"}, plain(), 300);
        QVERIFY(timedOut.timedOut);
        QCOMPARE(timedOut.output, QByteArray("start\n"));
        const ToolRun::Result missing =
            ToolRun::runAndWait("/nonexistent/tcprobe", {}, plain(), 1000);
        QVERIFY(missing.startFailed);
        QVERIFY(missing.output.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestToolRun)
#include "tst_ToolRun.moc"
