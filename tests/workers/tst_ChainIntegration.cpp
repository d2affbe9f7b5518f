/*
 * Stores the linked tasks of a chain, lets TaskController run them and measures the films that
 * come out. The tasks are tied together by paths: the encode and the sound extraction write into
 * the mux task's folder, the mux reads both files there, and the cut works on the muxed film. All
 * of them share a uid and differ by the character added to it. The last test leaves the queue out
 * and drives one worker by hand, to stop it in the middle of its work.
 */
#include "EncodeTaskFixture.h"
#include "MediaProbe.h"
#include "RecordingControllers.h"
#include "SampleDvd.h"
#include "TestHome.h"
#include "foundation/Localizer.h"
#include "foundation/ScratchFolder.h"
#include "foundation/TaskStore.h"
#include "queue/TaskController.h"
#include "queue/Tn3TaskView.h"
#include "workers/AudioonlyProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace {

// The encode task has this uid itself; "3", "4" and "7" added to it name the extraction, the mux
// and the cut.
const QString kUid = "20071224183005";

bool makeTask(const QString& uid, const QString& type, const QMap<QString, QVariantMap>& records)
{
    return TaskStore::createTask(
        uid,
        {{"type", type}, {"titleTask", uid}, {"statusTask", "working"}, {"stateTask", "Waiting"}},
        records);
}

} // namespace

// A whole encode chain on the sample DVD, run by the queue with the real programs: encode into
// the mux task's folder, extract the AC3 track, add it, cut the result in two.
class TestChainIntegration : public QObject
{
    Q_OBJECT

private:
    TestHome m_home;
    SampleDvd m_dvd{TEVANOR_SAMPLE_DVD};

private slots:
    void initTestCase()
    {
        qputenv("TEVANOR_RESOURCES", QByteArray());
        Localizer::instance().setLanguage("en");
        QVERIFY(m_dvd.isValid());
        QVERIFY(TaskStore::createFolders());
        QVERIFY(QDir().mkpath(m_home.filePath("films")));
    }

    void encodeExtractMuxAndCut()
    {
        // The source is given as two minutes long, but the encode and the extraction are both
        // limited to 20 seconds below. The two limits must agree, or the added track would not
        // match the picture's length.
        const QVariantMap source = EncodeTaskFixture::infoSource(m_dvd.videoTs(), "00:02:00");
        // The destination has no extension: the encode is to leave tmp.avi in the folder of task
        // "4", which is the very path the mux has as its "avipath". Changing the name here means
        // changing it there.
        QVariantMap encodage =
            EncodeTaskFixture::encodage(TaskStore::taskFilePath(kUid + "4", "tmp"));
        encodage["needDelDestin"] = "YES";
        encodage["whathToEncode"] = "1";
        encodage["timeToEnc"] = "20";
        QVERIFY(EncodeTaskFixture::create(kUid, "encodetask", encodage, source));
        // "codecAudio" set to "1" gives AC3, so the file the mux waits for is tmp.ac3. The test of
        // the second chain uses "0" and expects tmp.mp3.
        const QVariantMap audio{{"destination", TaskStore::taskFilePath(kUid + "4", "tmp")},
                                {"pisteToEnc", "2"},
                                {"gain", "0"},
                                {"codecAudio", "1"},
                                {"debitAudio", "192"},
                                {"canaux", "0"},
                                {"whathToEncode", "1"},
                                {"timeToEnc", "20"}};
        QVERIFY(makeTask(kUid + "3", "audioonlytask",
                         {{"encodage.plist", audio}, {"infoSource.plist", source}}));
        QVERIFY(makeTask(kUid + "4", "addtracktask",
                         {{"muxage.plist",
                           {{"avipath", TaskStore::taskFilePath(kUid + "4", "tmp.avi")},
                            {"audiopath", TaskStore::taskFilePath(kUid + "4", "tmp.ac3")},
                            {"destination", m_home.filePath("films/Film")},
                            {"needDelDestin", "NO"},
                            {"createRecapFile", "0"}}}}));
        // This record holds no path of a film, only a text in its place, because the film is the
        // mux's result. That the pieces come out named after Film.avi shows that the cut was given
        // it along the way. The mark at 10 seconds falls in the middle of the 20.
        QVERIFY(makeTask(kUid + "7", "cuttask",
                         {{"cutProcess.plist",
                           {{"fileToSplit", "voir path.plist"},
                            {"destination", m_home.filePath("films")},
                            {"marquage", "00:00:10"}}}}));

        // The controller is made only after the tasks are in the store. The wait between start()
        // and the menu command turns the event loop for a little over a second.
        TaskController controller;
        controller.start();
        QTest::qWait(1100);
        controller.menuStartQueue();
        // A queue that no longer runs says nothing about how its tasks ended, so each member's
        // state is checked afterwards, with its error text shown on a failure. The wait gives up
        // after five minutes.
        QTRY_VERIFY_WITH_TIMEOUT(!controller.queueRunning(), 300000);
        for (const QString member : {"", "3", "4", "7"})
            QVERIFY2(controller.item(kUid + member)->state() == TaskState::Finished,
                     qPrintable(member + ": " + controller.item(kUid + member)->errorText()));

        const QString film = m_home.filePath("films/Film.avi");
        const QJsonArray streams = MediaProbe::streams(film);
        // The picture, the sound made by the encode and the added track. The added one comes last,
        // so the AC3 is looked for at index 2.
        QCOMPARE(streams.size(), 3);
        QCOMPARE(streams.at(2).toObject().value("codec_name").toString(), QStringLiteral("ac3"));
        const auto packets = MediaProbe::packets(film);
        // Lengths are measured from the packets of each stream, so a sound shorter or longer than
        // the picture shows up. The picture may be a second off the 20 asked for, but each sound
        // must be within half a second of the picture itself.
        const double video = MediaProbe::span(packets, 0).duration();
        QVERIFY2(qAbs(video - 20) <= 1, qPrintable(QString::number(video)));
        for (int track : {1, 2}) {
            const double audioSeconds = MediaProbe::span(packets, track).duration();
            QVERIFY2(
                qAbs(audioSeconds - video) <= 0.5,
                qPrintable(
                    QString("track %1: %2 s, video %3 s").arg(track).arg(audioSeconds).arg(video)));
        }
        QString log;
        QVERIFY2(MediaProbe::playsToTheEnd(film, &log), qPrintable(log));

        // The cut: two pieces whose lengths add up to the film's, the second from a key frame.
        const QString part1 = m_home.filePath("films/Film (part 1).avi");
        const QString part2 = m_home.filePath("films/Film (part 2).avi");
        const auto packets1 = MediaProbe::packets(part1);
        const auto packets2 = MediaProbe::packets(part2);
        // Only the sum is compared, not each piece with the 10 second mark, since the second piece
        // has to begin on a key frame and the cut can't fall just anywhere.
        const double total =
            MediaProbe::span(packets1, 0).duration() + MediaProbe::span(packets2, 0).duration();
        QVERIFY2(qAbs(total - video) <= 1,
                 qPrintable(QString("%1 s + pieces against %2 s").arg(total).arg(video)));
        // Every sound of the film is in both pieces.
        QCOMPARE(MediaProbe::streams(part1).size(), 3);
        QCOMPARE(MediaProbe::streams(part2).size(), 3);
        // Packets of the sounds may come before the first one of the picture, so that one is
        // searched for. Without a key frame there, the piece could not be decoded properly from
        // its start.
        const auto firstVideo = std::find_if(packets2.cbegin(), packets2.cend(),
                                             [](const auto& p) { return p.stream == 0; });
        QVERIFY(firstVideo != packets2.cend() && firstVideo->key);
        // Scratch files of the whole chain must be gone once the queue has ended.
        QVERIFY(QDir(ScratchFolder::path()).entryList({"tevanortmp*"}).isEmpty());
    }

    // Encode with MP3 into the second mux's folder, extract the second language, add it; then cut
    // the result by size.
    void secondTrackChainThenSplitBySize()
    {
        // Another uid than the first chain's, as both chains live in the same store. Its members
        // are "5" for the extraction, "6" for the mux and "x" for the cut.
        const QString uid = "20071224185005";
        const QVariantMap source = EncodeTaskFixture::infoSource(m_dvd.videoTs(), "00:02:00");
        QVariantMap encodage =
            EncodeTaskFixture::encodage(TaskStore::taskFilePath(uid + "6", "tmp"));
        encodage["needDelDestin"] = "YES";
        encodage["whathToEncode"] = "1";
        encodage["timeToEnc"] = "15";
        QVERIFY(EncodeTaskFixture::create(uid, "encodetask", encodage, source));
        const QVariantMap audio{{"destination", TaskStore::taskFilePath(uid + "6", "tmp")},
                                {"pisteToEnc", "2"},
                                {"gain", "0"},
                                {"codecAudio", "0"},
                                {"debitAudio", "128"},
                                {"canaux", "0"},
                                {"whathToEncode", "1"},
                                {"timeToEnc", "15"}};
        QVERIFY(makeTask(uid + "5", "audioonlytask",
                         {{"encodage.plist", audio}, {"infoSource.plist", source}}));
        QVERIFY(makeTask(uid + "6", "addtracktask",
                         {{"muxage.plist",
                           {{"avipath", TaskStore::taskFilePath(uid + "6", "tmp.avi")},
                            {"audiopath", TaskStore::taskFilePath(uid + "6", "tmp.mp3")},
                            {"destination", m_home.filePath("films/Second")},
                            {"createRecapFile", "0"}}}}));
        const QString pieces = m_home.filePath("pieces");
        QVERIFY(QDir().mkpath(pieces));
        // Unlike the first chain's cut, this one names its film outright, though Second.avi
        // doesn't exist until task "6" has run. "marquage" is a size here, not a time: "1" stands
        // for pieces of at most 1048576 bytes, 1024 times 1024. They go into a folder of their
        // own, so that the listing below finds nothing else.
        QVERIFY(makeTask(uid + "x", "cuttask2",
                         {{"cutProcess.plist",
                           {{"fileToSplit", m_home.filePath("films/Second.avi")},
                            {"destination", pieces},
                            {"marquage", "1"}}}}));
        TaskController controller;
        controller.start();
        QTest::qWait(1100);
        controller.menuStartQueue();
        QTRY_VERIFY_WITH_TIMEOUT(!controller.queueRunning(), 300000);
        for (const QString member : {"", "5", "6", "x"})
            QVERIFY2(controller.item(uid + member)->state() == TaskState::Finished,
                     qPrintable(member + ": " + controller.item(uid + member)->errorText()));
        const QString film = m_home.filePath("films/Second.avi");
        QCOMPARE(MediaProbe::streams(film).size(), 3);
        const auto packets = MediaProbe::packets(film);
        const double video = MediaProbe::span(packets, 0).duration();
        for (int track : {1, 2})
            QVERIFY(qAbs(MediaProbe::span(packets, track).duration() - video) <= 0.5);
        const QStringList parts = QDir(pieces).entryList({"Second-*.avi"});
        // At least two pieces, because a single small file would meet the size limit without any
        // cut having been made.
        QVERIFY(parts.size() >= 2);
        for (const QString& part : parts)
            QVERIFY2(QFileInfo(pieces + "/" + part).size() <= 1048576, qPrintable(part));
    }

    // Stops an extraction halfway and checks what is left on disk. The task has no time limit and
    // a source given as two minutes, so that there is still work going on when the stop comes.
    void stopDuringExtractionLeavesNoScratch()
    {
        const QString uid = "20071224184005";
        const QVariantMap source = EncodeTaskFixture::infoSource(m_dvd.videoTs(), "00:02:00");
        const QVariantMap audio{{"destination", m_home.filePath("films/Sound")},
                                {"pisteToEnc", "1"},
                                {"gain", "0"},
                                {"codecAudio", "0"},
                                {"debitAudio", "128"},
                                {"canaux", "0"},
                                {"whathToEncode", "0"}};
        QVERIFY(makeTask(uid, "audioonlytask",
                         {{"encodage.plist", audio}, {"infoSource.plist", source}}));
        RecordingWorkerController controller;
        AudioonlyProcess worker(&controller);
        worker.startProcess(uid);
        // Waits for the first bytes in the scratch file: a stop before that would find nothing to
        // clear away, and the test would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(worker.scratchPath()).size() > 0, 30000);
        worker.userStop();
        // Checked with no wait in between, so userStop() has to report the end before it returns.
        // A stop by the user is reported as "finished:1", the same call as for work that ran to
        // its end.
        QCOMPARE(controller.calls.last(), QStringLiteral("finished:1"));
        QVERIFY(!QFileInfo::exists(worker.scratchPath()));
        // A half-made sound must not turn up at the destination, and the source DVD has to stay.
        QVERIFY(!QFileInfo::exists(m_home.filePath("films/Sound.mp3")));
        QVERIFY(QFileInfo::exists(m_dvd.videoTs() + "/VTS_01_1.VOB"));
    }
};

QTEST_GUILESS_MAIN(TestChainIntegration)
#include "tst_ChainIntegration.moc"
