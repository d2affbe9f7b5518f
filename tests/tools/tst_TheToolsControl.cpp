/*
 * Drives TheToolsControl with no window: a test picks files, calls a create method and then reads
 * back the records that the task left on disk. Programs are replaced by fakes that replay stored
 * output, so durations and rates come from that output while sizes come from the stub files. An
 * inspection ends asynchronously with inspectionFinished, which must arrive before its values are
 * compared or a cut task is created. Time is a manual clock that stands still until advanced, and
 * since a task is named by its second, a test that queues several has to advance it between them.
 * Home, fakes and clock are rebuilt for every test and data row.
 */
#include "FakePrograms.h"
#include "ManualClock.h"
#include "MediaStub.h"
#include "TestHome.h"
#include "TestWorkers.h"
#include "WaitUntil.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/PropertyList.h"
#include "foundation/Settings.h"
#include "foundation/TaskStore.h"
#include "tools/ManualCut.h"
#include "tools/TheToolsControl.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// The default of 1024 bytes serves panels whose checks don't look at the size. Cut tests pass
// their own, because there the size is shown and decides whether a cut by size is accepted.
QString file(const QString& path, qint64 size = 1024)
{
    return mediaStub(path, size);
}

// Reads the named record of a task back through the store, so a comparison sees what was written
// and not what the control still holds in memory.
QVariantMap record(const QString& uid, const QString& name)
{
    return PropertyList::readDictionary(TaskStore::taskFilePath(uid, name));
}

// Every "newTaskSend" while it lives.
struct Sent
{
    QStringList uids;
    QObject owner;
    // The observer captures this, so the object has to stay at one address for as long as it is
    // registered; the tests keep it as a plain local.
    Sent()
    {
        NotificationCenter::instance().observe(
            &owner, NotificationNames::newTaskSend,
            [this](const Notification& n) { uids << n.payload.value("uid").toString(); });
    }
    // Takes the observer out before uids is destroyed, since a later notification would otherwise
    // append to a dead list.
    ~Sent() { NotificationCenter::instance().remove(&owner); }
};

} // namespace

// The tools' panels as logic: when Create may queue, what it writes, how the panel resets.
class TestTheToolsControl : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakePrograms> m_fakes;
    // Declared last and also reset first in cleanup, the reverse of the order in which init builds
    // the three.
    std::unique_ptr<ManualClock> m_clock; // tasks are named by its seconds

    // A cut file inspected by the fake programs replaying real ffmpeg and avifix output.
    void inspectedCutFile(TheToolsControl& tools, const QString& name, qint64 mib)
    {
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/ffmpeg-i-va-avi.txt", "ffmpeg");
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/avifix-i-va-avi.txt", "avifix");
        // The spy is attached before the inspection starts, so the signal can't be missed however
        // soon it comes.
        QSignalSpy done(&tools, &TheToolsControl::inspectionFinished);
        // The size is given in MiB and turned into bytes: 5 becomes 5242880, which the panel shows
        // as "5.00 MiB".
        tools.inspectCutFile(file(m_home->filePath("films/" + name), mib * 1048576));
        QVERIFY(tools.cutFile().inspecting);
        QVERIFY(done.wait(10000));
    }

private slots:
    // Runs before every data row as well, so the rows of cutChecks can queue in the same second
    // without meeting each other's tasks. The language is fixed because titles, states and alerts
    // are compared as English text.
    void init()
    {
        Localizer::instance().setLanguage("en");
        m_home = std::make_unique<TestHome>();
        m_fakes = std::make_unique<FakePrograms>();
        m_clock = std::make_unique<ManualClock>();
        QVERIFY(TaskStore::createFolders());
    }
    void cleanup()
    {
        m_clock.reset();
        m_fakes.reset();
        m_home.reset();
    }

    // On a fresh profile every tool offers the same folder for what it makes: the videos one.
    void everyToolStartsInTheVideosFolder()
    {
        TheToolsControl tools;
        const QString videos = TheToolsControl::moviesFolder();
        for (const QString& folder : {tools.cutFolder(), tools.repairFolder(), tools.soundFolder(),
                                      tools.muxFolder(), tools.ogmFolder()})
            QCOMPARE(folder, videos);
    }

    // The duration, rate and picture size come from the replayed ffmpeg and avifix output, the
    // file size from the stub itself.
    void cutFileInspection()
    {
        TheToolsControl tools;
        inspectedCutFile(tools, "Film.avi", 5);
        const TheToolsControl::CutFile& cut = tools.cutFile();
        QCOMPARE(cut.duree, "00:00:03");
        QCOMPARE(cut.rate, "25.00 fps");
        QCOMPARE(cut.dim, "320 x 240");
        QCOMPARE(cut.sizeText, "5.00 MiB");
        QVERIFY(!cut.inspecting);
    }

    // The rows are measured against a film of 3 seconds and 5 MiB. Both limits are themselves
    // refused: a mark at 00:00:03 or a size of 5 would leave nothing to cut off, while 00:00:01
    // and 4 are accepted. A cut by time gives cuttask, a cut by size cuttask2.
    void cutChecks_data()
    {
        QTest::addColumn<bool>("atTime");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("type"); // empty: a beep, nothing queued
        QTest::newRow("at 00:00:00") << true << "00:00:00" << 0 << "";
        QTest::newRow("at the film's end") << true << "00:00:03" << 0 << "";
        QTest::newRow("beyond the end") << true << "00:10:00" << 0 << "";
        QTest::newRow("not a time") << true << "1;touch x" << 0 << "";
        QTest::newRow("at a second") << true << "00:00:01" << 0 << "cuttask";
        QTest::newRow("size 0") << false << "" << 0 << "";
        QTest::newRow("size of the file") << false << "" << 5 << "";
        QTest::newRow("size above it") << false << "" << 9 << "";
        QTest::newRow("pieces of 4 MB") << false << "" << 4 << "cuttask2";
    }
    void cutChecks()
    {
        QFETCH(bool, atTime);
        QFETCH(QString, mark);
        QFETCH(int, size);
        QFETCH(QString, type);
        RecordingDesktop desktop;
        Sent sent;
        TheToolsControl tools;
        inspectedCutFile(tools, "Film.avi", 5);
        QVERIFY(QDir().mkpath(m_home->filePath("cuts")));
        tools.setCutFolder(m_home->filePath("cuts"));
        tools.setMark(mark);
        // The second argument is true in every row, yet "precisement" is expected in the record of
        // a cut at a time and not in that of a cut by size.
        const TheToolsControl::Result result = tools.createCutTask(atTime, true, size);
        QCOMPARE(result.created, !type.isEmpty());
        QCOMPARE(desktop.calls.count("beep"), type.isEmpty() ? 1 : 0);
        if (type.isEmpty()) {
            QVERIFY(TaskStore::listTasks().isEmpty());
            QVERIFY(!tools.cutFile().path.isEmpty()); // the file stays for another try
            return;
        }
        // One notification, carrying the uid that the call returned: the queue hears of the task
        // once.
        QCOMPARE(sent.uids, QStringList{result.uid});
        QCOMPARE(TaskStore::readInfo(result.uid).value("type").toString(), type);
        const QVariantMap cut = record(result.uid, "cutProcess.plist");
        QCOMPARE(cut.value("fileToSplit").toString(), m_home->filePath("films/Film.avi"));
        QCOMPARE(cut.value("destination").toString(), m_home->filePath("cuts"));
        // One key holds either kind of cut: the time as it was marked, or the size as a plain
        // number, "4" in the last row.
        QCOMPARE(cut.value("marquage").toString(), atTime ? mark : QString::number(size));
        QCOMPARE(cut.contains("precisement"), atTime);
        // The panel is reset: a second Create beeps, even in a second of its own.
        QCOMPARE(tools.cutFile().duree, "--:--:--");
        m_clock->advance(1000);
        QVERIFY(!tools.createCutTask(atTime, true, size).created);
    }

    void titlesAndPresets()
    {
        TheToolsControl tools;
        const QString name = "A film with a rather long name.avi"; // 34: the long form is too long
        inspectedCutFile(tools, name, 701);
        tools.setMark("00:00:01");
        const TheToolsControl::Result result = tools.createCutTask(true, false, 0);
        QVERIFY(result.created);
        // Eleven characters are kept from either end around the ellipsis, giving "Cut A film
        // with…ng name.avi".
        QCOMPARE(TaskStore::readInfo(result.uid).value("titleTask").toString(),
                 "Cut " + name.left(11) + "…" + name.right(11));
        QCOMPARE(TaskStore::readInfo(result.uid).value("stateTask").toString(), "Waiting");

        // Creating the task emptied the cut panel, so a file is inspected again before the
        // presets, one of which needs its size.
        inspectedCutFile(tools, "Film.avi", 701);
        QCOMPARE(tools.presetSize("700", 0), 700);
        // A fraction is taken of the inspected file and rounded down: half of 701 MiB is 350.5, so
        // 350.
        QCOMPARE(tools.presetSize("0.5", 0), 350);
        // The preset "0" takes the second argument instead: 700 × 1000000 / 1048576 is 667.57, cut
        // to 667.
        QCOMPARE(tools.presetSize("0", 700), 667); // millions of bytes, in MiB
    }

    void joinLists()
    {
        RecordingDesktop desktop;
        TheToolsControl tools;
        const QString a = file(m_home->filePath("x/a.avi"));
        const QString b = file(m_home->filePath("x/b.mpg"));
        const QString c = file(m_home->filePath("x/c.avi"));
        const QString upper = file(m_home->filePath("x/B.avi"));
        // The return value counts the files refused: b.mpg doesn't belong in this list, so 1, with
        // one beep, while the other two go in.
        QCOMPARE(tools.addToJoin(false, {a, b, c}), 1);
        QCOMPARE(tools.joinList(false), (QStringList{a, c}));
        QCOMPARE(desktop.calls.count("beep"), 1);
        QCOMPARE(tools.addToJoin(false, {upper}), 0);
        tools.sortJoin(false);
        QCOMPARE(tools.joinList(false), (QStringList{upper, a, c})); // upper case first
        // Index 7 is past the three entries and removes nothing; index 0 then takes out B.avi,
        // which the sort had put first, and leaves a and c for the task.
        QVERIFY(!tools.removeFromJoin(false, 7));
        QVERIFY(tools.removeFromJoin(false, 0));

        tools.setJoinOutput(false, m_home->filePath("x/All.avi"));
        TheToolsControl::Result result = tools.createJoinTask(false, false);
        QVERIFY(result.created);
        QCOMPARE(TaskStore::readInfo(result.uid).value("type").toString(), "jointask");
        QVariantMap join = record(result.uid, "joinProcess.plist");
        QCOMPARE(join.value("filesToJoin").toStringList(), (QStringList{a, c}));
        QCOMPARE(join.value("destination").toString(), m_home->filePath("x/All.avi"));
        // Without the wish to delete the sources the key is absent, not "0"; with it, the second
        // join below finds "1".
        QVERIFY(!join.contains("delOthers"));
        QVERIFY(tools.joinList(false).isEmpty());
        QCOMPARE(tools.joinOutput(false), m_home->filePath("x/All.avi")); // the output stays

        // One file is not a join.
        tools.addToJoin(false, {a});
        // The refusal leaves a.avi in the list, which is why adding c.avi alone is enough for the
        // next try.
        QVERIFY(!tools.createJoinTask(true, true).created);
        m_clock->advance(1000); // a new second for the next task
        tools.addToJoin(false, {c});
        result = tools.createJoinTask(true, true);
        QCOMPARE(TaskStore::readInfo(result.uid).value("type").toString(), "jointask2");
        QCOMPARE(record(result.uid, "joinProcess.plist").value("delOthers").toString(), "1");
    }

    void oneSecondOneTask()
    {
        TheToolsControl tools;
        const QString avi = file(m_home->filePath("x/a.avi"));
        // The clock stands still: both creates fall in the same second.
        QVERIFY(tools.setRepairFile(avi));
        const TheToolsControl::Result first = tools.createRepairTask(false);
        QVERIFY(first.created);
        QVERIFY(tools.setRepairFile(avi));
        // Asked with the other flag on purpose: had this call written over the first task, its
        // "platine" would no longer be sure to read "0".
        const TheToolsControl::Result second = tools.createRepairTask(true);
        QVERIFY(!second.created);
        QVERIFY(!second.reason.isEmpty());
        QCOMPARE(record(first.uid, "repairProcess.plist").value("platine").toString(), "0");
        QCOMPARE(tools.repairFile(), avi); // kept for the next second
    }

    void otherPanels()
    {
        RecordingDesktop desktop;
        TheToolsControl tools;
        // OGM: only the sound, then nothing at all (an alert).
        QVERIFY(!tools.setOgmFile(file(m_home->filePath("x/film.avi"))));
        QVERIFY(tools.setOgmFile(file(m_home->filePath("x/film.ogm"))));
        QVERIFY(QDir().mkpath(m_home->filePath("out")));
        tools.setOgmFolder(m_home->filePath("out"));
        QVERIFY(!tools.createOgmTask(false, false, false).created);
        TheToolsControl::Result result = tools.createOgmTask(false, true, false);
        QVERIFY(result.created);
        // One digit for each argument in their order, so false, true, false is written as "010".
        QCOMPARE(record(result.uid, "demuxProcess.plist").value("whatToExtract").toString(), "010");
        QVERIFY(tools.ogmFile().isEmpty());

        // Sound: the inspected duration goes into the record in seconds.
        m_clock->advance(1000);
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/ffmpeg-i-s-wav.txt", "ffmpeg");
        QSignalSpy done(&tools, &TheToolsControl::inspectionFinished);
        tools.inspectSoundFile(file(m_home->filePath("x/song.wav")));
        QVERIFY(done.wait(10000));
        QCOMPARE(tools.soundFile().freq, "44100 Hz");
        QCOMPARE(tools.soundFile().debit, "1411 kbits/sec");
        // This refusal and the accepted task below fall in the same second, so a refused create
        // doesn't use up the second's name.
        QVERIFY(!tools.createSoundTask(false, false, 448, 44100).created); // MP3 stops at 320
        result = tools.createSoundTask(true, true, 192, 48000);
        QVERIFY(result.created);
        const QVariantMap sound = record(result.uid, "soundProcess.plist");
        QCOMPARE(sound.value("audioCodec").toString(), "1");
        QCOMPARE(sound.value("audioCanal").toString(), "1");
        QCOMPARE(sound.value("audioDebit").toString(), "192");
        QCOMPARE(sound.value("audioFreq").toString(), "48000");
        QCOMPARE(sound.value("duree").toString(), "3");

        // Add a track: both files needed; the destination stays.
        m_clock->advance(1000);
        QVERIFY(tools.setMuxVideo(file(m_home->filePath("x/v.avi"))));
        // The WAV is turned away and leaves the audio side empty, so the create that follows is
        // refused although the video is set.
        QVERIFY(!tools.setMuxAudio(file(m_home->filePath("x/a.wav"))));
        QVERIFY(!tools.createMuxTask().created);
        QVERIFY(tools.setMuxAudio(file(m_home->filePath("x/a.ac3"))));
        tools.setMuxFolder(m_home->filePath("out"));
        result = tools.createMuxTask();
        QVERIFY(result.created);
        const QVariantMap mux = record(result.uid, "muxage.plist");
        QCOMPARE(mux.value("needAddName").toString(), "1");
        QCOMPARE(mux.value("needDelDestin").toString(), "NO");
        QCOMPARE(mux.value("createRecapFile").toString(), "0");
        QCOMPARE(tools.muxFolder(), m_home->filePath("out"));
        QVERIFY(tools.muxVideo().isEmpty() && tools.muxAudio().isEmpty());
    }

    void inspectionsDoNotMix()
    {
        TheToolsControl tools;
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/ffmpeg-i-va-avi.txt", "ffmpeg");
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/avifix-i-va-avi.txt", "avifix");
        // Slows avifix by handing out its output in small pieces, so that a second inspection can
        // begin while the first is still running.
        m_fakes->set("CHUNK", "64", "avifix");
        m_fakes->set("DELAY_MS", "100", "avifix"); // half a second in all
        QSignalSpy done(&tools, &TheToolsControl::inspectionFinished);
        // A sound read while the cut file is read leaves both to finish.
        tools.inspectCutFile(file(m_home->filePath("films/First.avi"), 3 * 1048576));
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/ffmpeg-i-s-wav.txt", "ffmpeg");
        tools.inspectSoundFile(file(m_home->filePath("x/song.wav")));
        // Both panels report through the same signal, so the test waits for two of them and
        // doesn't rely on which comes first.
        QVERIFY(waitUntil([&] { return done.count() == 2; }, 10000));
        QVERIFY(!tools.cutFile().inspecting && !tools.soundFile().inspecting);
        // Still the film's rate, though ffmpeg was switched to the WAV's output meanwhile: the
        // sound's result went to its own panel.
        QCOMPARE(tools.cutFile().rate, "25.00 fps");

        // Another cut file while avifix still reads the first: only the second is shown.
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/ffmpeg-i-va-avi.txt", "ffmpeg");
        done.clear();
        tools.inspectCutFile(file(m_home->filePath("films/First.avi"), 3 * 1048576));
        // Long enough for the first inspection to be under way, and well short of the half second
        // that avifix takes.
        QTest::qWait(150);
        QVERIFY(tools.cutFile().inspecting);
        tools.inspectCutFile(file(m_home->filePath("films/Second.avi"), 7 * 1048576));
        QVERIFY(done.wait(10000));
        // The wait above returns at the first signal. Left alone, First.avi would end after about
        // 500 ms and Second.avi, begun at 150, after about 650; 200 ms more would let a stray
        // signal from the first one show in the count.
        QTest::qWait(200);
        QCOMPARE(done.count(), 1);
        QCOMPARE(tools.cutFile().name, "Second.avi");
        QCOMPARE(tools.cutFile().sizeText, "7.00 MiB");
        QCOMPARE(tools.cutFile().rate, "25.00 fps");
    }

    void folderGoneMeansTheDefault()
    {
        TheToolsControl tools;
        const QString chosen = m_home->filePath("chosen");
        QVERIFY(QDir().mkpath(chosen));
        tools.setRepairFolder(chosen);
        QCOMPARE(tools.repairFolder(), chosen);
        QVERIFY(QDir(chosen).removeRecursively());
        // The folder is checked when it is asked for, not just when it is set, so one deleted in
        // between gives way to the default.
        QCOMPARE(tools.repairFolder(), TheToolsControl::moviesFolder());
        QVERIFY(QFileInfo(tools.repairFolder()).isDir()); // made for a fresh account
    }

    void manualCutPoint()
    {
        // 01:30:01 is 5401 seconds; half is 2700.5, and the fraction is dropped.
        QCOMPARE(ManualCut::middle("01:30:01"), "00:45:00");
        // 5401 seconds lie past the end at 5400 and give no value. The end itself is accepted
        // here, although createCutTask refuses a mark that rests on it.
        QCOMPARE(ManualCut::typed(1, 30, 1, "01:30:00"), std::nullopt);
        QCOMPARE(ManualCut::typed(1, 30, 0, "01:30:00").value_or(""), "01:30:00");
        QCOMPARE(ManualCut::markerFromFrame(90000, 25), "01:00:00");
        QCOMPARE(ManualCut::markerFromFrame(1499, 25), "00:00:59");
        // The rate is cut to 29 before dividing: 1499 / 29 is 51.7, so 51, where 29.97 would have
        // given 50.
        QCOMPARE(ManualCut::markerFromFrame(1499, 29.97), "00:00:51"); // 29 whole frames a second
        QCOMPARE(ManualCut::markerFromFrame(-25, 25), "-00:00:01");
        // Cut to a whole number this rate would be 0, so it is used as it stands: 10 / 0.5 is 20
        // seconds. A rate of 0 gives the zero marker.
        QCOMPARE(ManualCut::markerFromFrame(10, 0.5), "00:00:20"); // no division by zero
        QCOMPARE(ManualCut::markerFromFrame(10, 0), "00:00:00");
        QVERIFY(!ManualCut::scrubbable(0.6));
        QCOMPARE(ManualCut::markerAt(3500.7), "00:58:20"); // whatever the frame rate

        RecordingDesktop desktop;
        TheToolsControl tools;
        QVERIFY(!tools.setMarkMiddle()); // no file yet: a beep
        QCOMPARE(desktop.calls, QStringList{"beep"});
        inspectedCutFile(tools, "Film.avi", 5);
        QVERIFY(tools.setMarkMiddle());
        // The film lasts 3 seconds, so its middle of 1.5 is cut to 1; in the same way 2.6 becomes
        // 2 below.
        QCOMPARE(tools.mark(), "00:00:01");
        QVERIFY(!tools.setMarkTyped(0, 0, 4));
        QVERIFY(tools.setMarkTyped(0, 0, 2));
        QCOMPARE(tools.mark(), "00:00:02");
        QVERIFY(tools.setMarkAt(2.6));
        QCOMPARE(tools.mark(), "00:00:02");
    }

    // The blocks end a control's life before the next one is built, so what a later control knows
    // can come from the settings alone. Remembering is on unless it is switched off.
    void remembersOnlyWhenAsked()
    {
        {
            TheToolsControl tools;
            tools.setRemembersChoices(false);
            tools.setCutFolder(m_home->filePath("elsewhere"));
        }
        QVERIFY(!Settings::exists("cutFolder"));
        // The folder has to exist, because a remembered one that is gone is passed over for the
        // default, as the last check shows.
        QDir().mkpath(m_home->filePath("cuts"));
        {
            TheToolsControl tools;
            tools.setCutFolder(m_home->filePath("cuts"));
        }
        QCOMPARE(TheToolsControl().cutFolder(), m_home->filePath("cuts"));
        QDir(m_home->filePath("cuts")).removeRecursively();
        QCOMPARE(TheToolsControl().cutFolder(), TheToolsControl::moviesFolder());
    }
};

// A core application is enough: the control needs an event loop for its processes and signals, but
// no display.
QTEST_GUILESS_MAIN(TestTheToolsControl)
#include "tst_TheToolsControl.moc"
