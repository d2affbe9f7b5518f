#include "EncodeTaskFixture.h"
#include "FakePrograms.h"
#include "RecordingControllers.h"
#include "TestHome.h"
#include "WaitUntil.h"
#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/PropertyList.h"
#include "foundation/StepOutput.h"
#include "foundation/TaskStore.h"
#include "workers/EncodingProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <memory>

namespace {

const QString kUid = "20071224183005";

// The record separates its entries with zero bytes, which no argument can contain, so paths with
// spaces stay whole. A record that does not exist yet gives an empty list, which lets a caller
// poll until the program has run.
QList<QByteArray> recordedArguments(const QString& file)
{
    QFile record(file);
    if (!record.open(QIODevice::ReadOnly))
        return {};
    return record.readAll().split('\0');
}

} // namespace

class TestEncodingProcess : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init() can replace both for each test and cleanup() can choose the
    // order in which they go: the fakes first, then the home.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakePrograms> m_fakes;
    // Stands for this class at the notification center: init() registers it for two names, and
    // cleanup() takes it off again with one call.
    QObject m_listener;
    // Kept in the order of posting, which endOfJobAnnouncements compares.
    QList<Notification> m_posts;

    QString videoTs() const { return m_home->filePath("DVD/VIDEO_TS"); }
    QString films() const { return m_home->filePath("films"); }

    // tcprobe cuts the sound (it says so, as the real one does), ffmpeg makes the film.
    void setSoundApart()
    {
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/tcprobe-cut-sound.txt", "tcprobe");
        m_fakes->set("CREATE_AFTER", "-w", "tcprobe");
        m_fakes->set("ARGS_FILE", m_home->filePath("tcprobe-args").toUtf8(), "tcprobe");
        m_fakes->set("CREATE_LAST", "1", "ffmpeg");
        m_fakes->set("COPY", TEVANOR_TEST_DATA "/picture-one-key.avi", "ffmpeg");
        m_fakes->set("ARGS_FILE", m_home->filePath("ffmpeg-args").toUtf8(), "ffmpeg");
    }

    // The encoder says what the real one said making a picture alone, and writes `picture`.
    void encoderWrites(const QString& says, const QString& picture)
    {
        m_fakes->set("OUTPUT", says.toUtf8(), "mencoder");
        m_fakes->set("COPY", picture.toUtf8(), "mencoder");
    }

    void runPass(RecordingWorkerController& controller, EncodingProcess& worker, const QString& uid,
                 const QString& pass)
    {
        worker.startProcess(uid, pass);
        QVERIFY(waitUntil([&] { return controller.ended(); }, 10000));
    }

    // A job of two passes whose encoder makes the picture alone, and its first pass.
    void runTheFirstOfTwoPasses(RecordingWorkerController& first)
    {
        encoderWrites(TEVANOR_TEST_DATA "/mencoder-picture-title.txt",
                      TEVANOR_TEST_DATA "/picture-one-key.avi");
        const QVariantMap encodage = EncodeTaskFixture::encodage(films() + "/Film");
        QVERIFY(EncodeTaskFixture::create(kUid, "encodetask2", encodage,
                                          EncodeTaskFixture::infoSource(videoTs())));
        QVERIFY(EncodeTaskFixture::create(kUid + "2", "encodetask3", encodage,
                                          EncodeTaskFixture::infoSource(videoTs())));
        EncodingProcess firstPass(&first);
        runPass(first, firstPass, kUid, "first");
    }

private slots:
    void init()
    {
        Localizer::instance().setLanguage("en");
        m_home = std::make_unique<TestHome>();
        m_fakes = std::make_unique<FakePrograms>();
        QVERIFY(QDir().mkpath(videoTs()));
        QVERIFY(QDir().mkpath(films()));
        QVERIFY(TaskStore::createFolders());
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/mencoder-encode-dvd.txt", "mencoder");
        m_fakes->set("CHUNK", "4096", "mencoder");
        m_fakes->set("DELAY_MS", "5", "mencoder");
        m_fakes->set("CREATE_AFTER", "-o", "mencoder");
        // As large as the recorded encoder says it wrote: a shorter film is one cut short.
        m_fakes->set("CREATE_SIZE", "1000000", "mencoder");
        m_fakes->set("ARGS_FILE", m_home->filePath("mencoder-args").toUtf8(), "mencoder");
        m_fakes->set("ARGS_FILE", m_home->filePath("avifix-args").toUtf8(), "avifix");
        m_posts.clear();
        for (const QString& name :
             {NotificationNames::needCreateRecapNow, NotificationNames::needJoin2chunks})
            NotificationCenter::instance().observe(&m_listener, name,
                                                   [this](const Notification& n) { m_posts << n; });
    }
    void cleanup()
    {
        NotificationCenter::instance().remove(&m_listener);
        m_fakes.reset();
        m_home.reset();
    }

    void missingSourceAndFolderCancel()
    {
        QVERIFY(EncodeTaskFixture::create(kUid, "encodetask",
                                          EncodeTaskFixture::encodage("/nowhere/out/Film"),
                                          EncodeTaskFixture::infoSource("/nowhere/VIDEO_TS")));
        RecordingWorkerController controller;
        EncodingProcess worker(&controller);
        worker.startProcess(kUid, "only");
        // Compared without any waiting and as the whole list: the refusal comes from within
        // startProcess, and not even a "started" call precedes it.
        QCOMPARE(controller.calls, QStringList{"cancel"});
        QVERIFY(controller.reason.contains("/nowhere/VIDEO_TS"));
        QVERIFY(controller.reason.contains("/nowhere/out"));
        // One reason names both missing paths, the source before the folder.
        QVERIFY(controller.reason.indexOf("/nowhere/VIDEO_TS") <
                controller.reason.indexOf("/nowhere/out"));
        // The fake encoder records its arguments when it runs, so the absence of the record shows
        // that it was not launched.
        QVERIFY(!QFileInfo::exists(m_home->filePath("mencoder-args")));
    }

    void onePassRunsToItsEnd()
    {
        QVariantMap encodage = EncodeTaskFixture::encodage(films() + "/Film");
        encodage["fourcc"] = "DIVX";
        QVERIFY(EncodeTaskFixture::create(kUid, "encodetask", encodage,
                                          EncodeTaskFixture::infoSource(videoTs())));
        QVERIFY(EncodeTaskFixture::create(kUid + "7", "cuttask", {}, {}));
        QFile taken(films() + "/Film.avi");
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("an earlier film");
        taken.close();

        RecordingWorkerController controller;
        EncodingProcess worker(&controller);
        runPass(controller, worker, kUid, "only");
        const QString output = films() + "/Film 2.avi";
        QCOMPARE(controller.calls.first(), QStringLiteral("started:1"));
        QVERIFY(controller.calls[1].startsWith("command:\""));
        // Written under its partial name, renamed when complete.
        QVERIFY(controller.calls[1].endsWith("-o \"" + films() + "/Film 2.part.avi\""));
        QVERIFY(QFileInfo::exists(output));
        QVERIFY(!QFileInfo::exists(films() + "/Film 2.part.avi"));
        QCOMPARE(controller.calls.last(), QStringLiteral("finished:1"));
        const QStringList progress = controller.calls.filter(QRegularExpression("^progress:"));
        QVERIFY(!progress.isEmpty());
        QVERIFY(progress.last().mid(9).toDouble() >= 90);
        QCOMPARE(controller.calls.count("icon:" + output), 1);
        QVERIFY(!controller.calls
                     .filter(QRegularExpression("^status:[0-9.]+ % encoded \\([0-9] s of 8 s\\)$"))
                     .isEmpty());
        QCOMPARE(TaskStore::readPreview(kUid), output);
        QCOMPARE(TaskStore::readCutPath(kUid + "7"), output);
        QCOMPARE(worker.pathFile(), output);
        // The code change runs after the end, without being waited for.
        QVERIFY(waitUntil([&] {
            return recordedArguments(m_home->filePath("avifix-args")).mid(0, 4) ==
                   (QList<QByteArray>{"-i", output.toUtf8(), "-F", "DIVX"});
        }));
        QVERIFY(m_posts.isEmpty());
    }

    void failedPassIsCancelledWithTheEncodersWords()
    {
        QVariantMap encodage = EncodeTaskFixture::encodage(films() + "/Film");
        // The code change, the recap and the after-task are all set up here, so that their absence
        // below is due to the failure and not to a job that never wanted them.
        encodage["fourcc"] = "DIVX";
        encodage["createRecapFile"] = "1";
        QVERIFY(EncodeTaskFixture::create(kUid, "encodetask", encodage,
                                          EncodeTaskFixture::infoSource(videoTs())));
        TaskStore::writeAfterTask(kUid, "20071224190000", "1");
        m_fakes->set("OUTPUT", QByteArray(), "mencoder");
        m_fakes->set("TEXT", "MEncoder 1.5\n-vop has been removed, use -vf instead.\n", "mencoder");
        // No argument matches this, so the fake encoder leaves no film behind.
        m_fakes->set("CREATE_AFTER", "-nothing", "mencoder");
        RecordingWorkerController controller;
        EncodingProcess worker(&controller);
        runPass(controller, worker, kUid, "only");
        QCOMPARE(controller.calls.last(), QStringLiteral("cancel"));
        QVERIFY(controller.reason.contains("-vop has been removed, use -vf instead."));
        // Gives a late notification or a late start of avifix time to show up before their absence
        // is checked.
        QTest::qWait(200);
        QVERIFY(m_posts.isEmpty());
        QVERIFY(!QFileInfo::exists(m_home->filePath("avifix-args")));
        QVERIFY(!QFileInfo::exists(TaskStore::recapFolder(kUid)));
    }

    void firstPassHandsOverToTheSecond()
    {
        QVariantMap encodage = EncodeTaskFixture::encodage(films() + "/Film");
        encodage["createRecapFile"] = "1";
        encodage["fourcc"] = "DIVX";
        QVERIFY(EncodeTaskFixture::create(kUid, "encodetask2", encodage,
                                          EncodeTaskFixture::infoSource(videoTs())));
        QVERIFY(EncodeTaskFixture::create(kUid + "2", "encodetask3", encodage,
                                          EncodeTaskFixture::infoSource(videoTs())));
        TaskStore::writeAfterTask(kUid, "20071224190000", "1");
        RecordingWorkerController first;
        EncodingProcess pass1(&first);
        runPass(first, pass1, kUid, "first");
        QCOMPARE(first.calls.last(), QStringLiteral("finished:1"));
        const QList<QByteArray> args = recordedArguments(m_home->filePath("mencoder-args"));
        QVERIFY(args.contains("PWD=" + TaskStore::taskFolder(kUid + "2").toUtf8()));
        QVERIFY(args.contains(TaskStore::taskFilePath(kUid + "2", "xvid-twopass.stats").toUtf8()));
        QCOMPARE(TaskStore::readDestPrec(kUid + "2"), films() + "/Film.avi");
        // The first pass starts the recap, and ends nothing.
        QCOMPARE(TaskStore::readDateDeb(kUid).size(), 21);
        QVERIFY(QFileInfo::exists(TaskStore::recapFolder(kUid) + "/encodage.plist"));
        QTest::qWait(200);
        QVERIFY(m_posts.isEmpty());
        QVERIFY(!QFileInfo::exists(m_home->filePath("avifix-args")));

        // The second pass writes the same file, even though it now exists.
        RecordingWorkerController second;
        EncodingProcess pass2(&second);
        runPass(second, pass2, kUid + "2", "second");
        QCOMPARE(second.calls.last(), QStringLiteral("finished:1"));
        QVERIFY(second.calls[1].endsWith("-o \"" + films() + "/Film.part.avi\""));
        QVERIFY(QFileInfo::exists(films() + "/Film.avi"));
        QCOMPARE(m_posts.size(), 1);
        QCOMPARE(m_posts[0].name, NotificationNames::needCreateRecapNow);
        QCOMPARE(m_posts[0].payload.value("uid").toString(), kUid);
        QCOMPARE(m_posts[0].payload.value("path").toString(), films() + "/Film.avi");
        QVERIFY(m_posts[0].payload.value("dateFin").toString().contains(" à "));
        // After the run that declares the film's shape, the one that writes its code.
        QVERIFY(waitUntil(
            [&] { return recordedArguments(m_home->filePath("avifix-args")).contains("-F"); }));
    }

    void secondPassWithoutItsRecordIsCancelled()
    {
        // No first pass has run, so neither a destination nor statistics are stored for this task.
        // The worker must refuse at once, with a reason, instead of choosing a name of its own.
        QVERIFY(EncodeTaskFixture::create(kUid + "2", "encodetask3",
                                          EncodeTaskFixture::encodage(films() + "/Film"),
                                          EncodeTaskFixture::infoSource(videoTs())));
        RecordingWorkerController controller;
        EncodingProcess worker(&controller);
        worker.startProcess(kUid + "2", "second");
        QCOMPARE(controller.calls, QStringList{"cancel"});
        QVERIFY(!controller.reason.isEmpty());
    }

    void endOfJobAnnouncements_data()
    {
        QTest::addColumn<bool>("audioFollows");
        QTest::addColumn<bool>("joined");
        QTest::addColumn<bool>("cutFollows");
        QTest::addColumn<QStringList>("posted");
        QTest::newRow("recap, nothing follows")
            << false << false << false << QStringList{NotificationNames::needCreateRecapNow};
        QTest::newRow("an audio member follows") << true << false << false << QStringList{};
        QTest::newRow("half of a join") << false << true << false
                                        << QStringList{NotificationNames::needCreateRecapNow,
                                                       NotificationNames::needJoin2chunks};
        QTest::newRow("a cut follows")
            << false << false << true << QStringList{NotificationNames::needCreateRecapNow};
    }
    void endOfJobAnnouncements()
    {
        QFETCH(bool, audioFollows);
        QFETCH(bool, joined);
        QFETCH(bool, cutFollows);
        QFETCH(QStringList, posted);
        QVariantMap encodage = EncodeTaskFixture::encodage(films() + "/Film");
        encodage["createRecapFile"] = "1";
        // A join or a cut reads the film: its code is written before either may start.
        encodage["fourcc"] = "DIVX";
        QVERIFY(EncodeTaskFixture::create(kUid, "encodetask", encodage,
                                          EncodeTaskFixture::infoSource(videoTs())));
        if (audioFollows)
            QVERIFY(EncodeTaskFixture::create(kUid + "3", "audioonlytask", {}, {}));
        if (joined)
            QVERIFY(TaskStore::writeAfterTask(kUid, "20071224190000", "2"));
        if (cutFollows)
            QVERIFY(EncodeTaskFixture::create(kUid + "7", "cuttask", {}, {}));
        // The code takes avifix a moment to write.
        const QString written = m_home->filePath("avifix-done");
        m_fakes->set("TICKS", "3", "avifix");
        m_fakes->set("TICK_MS", "30", "avifix");
        m_fakes->set("CREATE", written.toUtf8(), "avifix");
        m_fakes->set("WHEN_ARG", "-F", "avifix"); // not its run that declares the film's shape
        bool codeWrittenFirst = false;
        QObject observer;
        NotificationCenter::instance().observe(
            &observer, NotificationNames::needJoin2chunks,
            [&](const Notification&) { codeWrittenFirst = QFileInfo::exists(written); });
        RecordingWorkerController controller;
        EncodingProcess worker(&controller);
        runPass(controller, worker, kUid, "only");
        NotificationCenter::instance().remove(&observer);
        QCOMPARE(codeWrittenFirst, joined);
        if (cutFollows)
            QVERIFY(QFileInfo::exists(written));
        QVERIFY(waitUntil([&] { return QFileInfo::exists(written); })); // not left running
        QStringList names;
        for (const Notification& n : m_posts)
            names << n.name;
        QCOMPARE(names, posted);
        if (joined) {
            const QVariantMap join = m_posts.last().payload;
            QCOMPARE(join.value("uid").toString(), kUid);
            QCOMPARE(join.value("myUid").toString(), QStringLiteral("20071224190000"));
            QCOMPARE(join.value("number").toString(), QStringLiteral("2"));
            QCOMPARE(join.value("path").toString(), films() + "/Film.avi");
        }
    }

    void userStopEndsThePassAsFinished()
    {
        m_fakes->set("OUTPUT", QByteArray(), "mencoder");
        m_fakes->set("TEXT", "Pos:   1.0s     25f ( 1%) 25.00fps Trem:   1min   1mb\r", "mencoder");
        m_fakes->set("TICKS", "1000", "mencoder");
        m_fakes->set("CREATE", (films() + "/Film.avi").toUtf8(), "mencoder");
        m_fakes->set("CREATE_AFTER", "-nothing", "mencoder");
        QVERIFY(EncodeTaskFixture::create(kUid, "encodetask",
                                          EncodeTaskFixture::encodage(films() + "/Film"),
                                          EncodeTaskFixture::infoSource(videoTs())));
        RecordingWorkerController controller;
        EncodingProcess worker(&controller);
        worker.startProcess(kUid, "only");
        QVERIFY(waitUntil([&] { return controller.calls.contains("progress:12.50"); }));
        worker.changeBoolAff();
        worker.stopProcess();
        QCOMPARE(controller.calls.last(), QStringLiteral("finished:1"));
        QVERIFY(!controller.calls.contains("cancel"));
    }

    // A DVD's sound made apart: the encoder makes the picture alone, tcprobe cuts the track
    // from its first picture, and ffmpeg lays it beside the picture, taking off what comes
    // before that picture (the cut starts 21.333 ms, 1024 samples, ahead) and the 1105 samples
    // LAME and its decoder add. A picture that the player made up first (it says so) goes when
    // the real first one starts a group of pictures; otherwise the sound starts a frame earlier.
    void soundApartInThreeSteps_data()
    {
        QTest::addColumn<QString>("encoderSays");
        QTest::addColumn<QString>("picture"); // what the encoder wrote: 10 frames of 40 ms
        QTest::addColumn<QStringList>("cut"); // tcprobe's arguments after the track
        QTest::addColumn<QString>("seek");    // ffmpeg's first arguments before its inputs
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("codec"); // of the picture
        const QString data = TEVANOR_TEST_DATA;
        QTest::newRow("from the title's start")
            << data + "/mencoder-picture-title.txt" << data + "/picture-one-key.avi"
            << QStringList{"-s", "0.400", "-b"} << QString()
            << "atrim=start_sample=2129,asetpts=N/SR/TB,atrim=end_sample=18095,dynaudnorm"
            << "2";
        QTest::newRow("a made-up first picture that goes")
            << data + "/mencoder-picture-chapter.txt" << data + "/picture-every-key.avi"
            << QStringList{"-s", "0.360", "-b"} << "-ss 0.060000"
            << "atrim=start_sample=2129,asetpts=N/SR/TB,atrim=end_sample=16175,dynaudnorm"
            << "2";
        QTest::newRow("a made-up first picture that stays")
            << data + "/mencoder-picture-chapter.txt" << data + "/picture-one-key.avi"
            << QStringList{"-s", "0.400", "-p", "-40.000", "-b"} << QString()
            << "atrim=start_sample=2129,asetpts=N/SR/TB,atrim=end_sample=18095,dynaudnorm"
            << "2";
        // Its second packet a key, but B-frames (DivX 4) or H.264 may refer across it.
        for (const QString& codec : {QStringLiteral("1"), QStringLiteral("3")})
            QTest::newRow(qPrintable("a made-up first picture that stays, codec " + codec))
                << data + "/mencoder-picture-chapter.txt" << data + "/picture-every-key.avi"
                << QStringList{"-s", "0.400", "-p", "-40.000", "-b"} << QString()
                << "atrim=start_sample=2129,asetpts=N/SR/TB,atrim=end_sample=18095,dynaudnorm"
                << codec;
    }
    void soundApartInThreeSteps()
    {
        QFETCH(QString, encoderSays);
        QFETCH(QString, picture);
        QFETCH(QStringList, cut);
        QFETCH(QString, seek);
        QFETCH(QString, filter);
        QFETCH(QString, codec);
        setSoundApart();
        encoderWrites(encoderSays, picture);
        QVariantMap encodage = EncodeTaskFixture::encodage(films() + "/Film");
        encodage["codecVideo"] = codec;
        QVERIFY(EncodeTaskFixture::create(kUid, "encodetask", encodage,
                                          EncodeTaskFixture::infoSource(videoTs())));
        RecordingWorkerController controller;
        EncodingProcess worker(&controller);
        runPass(controller, worker, kUid, "only");
        QVERIFY2(controller.calls.last() == "finished:1", qPrintable(controller.reason));
        const QString mencoder = controller.calls[1];
        QVERIFY(mencoder.contains(" -nosound "));
        QVERIFY(mencoder.contains(" -noskip -mc 0 "));
        QVERIFY(mencoder.endsWith("-o \"" + films() + "/Film.part.picture.avi\""));
        QCOMPARE(recordedArguments(m_home->filePath("tcprobe-args")).mid(0, 10),
                 (QList<QByteArray>{"-i", videoTs().toUtf8(), "-T", "1", "-c", "1", "-a", "128",
                                    "-w", (films() + "/Film.part.sound").toUtf8()}));
        QList<QByteArray> expected;
        for (const QString& argument : cut)
            expected << argument.toUtf8();
        QCOMPARE(recordedArguments(m_home->filePath("tcprobe-args")).mid(10, cut.size()), expected);
        const QList<QByteArray> ffmpeg = recordedArguments(m_home->filePath("ffmpeg-args"));
        const QByteArray line = ffmpeg.join(' ');
        QVERIFY2(line.startsWith(("-nostdin -v error " + seek + (seek.isEmpty() ? "" : " ") +
                                  "-i " + films() + "/Film.part.picture.avi -f ac3 -i " + films() +
                                  "/Film.part.sound -map 0:v:0 -c:v copy -map 1:a:0")
                                     .toUtf8()),
                 line.constData());
        QCOMPARE(ffmpeg.value(ffmpeg.indexOf("-af") + 1), filter.toUtf8());
        // As many MP3 frames of 1152 samples as the picture lasts.
        QVERIFY2(
            line.contains(
                QStringLiteral("-frames:a %1 -c:a libmp3lame -compression_level 5 -b:a 128k -ac 2 "
                               "-joint_stereo 0")
                    .arg(seek.isEmpty() ? 17 : 15)
                    .toUtf8()),
            line.constData());
        QVERIFY(line.contains("-avoid_negative_ts disabled"));
        QVERIFY(line.contains(("-f avi " + films() + "/Film.part.avi").toUtf8()));
        // The film is all that is left.
        QVERIFY(QFileInfo::exists(films() + "/Film.avi"));
        QCOMPARE(QDir(films()).entryList(QDir::Files), QStringList{"Film.avi"});
        QVERIFY(controller.calls.contains("status:Cutting the sound from the disc: 0 %"));
    }

    // A cut that fails fails the pass with tcprobe's words, and leaves nothing. A stop, while
    // the picture is made, its sound cut or the two laid together, ends the task as finished at
    // once: the picture made so far is the film, without its sound, and only that is said; what
    // tcprobe was writing goes. Stopped before any picture, nothing is kept and that is said.
    void soundApartThatDoesNotEnd_data()
    {
        QTest::addColumn<QString>("stoppedIn"); // the program running at the stop, or none
        QTest::addColumn<bool>("pictureMade");
        QTest::newRow("the disc cannot be read") << QString() << true;
        QTest::newRow("stopped while its sound is cut") << "tcprobe" << true;
        QTest::newRow("stopped while its picture is made") << "mencoder" << true;
        QTest::newRow("stopped while the two are laid together") << "ffmpeg" << true;
        QTest::newRow("stopped before any picture") << "mencoder" << false;
    }
    void soundApartThatDoesNotEnd()
    {
        QFETCH(QString, stoppedIn);
        QFETCH(bool, pictureMade);
        setSoundApart();
        encoderWrites(TEVANOR_TEST_DATA "/mencoder-picture-title.txt",
                      TEVANOR_TEST_DATA "/picture-one-key.avi");
        m_fakes->set("CREATE_FIRST", pictureMade ? "1" : "0", "mencoder");
        m_fakes->set("WHEN_ARG", (films() + "/Film.part.sound").toUtf8(), "tcprobe");
        // Its own name for what it writes, left behind when it is stopped.
        m_fakes->set("CREATE", (films() + "/Film.part.sound.part").toUtf8(), "tcprobe");
        m_fakes->set("CREATE_FIRST", "1", "tcprobe");
        // A copied sound that starts late: said when the film is made, not when it is stopped.
        m_fakes->set("OUTPUT", QByteArray(), "tcprobe");
        m_fakes->set("TEXT",
                     "sound start: +100.000 ms, 48000 Hz\nsound written: 9 frames, 0.288 s\n",
                     "tcprobe");
        if (!stoppedIn.isEmpty()) {
            m_fakes->set("TICKS", "1000", stoppedIn);
        } else {
            m_fakes->set("EXIT", "5", "tcprobe");
            m_fakes->set("STDERR", "tcprobe: the disc cannot be read at sector 1234\n", "tcprobe");
        }
        QVariantMap encodage = EncodeTaskFixture::encodage(films() + "/Film");
        encodage["processAudio"] = "1";
        QVERIFY(EncodeTaskFixture::create(kUid, "encodetask", encodage,
                                          EncodeTaskFixture::infoSource(videoTs())));
        RecordingWorkerController controller;
        EncodingProcess worker(&controller);
        worker.startProcess(kUid, "only");
        if (stoppedIn == "tcprobe")
            QVERIFY(waitUntil(
                [&] {
                    return controller.calls.contains("status:Cutting the sound from the disc: 0 %");
                },
                10000));
        if (stoppedIn == "mencoder")
            QVERIFY(waitUntil(
                [&] {
                    return !controller.calls.filter(QRegularExpression("^progress:")).isEmpty();
                },
                10000));
        if (stoppedIn == "ffmpeg")
            QVERIFY(waitUntil([&] { return QFileInfo::exists(m_home->filePath("ffmpeg-args")); },
                              10000));
        if (!stoppedIn.isEmpty())
            worker.userStop(); // as the task's item does, which then lets the worker go
        else
            QVERIFY(waitUntil([&] { return controller.ended(); }, 10000));
        QVERIFY(controller.ended());
        QCOMPARE(QFileInfo::exists(m_home->filePath("ffmpeg-args")), stoppedIn == "ffmpeg");
        const QStringList remarks = controller.calls.filter(QRegularExpression("^remark:"));
        if (stoppedIn.isEmpty() || !pictureMade) {
            QCOMPARE(controller.calls.last(), QStringLiteral("cancel"));
            QVERIFY2(controller.reason.contains(stoppedIn.isEmpty() ? "sector 1234"
                                                                    : tr_key("encodingProcess11")),
                     qPrintable(controller.reason));
            QCOMPARE(QDir(films()).entryList(QDir::Files), QStringList{});
            QCOMPARE(remarks, QStringList{});
            return;
        }
        QCOMPARE(controller.calls.last(), QStringLiteral("finished:1"));
        QCOMPARE(QDir(films()).entryList(QDir::Files), QStringList{"Film.avi"});
        QCOMPARE(QFileInfo(films() + "/Film.avi").size(),
                 QFileInfo(TEVANOR_TEST_DATA "/picture-one-key.avi").size());
        QCOMPARE(remarks, QStringList{"remark:" +
                                      tr_key("encodingProcess9").arg(QStringLiteral("Film.avi"))});
    }

    // A copied track that the disc starts after its picture cannot be made to wait in an AVI:
    // the film is made, and the user told by how much its sound is early.
    void aCopiedSoundThatStartsLateIsSaid()
    {
        setSoundApart();
        m_fakes->set("OUTPUT", QByteArray(), "tcprobe");
        m_fakes->set("TEXT",
                     "sound start: +100.000 ms, 48000 Hz\nsound written: 9 frames, 0.288 s\n",
                     "tcprobe");
        encoderWrites(TEVANOR_TEST_DATA "/mencoder-picture-title.txt",
                      TEVANOR_TEST_DATA "/picture-one-key.avi");
        QVariantMap encodage = EncodeTaskFixture::encodage(films() + "/Film");
        encodage["processAudio"] = "1";
        QVERIFY(EncodeTaskFixture::create(kUid, "encodetask", encodage,
                                          EncodeTaskFixture::infoSource(videoTs())));
        RecordingWorkerController controller;
        EncodingProcess worker(&controller);
        runPass(controller, worker, kUid, "only");
        QCOMPARE(controller.calls.last(), QStringLiteral("finished:1"));
        QVERIFY(recordedArguments(m_home->filePath("ffmpeg-args")).contains("copy"));
        const QStringList remarks = controller.calls.filter(QRegularExpression("^remark:"));
        QCOMPARE(remarks.size(), 1);
        QVERIFY2(remarks.first().contains(
                     tr_key("encodingProcess10").arg(QStringLiteral("Film.avi")).arg(100)),
                 qPrintable(remarks.first()));
    }

    // Where tcprobe cannot cut the track (LPCM, angles…) the player's own sound is used, as the
    // first pass decided: the second follows it, whatever tcprobe then says.
    void theDecisionOfTheFirstPassHolds_data()
    {
        QTest::addColumn<bool>("cuttable");
        QTest::newRow("cut apart") << true;
        QTest::newRow("the player's sound") << false;
    }
    void theDecisionOfTheFirstPassHolds()
    {
        QFETCH(bool, cuttable);
        setSoundApart();
        if (!cuttable)
            m_fakes->set("OUTPUT", QByteArray(), "tcprobe"); // nothing said: no frame found
        RecordingWorkerController first;
        runTheFirstOfTwoPasses(first);
        QVERIFY2(first.calls.last() == "finished:1", qPrintable(first.reason));
        // tcprobe now says the contrary of what it said to the first pass.
        m_fakes->set("OUTPUT", cuttable ? QByteArray() : TEVANOR_TEST_DATA "/tcprobe-cut-sound.txt",
                     "tcprobe");
        RecordingWorkerController second;
        EncodingProcess secondPass(&second);
        runPass(second, secondPass, kUid + "2", "second");
        for (const RecordingWorkerController* pass : {&first, &second}) {
            const QString command = pass->calls[1];
            QCOMPARE(command.contains(" -nosound "), cuttable);
            QCOMPARE(command.contains(" -oac mp3lame "), !cuttable);
            QCOMPARE(command.contains(" -ss 0.010"), cuttable);
        }
        QCOMPARE(QFileInfo::exists(m_home->filePath("ffmpeg-args")), cuttable);
    }

    // The second pass of two makes its sound while it encodes its picture, from what the first
    // pass's picture was: laid beside the very same picture, it is copied into the film. A
    // picture that came out otherwise has its sound made again after it; a stop while the sound
    // is still being made keeps the picture alone, and no sound file is left.
    void theSecondPassMakesItsSoundBesideItsPicture_data()
    {
        QTest::addColumn<QString>("secondSays"); // what the encoder says in the second pass
        QTest::addColumn<bool>("stopped");       // while the sound is still being made
        QTest::addColumn<int>("soundFails");     // its encoder fails: 1 at once, 2 when waited for
        QTest::addColumn<bool>("madeBeside");    // the film takes the sound made beside
        const QString data = TEVANOR_TEST_DATA;
        const QString same = data + "/mencoder-picture-title.txt";
        QTest::newRow("the same picture") << same << false << 0 << true;
        QTest::newRow("a picture that starts otherwise")
            << data + "/mencoder-picture-chapter.txt" << false << 0 << false;
        QTest::newRow("stopped while its sound is made") << same << true << 0 << false;
        QTest::newRow("its sound failed before the picture was made")
            << same << false << 1 << false;
        QTest::newRow("its sound failed when waited for") << same << false << 2 << false;
    }
    void theSecondPassMakesItsSoundBesideItsPicture()
    {
        QFETCH(QString, secondSays);
        QFETCH(bool, stopped);
        QFETCH(int, soundFails);
        QFETCH(bool, madeBeside);
        setSoundApart();
        RecordingWorkerController first;
        runTheFirstOfTwoPasses(first);
        QVERIFY2(first.calls.last() == "finished:1", qPrintable(first.reason));
        QVERIFY(!QFileInfo::exists(m_home->filePath("ffmpeg-args"))); // no sound yet
        m_fakes->set("OUTPUT", secondSays.toUtf8(), "mencoder");
        if (stopped || soundFails > 0)
            m_fakes->set("WHEN_ARG", "nut", "ffmpeg");
        if (stopped || soundFails == 2) {
            // Longer than the picture's pass, which takes a few tens of milliseconds.
            m_fakes->set("TICKS", stopped ? "1000" : "40", "ffmpeg");
            m_fakes->set("TICK_MS", "10", "ffmpeg");
        }
        if (soundFails > 0) {
            m_fakes->set("EXIT", "1", "ffmpeg");
            m_fakes->set("STDERR", "Error while encoding\n", "ffmpeg");
        }
        RecordingWorkerController second;
        EncodingProcess secondPass(&second);
        secondPass.startProcess(kUid + "2", "second");
        const QString waiting = "status:" + tr_key("encodingProcess12");
        if (stopped) {
            QVERIFY(waitUntil([&] { return second.calls.contains(waiting); }, 10000));
            secondPass.userStop();
        }
        QVERIFY(waitUntil([&] { return second.ended(); }, 10000));
        QCOMPARE(second.calls.last(), QStringLiteral("finished:1"));
        QCOMPARE(QDir(films()).entryList(QDir::Files), QStringList{"Film.avi"});
        const QString commands = second.calls.filter(QRegularExpression("^command:")).last();
        // The sound was cut for as long as the first pass's picture, and encoded at once.
        QVERIFY2(commands.contains("\"-w\" \"" + films() + "/Film.part.sound\" \"-s\" \"0.400\""),
                 qPrintable(commands));
        const QByteArray film = recordedArguments(m_home->filePath("ffmpeg-args")).join(' ');
        if (stopped) {
            QCOMPARE(QFileInfo(films() + "/Film.avi").size(),
                     QFileInfo(TEVANOR_TEST_DATA "/picture-one-key.avi").size());
            QVERIFY(film.contains("-f nut")); // the only ffmpeg run, stopped
            return;
        }
        if (soundFails == 2)
            QVERIFY(second.calls.contains(waiting));
        QCOMPARE(commands.contains("\"-f\" \"nut\""), true);
        if (madeBeside) {
            QVERIFY2(film.startsWith(("-nostdin -v error -i " + films() +
                                      "/Film.part.picture.avi -i " + films() +
                                      "/Film.part.sound.nut -map 0:v:0 -c:v copy -map 1:a:0 "
                                      "-c:a copy -avoid_negative_ts disabled")
                                         .toUtf8()),
                     film.constData());
        } else {
            // Cut again from where this picture starts, and encoded beside it.
            QVERIFY2(film.contains(("-f ac3 -i " + films() +
                                    "/Film.part.sound -map 0:v:0 -c:v "
                                    "copy -map 1:a:0 -af")
                                       .toUtf8()),
                     film.constData());
            // A picture that starts with a made-up one has its sound start a frame earlier.
            QCOMPARE(commands.contains("\"-p\" \"-40.000\""), secondSays.contains("chapter"));
        }
    }

    // Where the film's sound is added by the members after the encode, they are told where its
    // picture starts, each in its own folder; stopped, too, for they add it to what was made.
    void theMuxesAreToldWhereThePictureStarts_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("to its end") << false;
        QTest::newRow("stopped while its picture is made") << true;
    }
    void theMuxesAreToldWhereThePictureStarts()
    {
        QFETCH(bool, stopped);
        encoderWrites(TEVANOR_TEST_DATA "/mencoder-picture-chapter.txt",
                      TEVANOR_TEST_DATA "/picture-every-key.avi");
        m_fakes->set("CREATE_AFTER", "-o", "mencoder");
        if (stopped) {
            m_fakes->set("CREATE_FIRST", "1", "mencoder");
            m_fakes->set("TICKS", "1000", "mencoder");
        }
        QVariantMap encodage =
            EncodeTaskFixture::encodage(TaskStore::taskFilePath(kUid + "4", "tmp"));
        encodage["needDelDestin"] = "YES";
        encodage["processAudio"] = "2";
        encodage["codecVideo"] = "3"; // H.264: the made-up first picture stays
        QVERIFY(EncodeTaskFixture::create(kUid, "encodetask", encodage,
                                          EncodeTaskFixture::infoSource(videoTs())));
        for (const QString& mux : {kUid + "4", kUid + "6"})
            QVERIFY(EncodeTaskFixture::create(mux, "addtracktask", {}, {}));
        RecordingWorkerController controller;
        EncodingProcess worker(&controller);
        worker.startProcess(kUid, "only");
        if (stopped) {
            QVERIFY(waitUntil(
                [&] {
                    return !controller.calls.filter(QRegularExpression("^progress:")).isEmpty();
                },
                10000));
            worker.userStop();
        }
        QVERIFY(waitUntil([&] { return controller.ended(); }, 10000));
        QVERIFY2(controller.calls.last() == "finished:1", qPrintable(controller.reason));
        QVERIFY(controller.calls[1].contains(" -nosound "));
        for (const QString& mux : {kUid + "4", kUid + "6"})
            QCOMPARE(
                PropertyList::readDictionary(TaskStore::taskFilePath(mux, "firstPicture.plist"))
                    .value("shiftMs")
                    .toString(),
                QStringLiteral("-40.000"));
        QVERIFY(QFileInfo::exists(TaskStore::taskFilePath(kUid + "4", "tmp.avi")));
        // Stopped, nothing is said: its sound was never this member's to make, and it is short
        // for the stop, not for a length misread.
        if (stopped)
            QCOMPARE(controller.calls.filter(QRegularExpression("^remark:")).join("|"), QString());
    }

    // DivX 4 and H.264 cannot leave out the made-up first picture afterwards: the player leaves
    // it out with the range's first frame, and the sound starts a frame later for it. The second
    // pass takes the range's marks from the first.
    void aRangeThatStartsAFrameLate()
    {
        setSoundApart();
        encoderWrites(TEVANOR_TEST_DATA "/mencoder-picture-chapter.txt",
                      TEVANOR_TEST_DATA "/picture-every-key.avi");
        QVariantMap encodage = EncodeTaskFixture::encodage(films() + "/Film");
        encodage["codecVideo"] = "1";
        encodage["whathToEncode"] = "2";
        encodage["chapterToEnc"] = "2-3";
        encodage["timeToEnc"] = "6";
        QVERIFY(EncodeTaskFixture::create(kUid + "2", "encodetask3", encodage,
                                          EncodeTaskFixture::infoSource(videoTs())));
        QVERIFY(
            PropertyList::writeDictionary(TaskStore::taskFilePath(kUid + "2", "soundApart.plist"),
                                          {{"sound", "1"},
                                           {"marks", QStringList{"0", "2000", "5000", "8000"}},
                                           {"titleMs", "9000"}}));
        QVERIFY(TaskStore::writeDestPrec(kUid, films() + "/Film.avi")); // as the first pass did
        RecordingWorkerController controller;
        EncodingProcess worker(&controller);
        runPass(controller, worker, kUid + "2", "second");
        QVERIFY2(controller.calls.last() == "finished:1", qPrintable(controller.reason));
        const QString mencoder = controller.calls[1];
        QVERIFY2(mencoder.contains(" -chapter 2-4 -endpos "), qPrintable(mencoder));
        QVERIFY2(mencoder.contains(" -edl "), qPrintable(mencoder));
        const QList<QByteArray> cut = recordedArguments(m_home->filePath("tcprobe-args"));
        QVERIFY(cut.contains("-c") && cut.value(cut.indexOf("-c") + 1) == "2");
        QCOMPARE(cut.value(cut.indexOf("-p") + 1), QByteArray("40.000"));
        const QByteArray ffmpeg = recordedArguments(m_home->filePath("ffmpeg-args")).join(' ');
        QVERIFY2(!ffmpeg.contains(" -ss "), ffmpeg.constData());
    }

    void fpsDisplay()
    {
        const QByteArray first = "Pos:   1.0s     25f ( 1%)  25.00fps Trem:   1min   1mb\r";
        const QByteArray second = "Pos:   2.0s     50f ( 1%)  25.63fps Trem:   1min   1mb\r";
        m_fakes->set("OUTPUT", QByteArray(), "mencoder");
        m_fakes->set("TEXT", first + second, "mencoder");
        m_fakes->set("CHUNK", QByteArray::number(first.size()), "mencoder");
        m_fakes->set("DELAY_MS", "200", "mencoder"); // the display is changed in between
        m_fakes->set("TICKS", "1000", "mencoder");
        QVERIFY(EncodeTaskFixture::create(kUid, "encodetask",
                                          EncodeTaskFixture::encodage(films() + "/Film"),
                                          EncodeTaskFixture::infoSource(videoTs())));
        RecordingWorkerController controller;
        EncodingProcess worker(&controller);
        worker.startProcess(kUid, "only");
        QVERIFY(waitUntil(
            [&] { return controller.calls.contains("status:12.50 % encoded (1 s of 8 s)"); }));
        worker.changeBoolAff();
        QVERIFY(waitUntil([&] {
            return controller.calls.contains("status:25.63 frames per second (2 s of 8 s)");
        }));
        worker.stopProcess();
    }

    // The queue killed in the middle of a pass, or after its file was renamed into place but
    // before its end was stored: the pass runs again and makes the very same file, never a
    // "Film 2.avi" beside its own earlier output.
    void aRestartedPassWritesTheSameFile()
    {
        m_fakes->set("OUTPUT", QByteArray(), "mencoder");
        m_fakes->set("TEXT", "Pos:   1.0s     25f ( 1%) 25.00fps Trem:   1min   1mb\r", "mencoder");
        m_fakes->set("TICKS", "1000", "mencoder");
        QVERIFY(EncodeTaskFixture::create(kUid, "encodetask",
                                          EncodeTaskFixture::encodage(films() + "/Film"),
                                          EncodeTaskFixture::infoSource(videoTs())));
        {
            RecordingWorkerController killed;
            EncodingProcess worker(&killed);
            worker.startProcess(kUid, "only");
            QVERIFY(waitUntil([&] { return killed.calls.contains("progress:12.50"); }));
            QFile half(films() + "/Film.part.avi");
            QVERIFY(half.open(QIODevice::WriteOnly)); // what the encoder had written so far
            // The worker goes away with its child, as with a queue that was killed.
        }
        m_fakes->set("TICKS", "0", "mencoder");
        for (int run = 0; run < 2; ++run) {
            RecordingWorkerController controller;
            EncodingProcess worker(&controller);
            runPass(controller, worker, kUid, "only");
            QVERIFY2(controller.calls.last() == "finished:1", qPrintable(controller.reason));
            QCOMPARE(worker.pathFile(), films() + "/Film.avi");
        }
        QCOMPARE(QDir(films()).entryList(QDir::Files), QStringList{"Film.avi"});

        // A restart asked for by the user is a new run: it keeps the earlier film.
        StepOutput::forgetClaims(kUid);
        RecordingWorkerController again;
        EncodingProcess worker(&again);
        runPass(again, worker, kUid, "only");
        QCOMPARE(worker.pathFile(), films() + "/Film 2.avi");
    }

    void extractedSubtitlesTakeTheFilmsName()
    {
        m_fakes->set("CREATE_PAIR", "1", "mencoder");
        // Each name is blocked by a different extension: "Film" by its .avi, "Film 2" by its .idx,
        // "Film 3" by its .sub. A number is free only if all three files are, so the first one
        // left is 4.
        for (const char* taken : {"Film.avi", "Film 2.idx", "Film 3.sub"}) {
            QFile file(films() + "/" + QLatin1String(taken));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVariantMap encodage = EncodeTaskFixture::encodage(films() + "/Film");
        encodage["processSub"] = "2";
        encodage["srcNum"] = "0";
        encodage["paletteSRC"] = videoTs() + "/VTS_01_0.IFO";
        QVERIFY(EncodeTaskFixture::create(kUid, "encodetask", encodage,
                                          EncodeTaskFixture::infoSource(videoTs())));
        RecordingWorkerController controller;
        EncodingProcess worker(&controller);
        runPass(controller, worker, kUid, "only");
        QVERIFY2(controller.calls.last() == "finished:1", qPrintable(controller.reason));
        QCOMPARE(worker.pathFile(), films() + "/Film 4.avi");
        QVERIFY(QFileInfo::exists(films() + "/Film 4.idx"));
        QVERIFY(QFileInfo::exists(films() + "/Film 4.sub"));
        // Still empty, so the subtitles were not written over a file that was already there.
        QCOMPARE(QFileInfo(films() + "/Film 2.idx").size(), qint64(0));
    }

    void scratchDestinationKeepsItsName()
    {
        QVERIFY(EncodeTaskFixture::create(kUid + "4", "addtracktask", {}, {}));
        // A path without extension inside the folder of another task of the job; the worker adds
        // ".avi".
        const QString scratch = TaskStore::taskFilePath(kUid + "4", "tmp");
        QFile old(scratch + ".avi");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        QVariantMap encodage = EncodeTaskFixture::encodage(scratch);
        // Marks the destination as one that may be replaced. The existing file therefore does not
        // push the pass on to "tmp 2.avi", as it would with a film in an ordinary folder.
        encodage["needDelDestin"] = "YES";
        QVERIFY(EncodeTaskFixture::create(kUid, "encodetask", encodage,
                                          EncodeTaskFixture::infoSource(videoTs())));
        RecordingWorkerController controller;
        EncodingProcess worker(&controller);
        runPass(controller, worker, kUid, "only");
        QCOMPARE(worker.pathFile(), scratch + ".avi");
        QCOMPARE(controller.calls.last(), QStringLiteral("finished:1"));
    }
};

// Creates the core application whose event loop the QTRY macros turn while the worker's programs
// run.
QTEST_GUILESS_MAIN(TestEncodingProcess)
#include "tst_EncodingProcess.moc"
