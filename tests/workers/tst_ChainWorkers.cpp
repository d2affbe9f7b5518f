#include "FakePrograms.h"
#include "RecordingControllers.h"
#include "TestHome.h"
#include "WaitUntil.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/ScratchFolder.h"
#include "foundation/StepOutput.h"
#include "foundation/TaskStore.h"
#include "foundation/TextHelpers.h"
#include "workers/AudioonlyProcess.h"
#include "workers/FfmpegProgress.h"
#include "workers/MuxProcess.h"
#include "workers/SplitProcess.h"
#include "workers/SplitProcess2.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <memory>

namespace {

// The base uid of a chain, 14 characters long. Tests get the chain's other tasks by adding one
// digit to it, as in kUid + "4" for a mux or kUid + "7" for a cut.
const QString kUid = "20071224183005";

// Makes the parent folders too, and empties a file that already exists. The default content is one
// byte, which later checks rely on: a size still equal to 1 shows that a worker left the user's
// file alone.
void touch(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
}

// Arguments are separated by NUL, so a path with spaces stays in one piece. A record that does not
// exist yet gives an empty list, which lets a test poll it before the program has started and also
// use it afterwards.
QList<QByteArray> recorded(const QString& file)
{
    QFile record(file);
    return record.open(QIODevice::ReadOnly) ? record.readAll().split('\0') : QList<QByteArray>{};
}

// The keys of `records` are plist file names inside the task, such as "muxage.plist", and the
// values are their contents. The result has to be checked by the caller, since a worker started on
// a task that was not written would fail for the wrong reason.
bool makeTask(const QString& uid, const QString& type, const QMap<QString, QVariantMap>& records)
{
    return TaskStore::createTask(
        uid, {{"type", type}, {"titleTask", "t"}, {"statusTask", "s"}, {"stateTask", "Waiting"}},
        records);
}

// A valid record that tests change one field at a time. As it stands it asks for the first track
// (-aid 128) as MP3 at 128k on two channels, for the whole length. The numbers are held as text.
QVariantMap audioRecord(const QString& destination)
{
    return {{"destination", destination}, {"pisteToEnc", "1"},   {"gain", "0"},
            {"codecAudio", "0"},          {"debitAudio", "128"}, {"canaux", "0"},
            {"typeDebit", "0"},           {"whathToEncode", "0"}};
}

} // namespace

// The workers that finish an encode chain: audio-only extraction, muxing, cutting.
class TestChainWorkers : public QObject
{
    Q_OBJECT

private:
    // path() goes through this pointer, so it can be used only between init() and cleanup(). The
    // functions that supply data rows run outside that span and must not call it.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakePrograms> m_fakes;
    QObject m_listener;
    // Filled by the observers set up in init() and emptied there, so a test sees just the posts
    // made during its own run.
    QList<Notification> m_posts;

    QString path(const QString& name) const { return m_home->filePath(name); }
    // An audio task on title 1 of the home's DVD, of two minutes.
    bool makeAudioTask(const QString& uid, const QString& destination) const
    {
        // The length of 00:02:00 is what progress is measured against: ffmpeg's time=00:01:00 is
        // 60 of 120 seconds, so 50%.
        return makeTask(uid, "audioonlytask",
                        {{"encodage.plist", audioRecord(destination)},
                         {"infoSource.plist",
                          {{"path", path("DVD/VIDEO_TS")},
                           {"type", "VIDEO_TS"},
                           {"angleSelected", "1"},
                           {"duree", "00:02:00"}}}});
    }

private slots:
    // QTest calls this before every data row as well as before each plain test. The home comes
    // first because path() needs it for the folders and for the fakes' record files. English is
    // set because several tests look for words of the messages, such as "The encoded file".
    void init()
    {
        Localizer::instance().setLanguage("en");
        m_home = std::make_unique<TestHome>();
        m_fakes = std::make_unique<FakePrograms>();
        QVERIFY(TaskStore::createFolders());
        QVERIFY(QDir().mkpath(path("films")));
        touch(path("DVD/VIDEO_TS/VIDEO_TS.IFO"));
        // Each program gets its own record file, so a test can tell from the file's mere existence
        // whether that program was started.
        m_fakes->set("ARGS_FILE", path("mencoder-args").toUtf8(), "mencoder");
        m_fakes->set("ARGS_FILE", path("ffmpeg-args").toUtf8(), "ffmpeg");
        m_fakes->set("ARGS_FILE", path("avimerge-args").toUtf8(), "avimerge");
        m_posts.clear();
        for (const QString& name :
             {NotificationNames::needCreateRecapNow, NotificationNames::needJoin2chunks})
            NotificationCenter::instance().observe(&m_listener, name,
                                                   [this](const Notification& n) { m_posts << n; });
    }
    // The notification center is shared by the whole run, while init() registers again for each
    // row. Without the removal, old observers could add a post twice and upset the counts. The
    // home goes last, after the fakes that hold paths in it.
    void cleanup()
    {
        NotificationCenter::instance().remove(&m_listener);
        m_fakes.reset();
        m_home.reset();
    }

    // `changes` is laid over the default audioRecord. `stageOne` is a piece of mencoder's command
    // line and `stageTwo` a run of ffmpeg's arguments. An empty `stageTwo` joins to an empty
    // string, which is found in anything, so those rows check stage one alone.
    void audioCommands_data()
    {
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<QString>("stageOne");
        QTest::addColumn<QStringList>("stageTwo");
        QTest::newRow("gain 0, MP3")
            << QVariantMap{} << " -aid 128 -oac pcm -ovc frameno -ac a52, -o "
            << QStringList{"-acodec", "mp3", "-ab", "128k", "-ac", "2"};
        QTest::newRow("gain 3") << QVariantMap{{"gain", "3"}} << " -ac a52, -af volume=12 -o "
                                << QStringList{"mp3"};
        QTest::newRow("AC3 mono 192")
            << QVariantMap{{"codecAudio", "1"},
                           {"canaux", "2"},
                           {"debitAudio", "192"},
                           {"pisteToEnc", "2"}}
            << " -aid 129 " << QStringList{"-acodec", "ac3", "-ab", "192k", "-ac", "1"};
        // 3725 seconds is 3600 + 120 + 5, hence 01:02:05.
        QTest::newRow("a length") << QVariantMap{{"whathToEncode", "1"}, {"timeToEnc", "3725"}}
                                  << " -endpos 01:02:05 -o " << QStringList{};
        // timeToEnc is filled in here too, yet the chapters must win: the expected text runs
        // straight from "-chapter 2-3" to "-o", leaving no room for an -endpos between them.
        QTest::newRow("chapters") << QVariantMap{{"whathToEncode", "2"},
                                                 {"timeToEnc", "60"},
                                                 {"chapterToEnc", "2-3"}}
                                  << " -chapter 2-3 -o " << QStringList{};
    }
    void audioCommands()
    {
        QFETCH(QVariantMap, changes);
        QFETCH(QString, stageOne);
        QFETCH(QStringList, stageTwo);
        QVariantMap e = audioRecord("/films/Film");
        // insert() replaces a key that is already there, so a row needs to name only the fields
        // that differ from the default.
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            e.insert(it.key(), it.value());
        const QVariantMap source{{"path", "/dvd/VIDEO_TS"},
                                 {"type", "VIDEO_TS"},
                                 {"angleSelected", "1"},
                                 {"duree", "00:02:00"}};
        QString problem;
        const auto job = AudioonlyProcess::readJob(e, source, &problem);
        // readJob gives something that tests false when the record is refused, and the reason goes
        // into `problem`. The check must come before *job is used below.
        QVERIFY2(job, qPrintable(problem));
        const QString command =
            AudioonlyProcess::stageOneCommand(*job, "/tmp/tevanor-0/tevanortmp1.avi");
        QVERIFY2(command.contains(" dvd://1 -dvd-device \"/dvd/VIDEO_TS\""), qPrintable(command));
        QVERIFY2(command.contains(stageOne), qPrintable(command));
        const QStringList arguments =
            AudioonlyProcess::stageTwoArguments(*job, "/tmp/s.avi", "/films/Film.mp3");
        // The fixed parts are checked by position: the input and the general switches in front,
        // the output file at the very end. The encoding options in between are looked for as one
        // unbroken run in the given order.
        QCOMPARE(arguments.mid(0, 4), (QStringList{"-i", "/tmp/s.avi", "-y", "-vn"}));
        QVERIFY(arguments.join(' ').contains(stageTwo.join(' ')));
        QCOMPARE(arguments.last(), QStringLiteral("/films/Film.mp3"));
    }

    // Each row spoils one field of a good record: extra text after a number, a shell expression, a
    // negative choice, a word where a number is due, or a destination whose leading dash a program
    // would read as an option.
    void audioRecordsAreChecked_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("bitrate") << "debitAudio"
                                 << "128k; touch PWNED";
        QTest::newRow("gain") << "gain"
                              << "$(touch PWNED)";
        QTest::newRow("track") << "pisteToEnc"
                               << "`touch PWNED`";
        QTest::newRow("channels") << "canaux"
                                  << "-1";
        QTest::newRow("codec") << "codecAudio"
                               << "mp3";
        QTest::newRow("destination") << "destination"
                                     << "-films/Film";
    }
    void audioRecordsAreChecked()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QVariantMap e = audioRecord("/films/Film");
        e.insert(key, value);
        QString problem;
        QVERIFY(!AudioonlyProcess::readJob(
            e, {{"path", "/dvd/VIDEO_TS"}, {"type", "VIDEO_TS"}, {"angleSelected", "1"}},
            &problem));
        // The message has to name the changed field. That ties the refusal to this value and not
        // to something else in the record or in the source, which here carries no length.
        QVERIFY2(problem.contains(key), qPrintable(problem));
    }

    void ffmpegTime_data()
    {
        QTest::addColumn<QString>("chunk");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("today's form")
            << "size=     188kB time=00:00:08.06 bitrate= 191.2kbits/s" << qint64(8);
        // 01:02:05.50 is 3600 + 120 + 5 seconds, and the half second is dropped.
        QTest::newRow("hours") << "time=01:02:05.50 bitrate" << qint64(3725);
        QTest::newRow("seconds form") << "time=12.3 bitrate=" << qint64(12);
        QTest::newRow("cut short") << "size= 1kB time=" << qint64(0);
    }
    void ffmpegTime()
    {
        QFETCH(QString, chunk);
        QFETCH(qint64, seconds);
        // A missing result becomes -1, which no row expects. The "cut short" row must therefore
        // yield a real 0, while the stream line below must yield no value at all.
        QCOMPARE(parseFfmpegSeconds(chunk).value_or(-1), seconds);
        QVERIFY(!parseFfmpegSeconds("Stream #0:0: Audio: pcm_s16le").has_value());
    }

    void audioTwoStagesToTheEnd()
    {
        const QString scratch = ScratchFolder::filePath("tevanortmp" + kUid + ".avi");
        // The worker hands its sound from stage one to stage two through this scratch file, whose
        // name holds the uid. The fake has to create it in place of the real mencoder.
        m_fakes->set("CREATE", scratch.toUtf8(), "mencoder");
        m_fakes->set("TEXT", "Pos:  60.0s   1500f (50%) 500fps\r", "mencoder");
        m_fakes->set("TEXT", "size= 100kB time=00:01:00.00 bitrate=128.0kbits/s\r", "ffmpeg");
        m_fakes->set("CREATE_LAST", "1", "ffmpeg");
        touch(path("films/Film.mp3")); // the user's: never replaced
        QVERIFY(makeAudioTask(kUid, path("films/Film")));
        RecordingWorkerController controller;
        AudioonlyProcess worker(&controller);
        worker.startProcess(kUid);
        QVERIFY(waitUntil([&] { return controller.ended(); }));
        // One start is reported per stage. Both fakes print a halfway point, mencoder with its own
        // 50% and ffmpeg with 60 of the 120 seconds, and the two differently written figures must
        // both arrive.
        QCOMPARE(controller.calls.count("started:1"), 2);
        QVERIFY(controller.calls.contains("progress2:50.00"));
        QVERIFY(controller.calls.contains("progress2:50.000000"));
        QVERIFY(controller.calls.contains("icon:" + path("films/Film 2.mp3")));
        QVERIFY2(controller.calls.last() == "finished:1", qPrintable(controller.reason));
        // Film.mp3 was taken, so the result goes to "Film 2.mp3" and the old file keeps its single
        // byte. The work is done under a ".part" name, which must be gone once the task has
        // finished.
        QCOMPARE(QFileInfo(path("films/Film.mp3")).size(), qint64(1));
        QVERIFY(QFileInfo::exists(path("films/Film 2.mp3")));
        QVERIFY(!QFileInfo::exists(path("films/Film 2.part.mp3")));
        QVERIFY(!QFileInfo::exists(scratch));
        QCOMPARE(recorded(path("ffmpeg-args")).mid(0, 2),
                 (QList<QByteArray>{"-i", scratch.toUtf8()}));
    }

    // A DVD's track that tcprobe can cut: cut from the range's first picture (stage 1), then
    // encoded from that very picture on, what comes before it taken off to the sample (the cut
    // starts 1024 samples ahead) and, for the sound of a film, LAME's own delay too and the end
    // where the film's picture ends, a frame earlier when its first picture was made up.
    void audioCutFromTheDisc_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QStringList>("cut");      // tcprobe's arguments after the output
        QTest::addColumn<QStringList>("encoding"); // ffmpeg's, after its input
        QTest::newRow("a sound file")
            << kUid << QStringList{"-b"}
            << QStringList{"-map", "0:a:0",     "-af", "atrim=start_sample=1024,asetpts=N/SR/TB",
                           "-c:a", "libmp3lame"};
        // 2129 is the 1024 samples of the early cut plus 1105 for the encoder's delay. The second
        // atrim counts from the new start, so 18095 samples are kept. With the 1105 added, that is
        // 19200, which 17 MP3 frames of 1152 samples cover (19584) and 16 would not (18432).
        QTest::newRow("the sound of a film")
            << kUid + "3" << QStringList{"-s", "0.400", "-p", "-40.000", "-b"}
            << QStringList{
                   "-map",      "0:a:0",
                   "-af",       "atrim=start_sample=2129,asetpts=N/SR/TB,atrim=end_sample=18095",
                   "-frames:a", "17",
                   "-c:a",      "libmp3lame"};
    }
    void audioCutFromTheDisc()
    {
        QFETCH(QString, uid);
        QFETCH(QStringList, cut);
        QFETCH(QStringList, encoding);
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/tcprobe-cut-sound.txt", "tcprobe");
        m_fakes->set("CREATE_AFTER", "-w", "tcprobe");
        m_fakes->set("ARGS_FILE", path("tcprobe-args").toUtf8(), "tcprobe");
        m_fakes->set("CREATE_LAST", "1", "ffmpeg");
        // The film's picture, made before its sound, and where it starts.
        const QString picture = TaskStore::taskFilePath(kUid + "4", "tmp");
        // No task is created for the picture, so its folder must be made by hand. Both rows get
        // the picture and its shift, yet the plain sound file must ignore them and pass no -s or
        // -p.
        QVERIFY(QDir().mkpath(QFileInfo(picture).path()));
        QVERIFY(QFile::copy(TEVANOR_TEST_DATA "/picture-one-key.avi", picture + ".avi"));
        touch(QFileInfo(picture).path() + "/firstPicture.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
              "<key>shiftMs</key><string>-40.000</string></dict></plist>");
        // The sound of a film is written beside its picture, on the same base path. A sound file
        // on its own goes where the user asked.
        const QString destination = uid == kUid ? path("films/Film") : picture;
        QVERIFY(makeAudioTask(uid, destination));
        RecordingWorkerController controller;
        AudioonlyProcess worker(&controller);
        worker.startProcess(uid);
        QVERIFY(waitUntil([&] { return controller.ended(); }));
        QVERIFY2(controller.calls.last() == "finished:1", qPrintable(controller.reason));
        QCOMPARE(controller.calls.count("started:1"), 2);
        const QString scratch = ScratchFolder::filePath("tevanortmp" + uid + ".ac3");
        // The arguments shared by both rows, to which the row's own `cut` is added. Comparing just
        // the first expected.size() entries leaves out whatever the record holds after them.
        QList<QByteArray> expected{"-i", path("DVD/VIDEO_TS").toUtf8(),
                                   "-T", "1",
                                   "-c", "1",
                                   "-a", "128",
                                   "-w", scratch.toUtf8()};
        for (const QString& argument : cut)
            expected << argument.toUtf8();
        QCOMPARE(recorded(path("tcprobe-args")).mid(0, expected.size()), expected);
        const QList<QByteArray> ffmpeg = recorded(path("ffmpeg-args"));
        QCOMPARE(ffmpeg.mid(0, 6),
                 (QList<QByteArray>{"-nostdin", "-f", "ac3", "-i", scratch.toUtf8(), "-y"}));
        QList<QByteArray> options;
        for (const QString& argument : encoding)
            options << argument.toUtf8();
        QCOMPARE(ffmpeg.mid(6, options.size()), options);
        QVERIFY(!QFileInfo::exists(scratch));
    }

    void audioFailuresAreReported_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("stage 1") << "mencoder";
        QTest::newRow("stage 2") << "ffmpeg";
    }
    // The fakes are set to create their files even when one fails, so the check on the scratch
    // file means something: a failed stage must clear it away. The failing program's own words
    // have to reach the reason given with the cancel.
    void audioFailuresAreReported()
    {
        QFETCH(QString, failing);
        const QString scratch = ScratchFolder::filePath("tevanortmp" + kUid + ".avi");
        m_fakes->set("CREATE", scratch.toUtf8(), "mencoder");
        m_fakes->set("CREATE_LAST", "1", "ffmpeg");
        m_fakes->set("TEXT", "Error: cannot do it\n", failing);
        m_fakes->set("EXIT", "1", failing);
        QVERIFY(makeAudioTask(kUid, path("films/Film")));
        RecordingWorkerController controller;
        AudioonlyProcess worker(&controller);
        worker.startProcess(kUid);
        QVERIFY(waitUntil([&] { return controller.ended(); }));
        QCOMPARE(controller.calls.last(), QStringLiteral("cancel"));
        QVERIFY(controller.reason.contains("Error: cannot do it"));
        QVERIFY(!QFileInfo::exists(scratch));
        // ffmpeg's record exists only if it was started, so a failure in stage one must keep stage
        // two from running.
        QCOMPARE(QFileInfo::exists(path("ffmpeg-args")), failing == "ffmpeg");
    }

    // A stop in stage 1 ends the task with nothing left of it: not the player's sound, nor the
    // cut tcprobe was writing under its own name.
    void audioStopInStageOne_data()
    {
        QTest::addColumn<QString>("stage"); // the program of stage 1
        QTest::newRow("the player's sound") << "mencoder";
        QTest::newRow("a cut from the disc") << "tcprobe";
    }
    void audioStopInStageOne()
    {
        QFETCH(QString, stage);
        const bool cut = stage == "tcprobe";
        const QString scratch =
            ScratchFolder::filePath("tevanortmp" + kUid + (cut ? ".ac3" : ".avi"));
        m_fakes->set("TEXT", "Pos:   1.0s 25f ( 1%)\r", "mencoder");
        // With tcprobe's answer in place the worker is expected to cut from the disc into an .ac3
        // file. Otherwise it falls to mencoder and an .avi, so the name of the scratch file
        // depends on the row.
        if (cut) {
            m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/tcprobe-cut-sound.txt", "tcprobe");
            m_fakes->set("WHEN_ARG", "-w", "tcprobe"); // not the check before
        }
        m_fakes->set("ARGS_FILE", path(stage + "-args").toUtf8(), stage);
        m_fakes->set("TICKS", "1000", stage);
        QVERIFY(makeAudioTask(kUid, path("films/Film")));
        RecordingWorkerController controller;
        AudioonlyProcess worker(&controller);
        worker.startProcess(kUid);
        // The stop must hit a program that is already at work. The output switch in the record, -w
        // for tcprobe or -o for mencoder, shows that stage one itself has begun.
        QVERIFY(
            waitUntil([&] { return recorded(path(stage + "-args")).contains(cut ? "-w" : "-o"); }));
        // The test puts both files there itself, so their absence afterwards proves that
        // userStop() removed them.
        touch(scratch);
        touch(scratch + ".part");
        worker.userStop();
        // Checked with no wait in between: the end must be reported before userStop() returns, and
        // as finished, not as cancel.
        QVERIFY2(controller.calls.last() == "finished:1", qPrintable(controller.reason));
        QVERIFY(!QFileInfo::exists(scratch));
        QVERIFY(!QFileInfo::exists(scratch + ".part"));
        // Time for a wrongly started stage two to show itself by writing its record.
        QTest::qWait(200);
        QVERIFY(!QFileInfo::exists(path("ffmpeg-args")));
    }

    // DIR stands for the films folder. The rows are built before init() has made the home, so the
    // real path is put in by the test. needAddName is what adds " (mux)" to the name of the film,
    // and a name already taken gets a number after it.
    void muxNames_data()
    {
        QTest::addColumn<QVariantMap>("muxage");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tools window") << QVariantMap{{"destination", "DIR"},
                                                     {"avipath", "DIR/Film.avi"},
                                                     {"needAddName", "1"}}
                                      << QStringList{} << "DIR/Film (mux).avi";
        QTest::newRow("tools window, taken")
            << QVariantMap{{"destination", "DIR"},
                           {"avipath", "DIR/Film.avi"},
                           {"needAddName", "1"}}
            << QStringList{"Film (mux).avi"} << "DIR/Film (mux) 2.avi";
        QTest::newRow("chain") << QVariantMap{{"destination", "DIR/Final"}} << QStringList{}
                               << "DIR/Final.avi";
    }
    void muxNames()
    {
        QFETCH(QVariantMap, muxage);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        for (auto it = muxage.begin(); it != muxage.end(); ++it)
            it.value() = it.value().toString().replace("DIR", path("films"));
        for (const QString& name : existing)
            touch(path("films/" + name));
        QVERIFY(makeTask(kUid, "addtracktask", {}));
        StepOutput output(kUid, "film");
        // claim() returns the name without its extension, so ".avi" is added before comparing.
        QCOMPARE(output.claim(MuxProcess::outputBase(muxage), {".avi"}) + ".avi",
                 expected.replace("DIR", path("films")));
    }

    // `member` is the digit after the base uid, and an empty one means a mux outside the chain.
    // With a {uid}6 still to come, {uid}4 leaves the recap to it, though the path for the cut is
    // written by either one.
    void muxEndOfChain_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<bool>("sixExists");
        QTest::addColumn<bool>("recapPosted");
        QTest::addColumn<bool>("cutRecordWritten");
        QTest::newRow("{uid}4 before a {uid}6") << "4" << true << false << true;
        QTest::newRow("{uid}4 alone") << "4" << false << true << true;
        QTest::newRow("{uid}6") << "6" << true << true << true;
        QTest::newRow("tools window, 14 characters") << "" << false << false << false;
    }
    void muxEndOfChain()
    {
        QFETCH(QString, member);
        QFETCH(bool, sixExists);
        QFETCH(bool, recapPosted);
        QFETCH(bool, cutRecordWritten);
        const bool tools = member.isEmpty();
        const QString uid = tools ? QStringLiteral("20071224184000") : kUid + member;
        m_fakes->set("CREATE_AFTER", "-o", "avimerge");
        QVERIFY(makeTask(kUid, "encodetask", {}));
        // When the mux under test is {uid}6 itself, its task is created further down with its real
        // records, so it is not made here.
        if (sixExists && member != "6")
            QVERIFY(makeTask(kUid + "6", "addtracktask", {}));
        // "old" is a marker: it must survive a mux from the tools window and be replaced by the
        // finished film's path after a chain's mux.
        QVERIFY(makeTask(kUid + "7", "cuttask", {{"path.plist", {{"destinationFinale", "old"}}}}));
        QVERIFY(TaskStore::writeAfterTask(kUid, "20071224190000", "1"));
        touch(path("films/tmp.avi"));
        touch(path("films/tmp.ac3"));
        QVERIFY(makeTask(uid, "addtracktask",
                         {{"muxage.plist",
                           {{"avipath", path("films/tmp.avi")},
                            {"audiopath", path("films/tmp.ac3")},
                            {"destination", path("films/Final")},
                            {"createRecapFile", "1"}}}}));
        RecordingWorkerController controller;
        MuxProcess worker(&controller);
        worker.startProcess(uid);
        QVERIFY(waitUntil([&] { return controller.ended(); }));
        QCOMPARE(controller.calls.first(), QStringLiteral("started:2"));
        QVERIFY2(controller.calls.last() == "finished:1", qPrintable(controller.reason));
        QVERIFY(controller.calls.contains("icon:" + path("films/Final.avi")));
        QCOMPARE(recorded(path("avimerge-args")).mid(0, 6),
                 (QList<QByteArray>{"-i", path("films/tmp.avi").toUtf8(), "-o",
                                    path("films/Final.part.avi").toUtf8(), "-p",
                                    path("films/tmp.ac3").toUtf8()}));
        QVERIFY(QFileInfo::exists(path("films/Final.avi")));
        QStringList names;
        for (const Notification& n : m_posts)
            names << n.name;
        QCOMPARE(names.contains(NotificationNames::needCreateRecapNow), recapPosted);
        // The follow-up is stored under the base uid, so a chain's mux must find it from its
        // longer uid and post exactly once. The tools mux has another uid and posts nothing, even
        // with createRecapFile set to 1.
        QCOMPARE(names.count(NotificationNames::needJoin2chunks),
                 tools ? 0 : 1); // from the chain's base folder
        QCOMPARE(TaskStore::readCutPath(kUid + "7"),
                 cutRecordWritten ? path("films/Final.avi") : QStringLiteral("old"));
    }

    // A recap is asked for and a follow-up is stored, so a success would post notifications. The
    // reason holds avimerge's own words, which shows that the run got as far as the program before
    // it failed.
    void muxFailureHandsNothingOn()
    {
        m_fakes->set("TEXT", "avimerge: tmp.avi is not an AVI file\n", "avimerge");
        m_fakes->set("EXIT", "1", "avimerge");
        QVERIFY(makeTask(kUid, "encodetask", {}));
        QVERIFY(TaskStore::writeAfterTask(kUid, "20071224190000", "1"));
        QVERIFY(makeTask(kUid + "4", "addtracktask",
                         {{"muxage.plist",
                           {{"avipath", path("films/x.avi")},
                            {"audiopath", path("films/y.ac3")},
                            {"destination", path("films/Final")},
                            {"createRecapFile", "1"}}}}));
        RecordingWorkerController controller;
        MuxProcess worker(&controller);
        worker.startProcess(kUid + "4");
        QVERIFY(waitUntil([&] { return controller.ended(); }));
        QCOMPARE(controller.calls.last(), QStringLiteral("cancel"));
        QVERIFY(controller.reason.contains("is not an AVI file"));
        QVERIFY(m_posts.isEmpty());
    }

    void muxWithoutItsFolderCancels()
    {
        QVERIFY(makeTask(kUid + "4", "addtracktask",
                         {{"muxage.plist", {{"destination", "/nowhere/Final"}}}}));
        RecordingWorkerController controller;
        MuxProcess worker(&controller);
        worker.startProcess(kUid + "4");
        // There is no wait here: the missing folder is found inside startProcess(). The whole list
        // is compared, so not even a start may have been reported.
        QCOMPARE(controller.calls, QStringList{"cancel"});
        QVERIFY(controller.reason.contains("/nowhere/Final"));
    }

    // -t is the cut and -u is where the second part begins. When the cut need not be exact, the
    // second part starts 10 seconds earlier, so 00:45:00 gives 00:44:50, and a cut at 4 seconds
    // stops at 0. An empty `precisement`, as in a chain, counts as exact because only "0" turns
    // that off.
    void cutCommands_data()
    {
        QTest::addColumn<QString>("marquage");
        QTest::addColumn<QString>("precisement");
        QTest::addColumn<QString>("times");
        QTest::newRow("chain cut of 1 h 40 min 01 s") << "00:50:00"
                                                      << ""
                                                      << " -t 00:50:00 -u 00:50:00 ";
        QTest::newRow("tools, not exact") << "00:45:00"
                                          << "0"
                                          << " -t 00:45:00 -u 00:44:50 ";
        QTest::newRow("tools, exact") << "00:45:00"
                                      << "1"
                                      << " -t 00:45:00 -u 00:45:00 ";
        QTest::newRow("under 10 s, bound at 0") << "00:00:04"
                                                << "0"
                                                << " -t 00:00:04 -u 00:00:00 ";
    }
    void cutCommands()
    {
        QFETCH(QString, marquage);
        QFETCH(QString, precisement);
        QFETCH(QString, times);
        const qint64 cut = TextHelpers::timeTextToSeconds(marquage);
        const QString command = SplitProcess::command(
            "/films/Film \"x\".avi", cut, SplitProcess::secondStart(cut, precisement != "0"),
            "/out/1.avi", "/out/2.avi");
        // The input stands in single quotes, so the double quotes in its name pass unchanged.
        QVERIFY2(command.contains(" -i '/films/Film \"x\".avi'" + times +
                                  "-a \"/out/1.avi\" -b \"/out/2.avi\""),
                 qPrintable(command));
    }

    void cutFollowsTheChainAndNamesTwoNewFiles()
    {
        touch(path("films/Film.avi"), QByteArray(2000, 'v'));
        touch(path("films/Film (part 1).avi"));
        // The three characters after the bracket are passed on as they stand, which explains the
        // two forms expected below: " 3%" with its sign and "100" without. The line between them
        // carries no figure.
        m_fakes->set("TEXT", "Pos: ( 3%)\nPos: (\nPos: (100%)\n", "avisplit");
        m_fakes->set("SPLIT", "Pos");
        m_fakes->set("DELAY_MS", "50");
        m_fakes->set("CREATE_AFTER", "-a", "avisplit");
        // CREATE_AFTER makes the file named after -a, the first part. The second has to be created
        // by name, under the ".part" name it bears until the cut is done.
        m_fakes->set("CREATE", path("films/Film (part 2).part.avi").toUtf8(), "avisplit");
        // With "voir path.plist" as the file to split, the worker takes the film from path.plist,
        // the record that the chain's mux fills in. The two parts are named separately: part 1 is
        // taken and gets a 2, while part 2 keeps its plain name.
        QVERIFY(makeTask(kUid + "7", "cuttask",
                         {{"cutProcess.plist",
                           {{"fileToSplit", "voir path.plist"},
                            {"destination", path("films")},
                            {"marquage", "00:00:04"}}},
                          {"path.plist", {{"destinationFinale", path("films/Film.avi")}}}}));
        RecordingWorkerController controller;
        SplitProcess worker(&controller);
        worker.startProcess(kUid + "7");
        QVERIFY(waitUntil([&] { return controller.ended(); }));
        QVERIFY2(controller.calls.last() == "finished:1", qPrintable(controller.reason));
        QCOMPARE(worker.file1(), path("films/Film (part 1) 2.avi")); // never over an existing file
        QCOMPARE(worker.file2(), path("films/Film (part 2).avi"));
        QVERIFY(QFileInfo::exists(worker.file1()) && QFileInfo::exists(worker.file2()));
        QCOMPARE(QFileInfo(path("films/Film (part 1).avi")).size(), qint64(1));
        QVERIFY(controller.calls.contains("progress: 3%"));
        QVERIFY(controller.calls.contains("progress:100"));
    }

    void cutInputChecks()
    {
        QVERIFY(makeTask(kUid + "7", "cuttask",
                         {{"cutProcess.plist",
                           {{"fileToSplit", "voir path.plist"}, {"destination", "/nowhere"}}},
                          {"path.plist", {{"destinationFinale", "/films/Never.avi"}}}}));
        RecordingWorkerController controller;
        SplitProcess worker(&controller);
        worker.startProcess(kUid + "7");
        // Both faults, the missing film and the missing folder, must appear in one reason, and
        // before a start is reported.
        QCOMPARE(controller.calls, QStringList{"cancel"});
        QVERIFY(controller.reason.contains("The encoded file /films/Never.avi"));
        QVERIFY(controller.reason.contains("/nowhere"));
    }

    void splitBySizeGivesAnIconPerPiece()
    {
        touch(path("films/Film.avi"), QByteArray(2000, 'v'));
        m_fakes->set("TEXT", "one\ntwo\nthree\n", "avisplit");
        m_fakes->set("CHUNK", "4", "avisplit");
        m_fakes->set("DELAY_MS", "80", "avisplit");
        m_fakes->set("CREATE_PIECES", "2", "avisplit");
        // A piece of an earlier cut whose first piece was moved away: this cut must not write over
        // it, so the base takes a number.
        touch(path("films/Film-0001.avi"), "earlier");
        // `marquage` is a plain number here, not a time as in the other cut tasks, because this
        // worker cuts by size.
        QVERIFY(makeTask(kUid, "cuttask2",
                         {{"cutProcess.plist",
                           {{"fileToSplit", path("films/Film.avi")},
                            {"destination", path("films")},
                            {"marquage", "700"}}}}));
        RecordingWorkerController controller;
        SplitProcess2 worker(&controller);
        worker.startProcess(kUid);
        QVERIFY(waitUntil([&] { return controller.ended(); }));
        QCOMPARE(worker.basefile(), path("films/Film 2"));
        // The exact list also checks the order, the numbering from 0000 and that no piece gets a
        // second icon.
        QCOMPARE(controller.calls.filter("icon:"),
                 (QStringList{"icon:" + path("films/Film 2-0000.avi"),
                              "icon:" + path("films/Film 2-0001.avi")}));
        QFile earlier(path("films/Film-0001.avi"));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier"));
    }
};

// Starts an application without a GUI, whose event loop the workers' processes and waitUntil need.
// The moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestChainWorkers)
#include "tst_ChainWorkers.moc"
