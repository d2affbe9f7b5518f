/*
 * Runs the real encoder through ToolRun on a sample DVD and judges three ends: a film written, an
 * option refused, and a stop in mid-encoding. A test builds a shell line with encodeLine, starts
 * it with the options from encoderOptions, then waits for the outputEnded signal or for text
 * gathered from chunkArrived before it looks at the result. The stop test also reads /proc, to see
 * that nothing of the encoder's process group goes on running.
 */
#include "TestHome.h"
#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/TextHelpers.h"
#include "foundation/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <csignal>

namespace {

// The line goes through a shell, so the program, the device and the output are quoted.
// extraOptions goes in as it is and may hold several words, or none.
QString encodeLine(const QString& extraOptions, const QString& output)
{
    return TextHelpers::shellQuote(MediaPrograms::mencoder()) + " dvd://1 -dvd-device " +
           TextHelpers::shellQuote(TEVANOR_SAMPLE_DVD) + " -ac a52, -nosub " + extraOptions +
           " -ovc xvid -xvidencopts bitrate=800 -oac mp3lame -lameopts br=128:cbr -o " +
           TextHelpers::shellQuote(output);
}

ToolRun::Options encoderOptions()
{
    ToolRun::Options options;
    options.mergeErrors = false;
    options.encoding = ToolRun::Encoding::Ascii;
    return options;
}

// The processes of group `group` that still run: zombies, which the system reaps in its own
// time, write nothing more.
int runningMembers(qint64 group)
{
    int running = 0;
    const QDir proc("/proc");
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(proc.filePath(entry) + "/stat");
        // Directories without a "stat", and processes that ended since the listing, are passed
        // over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The program's name stands in parentheses and may itself hold spaces or ')', so the split
        // starts after the last ')': field 0 is then the state and field 2 the process group.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields.at(2).toLongLong() == group && fields.at(0) != "Z")
            ++running;
    }
    return running;
}

} // namespace

// The runner with the real encoder on the sample DVD.
class TestToolRunIntegration : public QObject
{
    Q_OBJECT

private slots:
    void init() { Localizer::instance().setLanguage("en"); }

    void encodesAndFollowsProgress()
    {
        TestHome home; // mplayer writes its configuration under HOME
        // A space, quotes and a '$' in the name: a slip in the quoting would send the film
        // elsewhere.
        const QString output = home.filePath("My \"film\" $1.avi");
        ToolRun run;
        QString text;
        connect(&run, &ToolRun::chunkArrived, [&](const QString& chunk) { text += chunk; });
        QSignalSpy ended(&run, &ToolRun::outputEnded);
        run.startShell(encodeLine("-endpos 4", output), encoderOptions());
        QVERIFY(ended.wait(120000));
        QVERIFY2(!run.failed({output}), qPrintable(run.failureReason({output})));
        QVERIFY(text.contains("Pos:"));
        QVERIFY(text.contains("Video stream:"));
        QVERIFY(QFileInfo(output).size() > 10000);
    }

    void refusedOptionIsAFailureEvenWithExitZero()
    {
        TestHome home;
        const QString output = home.filePath("never.avi");
        ToolRun run;
        QSignalSpy ended(&run, &ToolRun::outputEnded);
        run.startShell(encodeLine("-vop scale=320:240", output), encoderOptions());
        QVERIFY(ended.wait(60000));
        // The encoder itself ends with 0 here, so failed() cannot go by the exit code alone.
        QCOMPARE(run.exitCode(), 0);
        QVERIFY(run.failed({output}));
        const QString reason = run.failureReason({output});
        QVERIFY2(reason.contains("-vop has been removed"), qPrintable(reason));
    }

    void userStopEndsTheEncoder()
    {
        TestHome home;
        const QString output = home.filePath("stopped.avi");
        ToolRun run;
        QString text;
        connect(&run, &ToolRun::chunkArrived, [&](const QString& chunk) { text += chunk; });
        run.startShell(encodeLine("", output), encoderOptions());
        QTRY_VERIFY_WITH_TIMEOUT(text.contains("Pos:"), 60000);
        QVERIFY(run.pause());
        QVERIFY(run.resume());
        // Read before the stop, since it names the process group in the checks that follow it.
        const qint64 pid = run.pid();
        run.stop();
        QVERIFY(!run.isRunning());
        QVERIFY(run.stoppedByUser());
        QVERIFY(!run.failed({output}));
        QCOMPARE(runningMembers(pid), 0); // the whole group is gone
        QTRY_VERIFY_WITH_TIMEOUT(::kill(static_cast<pid_t>(-pid), 0) != 0, 10000); // and reaped
    }
};

QTEST_GUILESS_MAIN(TestToolRunIntegration)
#include "tst_ToolRunIntegration.moc"
