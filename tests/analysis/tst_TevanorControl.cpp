#include "FakePrograms.h"
#include "TestHome.h"
#include "WaitUntil.h"
#include "analysis/TevanorControl.h"
#include "foundation/Localizer.h"
#include "foundation/TaskStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

const char* const kOneTitle = "tcprobe (Tevanor 3) - DVD probe\n"
                              "DVD title 1/1: 4 chapter(s), 1 angle(s), title set 1\n"
                              "title playback time: 00:02:00  120.000 s\n"
                              "[Chapter 01] 00:00:00.000\n[Chapter 02] 00:00:30.000\n"
                              "[Chapter 03] 00:01:00.000\n[Chapter 04] 00:01:30.000\n";

} // namespace

// The analysis's own rules, with fake programs: a cancel ends the running probe at once, an
// older analysis never writes over a newer one, and a record that cannot be written ends the
// analysis with a message instead of leaving it running for ever.
class TestTevanorControl : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakePrograms> m_fakes;

    QString disc(const QString& name)
    {
        const QString folder = m_home->filePath(name + "/VIDEO_TS");
        QDir().mkpath(folder);
        QFile ifo(folder + "/VIDEO_TS.IFO");
        ifo.open(QIODevice::WriteOnly);
        return folder;
    }

    // Once the picture probe has started (its fake records its arguments as it starts), from
    // inside the loop that waits for it, as the sheet's button would: `action`.
    void onceThePictureProbeRuns(TevanorControl& control, std::function<void()> action)
    {
        const QString started = m_home->filePath("picture probe started");
        m_fakes->set("ARGS_FILE", started.toUtf8(), "amplayer");
        auto* look = new QTimer(&control);
        connect(look, &QTimer::timeout, &control, [look, started, action = std::move(action)] {
            if (!QFile::exists(started))
                return;
            look->deleteLater();
            look->stop();
            action();
        });
        look->start(5);
    }

private slots:
    void init()
    {
        Localizer::instance().setLanguage("en");
        m_home = std::make_unique<TestHome>();
        m_fakes = std::make_unique<FakePrograms>();
        QVERIFY(TaskStore::createFolders());
        m_fakes->set("TEXT", kOneTitle, "tcprobe");
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/mplayer-pal-picture.txt", "amplayer");
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/mplayer-pal-audio.txt", "dmplayer");
    }
    void cleanup()
    {
        m_fakes.reset();
        m_home.reset();
    }

    // The probes are waited for in a local event loop, so the cancel comes from inside it, as
    // the sheet's button does.
    void aCancelEndsTheRunningProbe()
    {
        m_fakes->set("TICKS", "600", "amplayer"); // a minute of a player that hangs
        TevanorControl control;
        QElapsedTimer clock;
        clock.start();
        onceThePictureProbeRuns(control, [&control] { control.cancelAnalyseNow(); });
        QCOMPARE(control.analyseFile(disc("A")), TevanorControl::Acceptance::Started);
        QVERIFY(waitUntil([&] { return !control.analyseInProgress(); }, 70000));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(control.sourceRecord().isEmpty());
        // The lock went with it: the next analysis starts without waiting.
        QSignalSpy waiting(&control, &TevanorControl::analysisWaiting);
        m_fakes->set("TICKS", "0", "amplayer");
        QCOMPARE(control.analyseFile(disc("B")), TevanorControl::Acceptance::Started);
        QCOMPARE(waiting.count(), 0);
        QVERIFY(waitUntil([&] { return !control.analyseInProgress(); }));
    }

    void aNewerAnalysisIsNeverOverwritten()
    {
        m_fakes->set("TICKS", "20", "amplayer");
        m_fakes->set("TICK_MS", "20", "amplayer"); // each probe runs for 0.4 s
        TevanorControl control;
        QSignalSpy finished(&control, &TevanorControl::analysisFinished);
        const QString newer = disc("New");
        // While the older one's picture probe runs, the user cancels it and opens another disc.
        onceThePictureProbeRuns(control, [&] {
            control.cancelAnalyseNow();
            QCOMPARE(control.analyseFile(newer), TevanorControl::Acceptance::Started);
        });
        QCOMPARE(control.analyseFile(disc("Old")), TevanorControl::Acceptance::Started);
        QVERIFY(finished.wait(20000));
        QTest::qWait(800); // whatever the older one still had to say, twice its probe's time
        QCOMPARE(finished.count(), 1);
        QCOMPARE(control.sourceRecord().value("path").toString(), newer);
        QCOMPARE(control.chapterTimes().size(), 4);
    }

    void anUnwritableRecordEndsTheAnalysis()
    {
        // A folder where the record should be: no one, not even the administrator, writes it.
        QVERIFY(QDir().mkpath(TevanorControl::sourceRecordPath()));
        QFile(TevanorControl::sourceRecordPath() + "/x").open(QIODevice::WriteOnly);
        TevanorControl control;
        QSignalSpy failed(&control, &TevanorControl::analysisFailed);
        QCOMPARE(control.analyseFile(disc("A")), TevanorControl::Acceptance::Started);
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.first().at(0).toString(), QStringLiteral("TevanorControl102"));
        QVERIFY(!control.analyseInProgress());
    }

    // The sound probe reads the title as the picture probe does: it runs only when the two
    // players are different programs, and otherwise the picture probe's output gives the tracks.
    void soundProbeRunsForAnotherPlayerOnly_data()
    {
        QTest::addColumn<bool>("twoPrograms");
        QTest::newRow("one program under both names") << false;
        QTest::newRow("two programs") << true;
    }
    void soundProbeRunsForAnotherPlayerOnly()
    {
        QFETCH(bool, twoPrograms);
        if (twoPrograms) {
            // The fakes' folder again, with a player of its own for the sound probe.
            const QString folder = m_home->filePath("resources");
            QVERIFY(QDir().mkpath(folder));
            const QDir fakes(TEVANOR_FAKE_RESOURCES);
            for (const QString& name : fakes.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
                QVERIFY(name == "dmplayer"
                            ? QFile::copy(fakes.filePath(name), folder + "/" + name)
                            : QFile::link(fakes.filePath(name), folder + "/" + name));
            }
            qputenv("TEVANOR_RESOURCES", folder.toUtf8());
        }
        const QString soundArguments = m_home->filePath("sound probe");
        m_fakes->set("ARGS_FILE", soundArguments.toUtf8(), "dmplayer");
        TevanorControl control;
        QSignalSpy finished(&control, &TevanorControl::analysisFinished);
        QCOMPARE(control.analyseFile(disc("A")), TevanorControl::Acceptance::Started);
        QVERIFY(finished.wait(20000));
        QCOMPARE(QFileInfo::exists(soundArguments), twoPrograms);
        QCOMPARE(control.audioMenu().size(), 2);
        QVERIFY2(control.audioMenu().first().startsWith("1-"),
                 qPrintable(control.audioMenu().join(", ")));
    }

    // Two analyses of one store: the second waits for the first, says for whom, and then runs.
    // The terminal's analysis takes no still: its picture probe writes none, and the record is
    // as whole as the window's.
    void noStillWhenNoneIsWanted()
    {
        const QString arguments = m_home->filePath("picture probe");
        m_fakes->set("ARGS_FILE", arguments.toUtf8(), "amplayer");
        TevanorControl control;
        control.setTakesStill(false);
        QSignalSpy finished(&control, &TevanorControl::analysisFinished);
        QCOMPARE(control.analyseFile(disc("A")), TevanorControl::Acceptance::Started);
        QVERIFY(finished.wait(20000));
        QFile recorded(arguments);
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        const QList<QByteArray> probe = recorded.readAll().split('\0');
        const qsizetype vo = probe.indexOf("-vo");
        QVERIFY(vo >= 0);
        QCOMPARE(probe.value(vo + 1), QByteArray("null"));
        QVERIFY(control.still().isEmpty());
        QVERIFY(!QFileInfo::exists(control.screenPath()));
        QCOMPARE(control.sourceRecord().value("dimensions").toString(), "720x576 (PAL)");
        QCOMPARE(control.chapterTimes().size(), 4);
    }

    void oneAnalysisAtATime()
    {
        m_fakes->set("TICKS", "5", "amplayer");
        m_fakes->set("TICK_MS", "20", "amplayer");
        TevanorControl first;
        TevanorControl second;
        QSignalSpy waiting(&second, &TevanorControl::analysisWaiting);
        QSignalSpy firstDone(&first, &TevanorControl::analysisFinished);
        QSignalSpy secondDone(&second, &TevanorControl::analysisFinished);
        QCOMPARE(first.analyseFile(disc("A")), TevanorControl::Acceptance::Started);
        QCOMPARE(second.analyseFile(disc("B")), TevanorControl::Acceptance::Started);
        QCOMPARE(waiting.count(), 1);
        QVERIFY2(waiting.first().first().toString().contains(
                     QString::number(QCoreApplication::applicationPid())),
                 qPrintable(waiting.first().first().toString()));
        QVERIFY(secondDone.wait(20000));
        QCOMPARE(firstDone.count(), 1);
        QCOMPARE(first.sourceRecord().value("path").toString(), disc("A"));
        QCOMPARE(second.sourceRecord().value("path").toString(), disc("B"));
    }
};

QTEST_GUILESS_MAIN(TestTevanorControl)
#include "tst_TevanorControl.moc"
