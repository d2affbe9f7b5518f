/*
 * Runs the real workers on media that initTestCase() encodes once from the sample DVD: a.avi and
 * b.avi, the common sources of later tests. A test stores a task under a fresh id, starts a worker
 * with a RecordingWorkerController and reads the recorded calls, whose last entry tells how the
 * task ended, finished:1 or cancel. It then inspects the files left on disk. Joins may delete
 * their inputs, so they work on copies, and a.avi and b.avi have to stay intact.
 */
#include "MediaProbe.h"
#include "RecordingControllers.h"
#include "SampleDvd.h"
#include "TestHome.h"
#include "foundation/Localizer.h"
#include "foundation/MediaPrograms.h"
#include "foundation/ScratchFolder.h"
#include "foundation/TaskStore.h"
#include "workers/JoinProcess.h"
#include "workers/JoinProcess2.h"
#include "workers/JoinVobProcess.h"
#include "workers/RepairProcess.h"
#include "workers/SubProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <memory>

namespace {

// Title, status and state are fixed filler; only type and records differ between tests. Callers
// wrap the result in QVERIFY so that no worker starts on a task that was not stored.
bool makeTask(const QString& uid, const QString& type, const QMap<QString, QVariantMap>& records)
{
    return TaskStore::createTask(
        uid, {{"type", type}, {"titleTask", "t"}, {"statusTask", "s"}, {"stateTask", "Waiting"}},
        records);
}

// The measure of length in these tests: a joined film must count as many as its parts together, a
// repaired one nearly as many as its source.
int videoFrames(const QString& file)
{
    return MediaProbe::span(MediaProbe::packets(file), 0).count;
}

} // namespace

// Subtitles, joins and repair with the real programs on the sample DVD and AVIs made from it.
class TestJoinRepairSubIntegration : public QObject
{
    Q_OBJECT

private:
    // Declared before m_dvd, so it is constructed first and destroyed last.
    TestHome m_home;
    SampleDvd m_dvd{TEVANOR_SAMPLE_DVD};
    int m_uid = 0;

    QString file(const QString& name) const { return m_home.filePath("films/" + name); }
    // Counts up from 83005: the first id is 20071224183005, the next 20071224183006. A new id per
    // task keeps the records of one test or row out of the next.
    QString nextUid() { return QStringLiteral("200712241%1").arg(83005 + m_uid++); }

    // The mode is a parameter pack because RepairProcess::startProcess() takes one after the id
    // and the other workers are started without. A worker that has not ended after 120 seconds
    // fails the test, but by default the macro returns only from here, so the caller still goes on
    // to its own checks.
    template <typename Worker, typename... Mode>
    void run(Worker& worker, RecordingWorkerController& controller, const QString& uid,
             Mode... mode)
    {
        worker.startProcess(uid, mode...);
        QTRY_VERIFY_WITH_TIMEOUT(controller.ended(), 120000);
    }

    // The target is removed first because QFile::copy() refuses to overwrite.
    void copy(const QString& from, const QString& to)
    {
        QFile::remove(to);
        QVERIFY(QFile::copy(from, to));
    }

private slots:
    void initTestCase()
    {
        qputenv("TEVANOR_RESOURCES", QByteArray());
        Localizer::instance().setLanguage("en");
        QVERIFY(m_dvd.isValid());
        QVERIFY(TaskStore::createFolders());
        QVERIFY(QDir().mkpath(m_home.filePath("films")));
        // Five seconds from the start of the title, and four seconds from second 40. The different
        // lengths let frame counts tell the two files apart, and the common size and codecs let
        // them be joined without encoding again.
        for (const auto& [name, range] :
             {std::pair<QString, QString>{"a.avi", "-endpos 5"}, {"b.avi", "-ss 40 -endpos 4"}}) {
            QProcess mencoder;
            // The arguments go to the program as a list with no shell between, hence the split:
            // "-ss 40 -endpos 4" has to arrive as four arguments. The trailing comma in "a52,"
            // lets mencoder fall back to other audio decoders.
            mencoder.start(MediaPrograms::mencoder(),
                           QStringList{"dvd://1", "-dvd-device", m_dvd.folder(), "-ac", "a52,",
                                       "-nosub", "-vf", "scale=352:288", "-ovc", "xvid",
                                       "-xvidencopts", "bitrate=600", "-oac", "mp3lame", "-o",
                                       file(name)} +
                               range.split(' '));
            // This is also true for a program that ended with an error, so the size of the file is
            // checked as well.
            QVERIFY(mencoder.waitForFinished(120000));
            QVERIFY(QFileInfo(file(name)).size() > 0);
        }
    }

    void subtitlesToAVobSubPair()
    {
        const QString uid = nextUid();
        // The record asks for chapters 2-3, yet the number of timestamps checked below is the one
        // given for title 1: the chapter range must not shorten the extraction.
        QVERIFY(
            makeTask(uid, "subouttask",
                     {{"subProcess.plist",
                       {{"destination", file("Film subs")},
                        {"srcNum", "0"},
                        {"paletteSRC", m_dvd.videoTs() + "/VTS_01_0.IFO"},
                        {"chapterToEnc", "2-3"}}},
                      {"infoSource.plist", {{"path", m_dvd.videoTs()}, {"angleSelected", "1"}}}}));
        RecordingWorkerController controller;
        SubProcess worker(&controller);
        run(worker, controller, uid);
        QVERIFY2(controller.calls.last() == "finished:1", qPrintable(controller.reason));
        // mencoder writes a pair of files. The .idx is text, with the language id and a timestamp
        // line per subtitle; the .sub holds the pictures.
        QFile index(file("Film subs.idx"));
        QVERIFY(index.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(index.readAll());
        QVERIFY(text.contains("id: " + m_dvd.value("title1_subtitles")));
        QCOMPARE(text.count("timestamp:"), m_dvd.value("title1_subtitle_count").toInt());
        QVERIFY(QFileInfo(file("Film subs.sub")).size() > 0);
    }

    void joins_data()
    {
        QTest::addColumn<QString>("kind");
        // The name the joined film takes once its inputs are gone, and whether another file
        // already has it (it is never replaced).
        QTest::addColumn<QString>("finalName");
        QTest::addColumn<bool>("finalNameTaken");
        QTest::newRow("avimerge") << "jointask" << QString() << false;
        QTest::newRow("avimerge, the asked name") << "jointask"
                                                  << "asked.avi" << false;
        QTest::newRow("avimerge, the asked name taken") << "jointask"
                                                        << "taken.avi" << true;
        QTest::newRow("cat and rewrite") << "jointask2" << QString() << false;
    }
    void joins()
    {
        QFETCH(QString, kind);
        QFETCH(QString, finalName);
        QFETCH(bool, finalNameTaken);
        const QString uid = nextUid();
        // Names differ from row to row, because a join deletes its inputs and leaves an output
        // that could get in the way of the next row.
        const QString prefix = kind + finalName;
        copy(file("a.avi"), file(prefix + "-a.avi"));
        copy(file("b.avi"), file(prefix + "-b.avi"));
        const QStringList inputs{file(prefix + "-a.avi"), file(prefix + "-b.avi")};
        QVariantMap record{{"filesToJoin", inputs},
                           {"destination", file(prefix + " joined.avi")},
                           {"delOthers", "1"}};
        if (!finalName.isEmpty())
            record.insert("finalName", file(finalName));
        // The occupied name holds b.avi, whose frame count differs from that of the joined film,
        // so a replacement would show.
        if (finalNameTaken)
            copy(file("b.avi"), file(finalName));
        QVERIFY(makeTask(uid, kind, {{"joinProcess.plist", record}}));
        RecordingWorkerController controller;
        std::unique_ptr<TaskWorker> worker;
        if (kind == "jointask") {
            // startProcess() is called on the concrete type, while the pointer to the base class
            // takes ownership before run(), so a check that returns early still frees the worker.
            auto* join = new JoinProcess(&controller);
            worker.reset(join);
            run(*join, controller, uid);
        } else {
            auto* join = new JoinProcess2(&controller);
            worker.reset(join);
            run(*join, controller, uid);
            // This kind works in two steps numbered downwards: 2 has to start and finish before 1
            // starts. The intermediate film must be gone from the scratch folder afterwards.
            QCOMPARE(controller.calls.mid(0, 3),
                     (QStringList{"started:2", "finished:2", "started:1"}));
            QVERIFY(QDir(ScratchFolder::path()).entryList({"tevanorCatAvi*"}).isEmpty());
        }
        QVERIFY2(controller.calls.last() == "finished:1", qPrintable(controller.reason));
        // With no name asked the film stays at its destination; a free name is taken over; with a
        // name already in use the film keeps the destination.
        const QString joined =
            finalName.isEmpty() || finalNameTaken ? file(prefix + " joined.avi") : file(finalName);
        // Checks both directions at once: the destination exists exactly when it is the final
        // name. With asked.avi the film has moved there, and nothing may remain at the
        // destination.
        QCOMPARE(QFileInfo::exists(file(prefix + " joined.avi")), joined.endsWith(" joined.avi"));
        if (finalNameTaken)
            QCOMPARE(videoFrames(file(finalName)), videoFrames(file("b.avi")));
        QCOMPARE(videoFrames(joined), videoFrames(file("a.avi")) + videoFrames(file("b.avi")));
        QString log;
        QVERIFY2(MediaProbe::playsToTheEnd(joined, &log), qPrintable(log));
        for (const QString& input : inputs)
            QVERIFY(!QFileInfo::exists(input)); // deleted after a complete join
        // The record must not go on listing files that were just deleted. This is asked of
        // jointask alone.
        if (kind == "jointask")
            QVERIFY(TaskStore::readRecord(uid, "joinProcess.plist")
                        .value("filesToJoin")
                        .toStringList()
                        .isEmpty());
    }

    void vobsJoinedWhole()
    {
        const QString uid = nextUid();
        const QString vob = m_dvd.videoTs() + "/VTS_02_1.VOB";
        copy(vob, file("one.vob"));
        copy(vob, file("two.vob"));
        QVERIFY(makeTask(uid, "jointaskvob",
                         {{"joinProcess.plist",
                           {{"filesToJoin", QStringList{file("one.vob"), file("two.vob")}},
                            {"destination", file("All.vob")}}}}));
        RecordingWorkerController controller;
        JoinVobProcess worker(&controller);
        run(worker, controller, uid);
        QCOMPARE(controller.calls.last(), QStringLiteral("finished:1"));
        // The files are joined byte for byte, so the size must be exactly twice that of the
        // source.
        QCOMPARE(QFileInfo(file("All.vob")).size(), 2 * QFileInfo(vob).size());
        QVERIFY(QFileInfo::exists(file("one.vob"))); // no needDel: kept
        QVERIFY(!controller.calls.filter("progress2:").isEmpty());
    }

    void failedJoinKeepsItsInputs()
    {
        const QString uid = nextUid();
        copy(file("a.avi"), file("keep-a.avi"));
        // 50000 bytes of z are no AVI, so the join has to fail on its second input. delOthers is
        // on, which gives the checks for kept inputs their meaning: deletion must wait for a join
        // that succeeded.
        QFile corrupt(file("keep-b.avi"));
        QVERIFY(corrupt.open(QIODevice::WriteOnly));
        corrupt.write(QByteArray(50000, 'z'));
        // Closing writes the buffered bytes to disk before another program reads the file.
        corrupt.close();
        QVERIFY(makeTask(uid, "jointask",
                         {{"joinProcess.plist",
                           {{"filesToJoin", QStringList{file("keep-a.avi"), file("keep-b.avi")}},
                            {"destination", file("never.avi")},
                            {"delOthers", "1"}}}}));
        RecordingWorkerController controller;
        JoinProcess worker(&controller);
        run(worker, controller, uid);
        QCOMPARE(controller.calls.last(), QStringLiteral("cancel"));
        QVERIFY(controller.reason.contains("avimerge"));
        QVERIFY(QFileInfo::exists(file("keep-a.avi")));
        QVERIFY(QFileInfo::exists(file("keep-b.avi")));
        QVERIFY(!QFileInfo::exists(file("never.avi")));
    }

    void repairOfAFileWithoutIndex()
    {
        const QString uid = nextUid();
        QFile source(file("a.avi"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        QFile damaged(file("noindex.avi"));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // An AVI of this kind keeps its index in an idx1 chunk after the film data. Cutting at the
        // last occurrence drops the index and leaves the data whole, even if the same four bytes
        // turn up earlier.
        damaged.write(bytes.left(bytes.lastIndexOf("idx1")));
        damaged.close();
        QVERIFY(makeTask(uid, "repairtask",
                         {{"repairProcess.plist",
                           {{"fileToRepair", file("noindex.avi")},
                            {"destination", file("")},
                            {"platine", "0"}}}}));
        RecordingWorkerController controller;
        RepairProcess worker(&controller);
        run(worker, controller, uid, 1);
        QVERIFY2(controller.calls.last() == "finished:1", qPrintable(controller.reason));
        QCOMPARE(worker.filePath(), file("noindex (repaired).avi"));
        // Two frames of difference are allowed in either direction, instead of the exact count
        // asked of a join.
        QVERIFY(qAbs(videoFrames(worker.filePath()) - videoFrames(file("a.avi"))) <= 2);
        QVERIFY(MediaProbe::playsToTheEnd(worker.filePath()));

        // Mode 3 starts from the intact a.avi, which has picture and sound, so a single stream in
        // the result shows that the sound was left out.
        const QString videoOnly = nextUid();
        QVERIFY(makeTask(videoOnly, "AVIWTasks2",
                         {{"repairProcess.plist",
                           {{"fileToRepair", file("a.avi")}, {"destination", file("")}}}}));
        RecordingWorkerController controller3;
        RepairProcess worker3(&controller3);
        run(worker3, controller3, videoOnly, 3);
        QCOMPARE(MediaProbe::streams(worker3.filePath()).size(), 1);
    }

    void stopsLeaveInputsAndNoScratch()
    {
        // A join of many copies, stopped while its program runs.
        QStringList inputs;
        // The same twelve copies serve both kinds of join and the repair below, which works only
        // because a stopped task leaves its inputs alone.
        for (int i = 0; i < 12; ++i) {
            copy(file("a.avi"), file(QString("stop%1.avi").arg(i)));
            inputs << file(QString("stop%1.avi").arg(i));
        }
        for (const QString kind : {"jointask", "jointask2"}) {
            const QString uid = nextUid();
            QVERIFY(makeTask(uid, kind,
                             {{"joinProcess.plist",
                               {{"filesToJoin", inputs},
                                {"destination", file(QString(kind) + " stopped.avi")},
                                {"delOthers", "1"}}}}));
            RecordingWorkerController controller;
            std::unique_ptr<TaskWorker> worker;
            if (QString(kind) == "jointask") {
                auto* join = new JoinProcess(&controller);
                worker.reset(join);
                join->startProcess(uid);
            } else {
                auto* join = new JoinProcess2(&controller);
                worker.reset(join);
                join->startProcess(uid);
            }
            worker->userStop(); // at once: a small join could otherwise be over before the stop

            // A stop by the user counts as an ordinary end, not as a cancel. Nothing waits between
            // the two calls, so the end must have been reported by the time userStop() returns.
            // The inputs must survive although delOthers is on.
            QCOMPARE(controller.calls.last(), QStringLiteral("finished:1"));
            for (const QString& input : inputs)
                QVERIFY(QFileInfo::exists(input));
            // Neither an intermediate film in the scratch folder nor a half-written .part beside
            // the destination may be left.
            QVERIFY(QDir(ScratchFolder::path()).entryList({"tevanorCatAvi*"}).isEmpty());
            QVERIFY(QDir(file("")).entryList({"*.part"}).isEmpty());
        }
        const QString uid = nextUid();
        QVERIFY(makeTask(uid, "repairtask",
                         {{"repairProcess.plist",
                           {{"fileToRepair", inputs.first()}, {"destination", file("")}}}}));
        RecordingWorkerController controller;
        RepairProcess repair(&controller);
        // The same rule for a repair: started in mode 1 and stopped at once, it ends as finished:1
        // with its input still there.
        repair.startProcess(uid, 1);
        repair.userStop();
        QCOMPARE(controller.calls.last(), QStringLiteral("finished:1"));
        QVERIFY(QFileInfo::exists(inputs.first()));
    }
};

QTEST_GUILESS_MAIN(TestJoinRepairSubIntegration)
#include "tst_JoinRepairSubIntegration.moc"
