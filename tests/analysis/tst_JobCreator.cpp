/*
 * Checks that JobCreator turns encode settings and a source description into tasks whose files on
 * disk hold the expected keys. Tests start from settings() and dvd(), change a few fields, create
 * the job, then read the records back through TaskStore by uid. Members of a createTasks chain
 * share one uid and differ by a suffix, so their names are derived from result.uid. init gives
 * each test its own home and clock and registers an observer that notes the announced tasks;
 * cleanup takes them away. The clock stands still unless a test moves it, which matters because
 * uids come from its seconds.
 */
#include "ManualClock.h"
#include "TestHome.h"
#include "analysis/JobCreator.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/PropertyList.h"
#include "foundation/TaskStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// A two-hour PAL title with chapter starts 30 minutes apart, so expected lengths can be worked out
// by hand. Chapter 4 has no following start and ends at the duree, 02:00:00. Tests that need other
// chapters change their own copy.
SourceDescription dvd()
{
    SourceDescription source;
    source.record = {{"path", "/dvd/VIDEO_TS"},
                     {"type", "VIDEO_TS"},
                     {"angleSelected", "1"},
                     {"duree", "02:00:00"},
                     {"dimensions", "720x576 (PAL)"},
                     {"framerate", "25.00 fps"},
                     {"ratio", "16:9"}};
    source.chapterTimes = {"00:00:00", "00:30:00", "01:00:00", "01:30:00"};
    source.chapterCount = 4;
    source.audioMenu = {"1-French (ac3)", "2-English (ac3)"};
    return source;
}

// Settings that createTasks accepts as they are; a test then bends only the fields it is about.
// The margins are counted in source pixels, before the picture is scaled to largeur by hauteur.
EncodeSettings settings(const QString& destination)
{
    EncodeSettings s;
    s.destination = destination;
    s.videoDeb = 1000;
    s.largeur = 640;
    s.hauteur = 352;
    s.left = s.right = 8;
    s.top = s.bottom = 72;
    // The full text of an audioMenu entry of dvd(), not an index; it reaches the pisteToEnc key
    // unchanged.
    s.audioTrack = "1-French (ac3)";
    return s;
}

} // namespace

// The chains of tasks made from the settings, every key of their records.
class TestJobCreator : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ManualClock> m_clock; // tasks are named by its seconds
    // The identity the observer is registered under, which lets cleanup remove it without naming
    // the notification.
    QObject m_listener;
    // Uids in order of arrival; compared with result.members, so a missing, doubled or misplaced
    // announcement fails the test.
    QStringList m_announced;
    // Uids whose info had no type yet when newTaskSend arrived. This must stay empty: a receiver
    // may read the task at once, so its files have to be written before it is announced.
    QStringList m_incompleteAtAnnounce;

    // The film's target without an extension. Records hold it as it is or build on it, as with "
    // chapter 3" or ".avi".
    QString destination() const { return m_home->filePath("films/Film"); }
    QVariantMap record(const QString& task, const QString& file) const
    {
        return TaskStore::readRecord(task, file);
    }

private slots:
    // The home comes before createFolders and mkpath, which need a place to write. English is
    // fixed because titles such as "Encode Film" are compared as text.
    void init()
    {
        Localizer::instance().setLanguage("en");
        m_home = std::make_unique<TestHome>();
        m_clock = std::make_unique<ManualClock>();
        QVERIFY(TaskStore::createFolders());
        QVERIFY(QDir().mkpath(m_home->filePath("films")));
        m_announced.clear();
        m_incompleteAtAnnounce.clear();
        // The type is read inside the callback: a read after createTasks returned could no longer
        // tell whether the record was complete at the moment of the announcement.
        NotificationCenter::instance().observe(
            &m_listener, NotificationNames::newTaskSend, [this](const Notification& n) {
                const QString uid = n.payload.value("uid").toString();
                m_announced << uid;
                if (TaskStore::readInfo(uid).value("type").toString().isEmpty())
                    m_incompleteAtAnnounce << uid;
            });
    }
    void cleanup()
    {
        // m_listener lives as long as the test object, so its destruction would not drop the
        // observer between tests; init registers it afresh for each one.
        NotificationCenter::instance().remove(&m_listener);
        m_clock.reset();
        m_home.reset();
    }

    // The shortest chain: a single task handles picture and sound and writes straight to the final
    // destination, so the member list holds only the uid itself.
    void onePassMp3()
    {
        JobCreator creator;
        const auto result = creator.createTasks(settings(destination()), dvd());
        QVERIFY(result.created);
        QCOMPARE(result.members, QStringList{result.uid});
        QCOMPARE(m_announced, result.members);
        QVERIFY(m_incompleteAtAnnounce.isEmpty());
        const QVariantMap e = record(result.uid, "encodage.plist");
        QCOMPARE(TaskStore::readInfo(result.uid).value("type").toString(),
                 QStringLiteral("encodetask"));
        QCOMPARE(TaskStore::readInfo(result.uid).value("titleTask").toString(),
                 QStringLiteral("Encode Film"));
        QCOMPARE(TaskStore::readInfo(result.uid).value("stateTask").toString(),
                 QStringLiteral("Waiting"));
        QCOMPARE(e.value("destination").toString(), destination());
        QCOMPARE(e.value("needDelDestin").toString(), QStringLiteral("NO"));
        QCOMPARE(e.value("processAudio").toString(), QStringLiteral("0"));
        QCOMPARE(e.value("pisteToEnc").toString(), QStringLiteral("1-French (ac3)"));
        // Width and height left after the margins, then the left and top offsets: 720 - 8 - 8 =
        // 704 and 576 - 72 - 72 = 432, starting at 8,72.
        QCOMPARE(e.value("crop").toString(), QStringLiteral("crop=704:432:8:72"));
        QCOMPARE(e.value("whathToEncode").toString(), QStringLiteral("0"));
        QCOMPARE(e.value("fourcc").toString(), QStringLiteral("**"));
        QCOMPARE(e.value("codecVideo").toString(), QStringLiteral("2"));
        QCOMPARE(e.value("debitVideo").toString(), QStringLiteral("1000"));
        // The whole title is encoded, so no length is stored; cutInTwoOfATimeSpan shows the key
        // present when only a part is wanted.
        QVERIFY(!e.contains("timeToEnc"));
        QCOMPARE(record(result.uid, "infoSource.plist"), dvd().record);
    }

    // The picture copied into a task is the one of the analysis that described the source,
    // not whatever the shared scratch folder holds now.
    void theAnalysedPictureGoesWithTheJob()
    {
        SourceDescription source = dvd();
        source.still = "JPEG of this disc";
        QFile other(TaskStore::encTmpFolder() + "/screen.jpg");
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("JPEG of another disc");
        // Closed before the job is created, so the other disc's bytes are on disk and a copy taken
        // from the scratch folder would show up in the comparison.
        other.close();
        JobCreator creator;
        const auto result = creator.createTasks(settings(destination()), source);
        QFile copied(TaskStore::taskFilePath(result.uid, "screen.jpg"));
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray("JPEG of this disc"));
    }

    // Two passes with AC3 make four tasks: uid and uid2 encode the picture, uid3 the audio, and
    // uid4 joins both into the film. They are announced in that same order.
    void twoPassesWithAc3()
    {
        EncodeSettings s = settings(destination());
        s.passpopup = 1;
        s.acodec = 1;
        s.abitrate = 192;
        JobCreator creator;
        const auto result = creator.createTasks(s, dvd());
        const QString uid = result.uid;
        QCOMPARE(result.members, (QStringList{uid, uid + "2", uid + "3", uid + "4"}));
        QCOMPARE(m_announced, result.members);
        QVERIFY(m_incompleteAtAnnounce.isEmpty());
        QCOMPARE(TaskStore::readInfo(uid).value("type").toString(), QStringLiteral("encodetask2"));
        QCOMPARE(TaskStore::readInfo(uid + "2").value("type").toString(),
                 QStringLiteral("encodetask3"));
        QCOMPARE(TaskStore::readInfo(uid + "3").value("type").toString(),
                 QStringLiteral("audioonlytask"));
        QCOMPARE(TaskStore::readInfo(uid + "4").value("type").toString(),
                 QStringLiteral("addtracktask"));
        // Intermediate files go into the folder of the task that consumes them, not of the tasks
        // that write them. Picture and sound share the base name tmp and are told apart by
        // extension alone, tmp.avi and tmp.ac3.
        const QString folder4 = TaskStore::taskFolder(uid + "4");
        QCOMPARE(record(uid, "encodage.plist").value("destination").toString(), folder4 + "/tmp");
        QCOMPARE(record(uid, "encodage.plist").value("processAudio").toString(),
                 QStringLiteral("2"));
        // Both passes must work from identical settings; what distinguishes them is the type in
        // their info, encodetask2 against encodetask3.
        QCOMPARE(record(uid, "encodage.plist"), record(uid + "2", "encodage.plist"));
        const QVariantMap audio = record(uid + "3", "encodage.plist");
        QCOMPARE(audio.value("destination").toString(), folder4 + "/tmp");
        QCOMPARE(audio.value("codecAudio").toString(), QStringLiteral("1"));
        QCOMPARE(audio.value("debitAudio").toString(), QStringLiteral("192"));
        const QVariantMap mux = record(uid + "4", "muxage.plist");
        QCOMPARE(mux.value("avipath").toString(), folder4 + "/tmp.avi");
        QCOMPARE(mux.value("audiopath").toString(), folder4 + "/tmp.ac3");
        QCOMPARE(mux.value("destination").toString(), destination());
        QCOMPARE(mux.value("needDelDestin").toString(), QStringLiteral("NO"));
    }

    // Suffixes stand for a role, not a position: with one pass there is no 2, 3 or 4, yet the
    // second track is still 5 and its mux 6. Counting upward from the uid would therefore miss
    // members.
    void mp3WithASecondTrack()
    {
        EncodeSettings s = settings(destination());
        s.secondTrack = true;
        s.secondTrackTitle = "2-English (ac3)";
        JobCreator creator;
        const auto result = creator.createTasks(s, dvd());
        const QString uid = result.uid;
        QCOMPARE(result.members, (QStringList{uid, uid + "5", uid + "6"}));
        const QString folder6 = TaskStore::taskFolder(uid + "6");
        const QVariantMap e = record(uid, "encodage.plist");
        QCOMPARE(e.value("destination").toString(), folder6 + "/tmp");
        // YES here, where the encode writes an intermediate file in folder6; in onePassMp3, where
        // it writes the film itself, the same key is NO.
        QCOMPARE(e.value("needDelDestin").toString(), QStringLiteral("YES"));
        QCOMPARE(e.value("bivx").toString(), QStringLiteral("YES"));
        QCOMPARE(record(uid + "5", "encodage.plist").value("pisteToEnc").toString(),
                 QStringLiteral("2-English (ac3)"));
        QCOMPARE(record(uid + "5", "encodage.plist").value("destination").toString(),
                 folder6 + "/tmp");
        QCOMPARE(record(uid + "6", "muxage.plist").value("audiopath").toString(),
                 folder6 + "/tmp.mp3");
        QCOMPARE(record(uid + "6", "muxage.plist").value("destination").toString(), destination());
    }

    void h264TwoPasses()
    {
        EncodeSettings s = settings(destination());
        s.videoCodec = 3;
        s.passpopup = 1;
        JobCreator creator;
        const auto result = creator.createTasks(s, dvd());
        // The audio settings keep their defaults, so the second pass adds one task and no audio or
        // mux task follows, unlike the four members of twoPassesWithAc3.
        QCOMPARE(result.members.size(), 2);
        QCOMPARE(record(result.uid, "encodage.plist").value("pass").toString(),
                 QStringLiteral("0"));
        QCOMPARE(TaskStore::readInfo(result.uid).value("type").toString(),
                 QStringLiteral("encodetask2"));
    }

    void longNameGetsTheShortTitle()
    {
        JobCreator creator;
        const auto result = creator.createTasks(
            settings(m_home->filePath("films/A very long film name for the title")), dvd());
        // The 35 characters of the name become its first 11, an ellipsis and its last 10.
        QCOMPARE(TaskStore::readInfo(result.uid).value("titleTask").toString(),
                 QStringLiteral("Encode A very long… the title"));
    }

    void cutInTwoOfATimeSpan()
    {
        EncodeSettings s = settings(destination());
        s.make2Chunks = true;
        s.what = EncodeSettings::What::Time;
        s.timeSeconds = 5400;
        JobCreator creator;
        const auto result = creator.createTasks(s, dvd());
        const QVariantMap cut = record(result.uid + "7", "cutProcess.plist");
        // Half of the encoded span, not of the source: 5400 / 2 = 2700 seconds, or 00:45:00. Half
        // of the two-hour title would have given 01:00:00.
        QCOMPARE(cut.value("marquage").toString(), QStringLiteral("00:45:00"));
        QCOMPARE(cut.value("fileToSplit").toString(), QStringLiteral("voir path.plist"));
        QCOMPARE(cut.value("destination").toString(), m_home->filePath("films"));
        QCOMPARE(record(result.uid, "encodage.plist").value("timeToEnc").toString(),
                 QStringLiteral("5400"));
    }

    // Both jobs would need the same uid, so the second is turned down with a beep and must leave
    // the first one's record alone. The differing destinations would make an overwrite visible.
    void twoPressesWithinASecond()
    {
        JobCreator creator;
        QSignalSpy beep(&creator, &JobCreator::beepRequested);
        // The clock stands still: both presses fall in the same second.
        const auto first = creator.createTasks(settings(destination()), dvd());
        const auto second = creator.createTasks(settings(m_home->filePath("films/Other")), dvd());
        QVERIFY(first.created);
        QVERIFY(!second.created);
        QCOMPARE(beep.count(), 1);
        QCOMPARE(record(first.uid, "encodage.plist").value("destination").toString(),
                 destination());
    }

    void refusedSettings()
    {
        EncodeSettings s = settings(destination());
        s.largeur = 641;
        JobCreator creator;
        QSignalSpy sheet(&creator, &JobCreator::errorSheetRequested);
        const auto result = creator.createTasks(s, dvd());
        QVERIFY(!result.created);
        QCOMPARE(sheet.count(), 1);
        // Refusal has to come before anything is written, so that no partial task is left in the
        // store.
        QVERIFY(TaskStore::listTasks().isEmpty());
    }

    void audioPerChapter()
    {
        EncodeSettings s = settings(destination());
        s.eachChapter = true;
        SourceDescription source = dvd();
        source.chapterTimes = {"00:00:00", "00:40:00", "01:20:00"};
        source.chapterCount = 3;
        JobCreator creator;
        const auto result = creator.createAudioTasks(s, source);
        QCOMPARE(result.members.size(), 3);
        // The first 14 characters are the stem the tasks share. Here every member has a suffix,
        // chapt plus the chapter number counted from 1.
        const QString base = result.members.first().left(14);
        QCOMPARE(result.members, (QStringList{base + "chapt1", base + "chapt2", base + "chapt3"}));
        const QVariantMap last = record(base + "chapt3", "encodage.plist");
        QCOMPARE(last.value("chapterToEnc").toString(), QStringLiteral("3-3"));
        QCOMPARE(last.value("whathToEncode").toString(), QStringLiteral("2"));
        // Chapter 3 starts at 01:20:00, which is 4800 seconds, and the duree is 7200, so 7200 -
        // 4800 = 2400.
        QCOMPARE(last.value("timeToEnc").toString(),
                 QStringLiteral("2400")); // to the end of the source
        QCOMPARE(last.value("destination").toString(), destination() + " chapter 3");
        QCOMPARE(TaskStore::readInfo(base + "chapt2").value("titleTask").toString(),
                 QStringLiteral("Extract the audio of chapter 2"));
    }

    void subtitleJob()
    {
        EncodeSettings s = settings(destination());
        s.subtitles = EncodeSettings::Subtitles::Extract;
        s.subtitleTrack = "0 - English";
        s.palette = "/dvd/VIDEO_TS/VTS_01_0.IFO";
        s.what = EncodeSettings::What::Chapters;
        s.firstChapter = 2;
        s.lastChapter = 3;
        JobCreator creator;
        const auto result = creator.createSubTasks(s, dvd());
        const QVariantMap sub = record(result.uid, "subProcess.plist");
        QCOMPARE(sub.value("srcNum").toString(), QStringLiteral("0"));
        QCOMPARE(sub.value("chapterToEnc").toString(), QStringLiteral("2-3"));
        // From the start of chapter 2 at 00:30:00 to the start of chapter 4 at 01:30:00, which is
        // where chapter 3 ends: 5400 - 1800 = 3600 seconds.
        QCOMPARE(sub.value("timeToEnc").toString(), QStringLiteral("3600"));
        QVERIFY(!QFileInfo::exists(TaskStore::taskFilePath(result.uid, "screen.jpg")));
    }

    void twoProcessorMode()
    {
        EncodeSettings s = settings(destination());
        s.optimizeForBipro = true;
        JobCreator creator;
        QSignalSpy done(&creator, &JobCreator::twoProcessorJobCreated);
        QVERIFY(creator.createTwoProcessorJob(s, dvd()));
        // QSignalSpy::wait counts only signals that arrive while it waits, so this also requires
        // that the job is reported after createTwoProcessorJob has returned.
        QVERIFY(done.wait(5000));
        const QString one = done.first().at(0).toString();
        const QString two = done.first().at(1).toString();
        const QString join = done.first().at(2).toString();
        // The cut falls on the chapter start nearest the middle. One hour into the two-hour title
        // is exactly where chapter 3 begins, hence 1-2 and 3-4.
        QCOMPARE(record(one, "encodage.plist").value("chapterToEnc").toString(),
                 QStringLiteral("1-2"));
        QCOMPARE(record(two, "encodage.plist").value("chapterToEnc").toString(),
                 QStringLiteral("3-4"));
        const QVariantMap joinRecord = record(join, "joinProcess.plist");
        QCOMPARE(joinRecord.value("taskToFinishBefore").toStringList(), (QStringList{one, two}));
        // The join writes under a name of its own; finalName holds the name the user asked for.
        QCOMPARE(joinRecord.value("destination").toString(), destination() + " (joined).avi");
        QCOMPARE(joinRecord.value("delOthers").toString(), QStringLiteral("1"));
        QCOMPARE(joinRecord.value("finalName").toString(), destination() + ".avi");
        QCOMPARE(joinRecord.value("soundEndsWithPicture").toString(), QStringLiteral("1"));
        // The join cannot run before both halves exist, so it starts out Deactivated. Each half
        // names it as its after task, and the numbers 1 and 2 keep them in playing order.
        QCOMPARE(TaskStore::readInfo(join).value("stateTask").toString(),
                 QStringLiteral("Deactivated"));
        QCOMPARE(TaskStore::readAfterTask(one).uid, join);
        QCOMPARE(TaskStore::readAfterTask(one).number, QStringLiteral("1"));
        QCOMPARE(TaskStore::readAfterTask(two).number, QStringLiteral("2"));

        SourceDescription early = dvd();
        early.chapterTimes = {"00:00:00", "02:00:00"}; // a tie: the first chapter is the nearest
        QSignalSpy refused(&creator, &JobCreator::twoHalvesRefused);
        // A new second lets the next job have a uid of its own; otherwise it could meet a task
        // just made, as in twoPressesWithinASecond.
        m_clock->advance(1000);
        // Both starts lie 3600 seconds from the middle at 01:00:00. Picking the first leaves
        // nothing before the cut, so the halves are refused, yet the call still returns true
        // because one ordinary encode is made instead.
        QVERIFY(creator.createTwoProcessorJob(s, early));
        QCOMPARE(refused.count(), 1);
        const QString single = refused.first().first().toString();
        QCOMPARE(record(single, "encodage.plist").value("whathToEncode").toString(),
                 QStringLiteral("0")); // the whole title
        QVERIFY(!TaskStore::taskExists(single + "7"));
    }
};

// No widgets are needed; a core application still supplies the event loop that done.wait relies
// on.
QTEST_GUILESS_MAIN(TestJobCreator)
#include "tst_JobCreator.moc"
