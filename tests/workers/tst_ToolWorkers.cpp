/*
 * Checks the workers that convert, extract, re-encode and demux films and sound, either by
 * comparing the arguments their static functions build or by running a whole task. In a whole
 * task, the record is stored through TaskStore, WorkerRegistry launches the worker for the task's
 * type, and a RecordingWorkerController collects the calls that the assertions then read, along
 * with the files left in OUT. The fake programs have to be told what to print, create or return
 * before the launch. Each test starts with a new home and new fakes, while the controllers and the
 * task identifier are shared by the whole class.
 */
#include "FakePrograms.h"
#include "RecordingControllers.h"
#include "TestHome.h"
#include "WaitUntil.h"
#include "foundation/Localizer.h"
#include "foundation/PropertyList.h"
#include "foundation/RecordFields.h"
#include "foundation/StepOutput.h"
#include "foundation/TaskKinds.h"
#include "foundation/TaskStore.h"
#include "queue/WorkerRegistry.h"
#include "workers/ExtactAudioFfmpeg.h"
#include "workers/OgmProcess.h"
#include "workers/ReencAudioProcess.h"
#include "workers/ReencProcess.h"
#include "workers/SoundProcess.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <list>

namespace {

// run() stores its task under this one identifier, so two runs in the same test replace each
// other. A test that needs two tasks side by side has to make a second identifier, as
// reencodeInTwoPasses does.
const QString kUid = QStringLiteral("20071224183005");

// Makes the missing folders, then leaves a file of exactly one byte, cutting short one that was
// there. The tests rely on that size: a user's file that still measures 1 after a task was not
// written over.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
}

} // namespace

// The sound conversion and the OGM demux of the tools window, with the fake programs.
class TestToolWorkers : public QObject
{
    Q_OBJECT

private:
    // Null outside the span from init() to cleanup(), so path() can only be called inside a test.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakePrograms> m_fakes;
    // A list, because run() hands out pointers to its elements and later runs append more: adding
    // to a std::list never moves the earlier ones, where a vector could. It is not emptied between
    // tests.
    std::list<RecordingWorkerController> m_controllers;
    // Handed to each launch. Declared after m_controllers, so it is destroyed first, while the
    // controllers still exist.
    QObject m_workers;

    QString path(const QString& name) const { return m_home->filePath(name); }
    // Shorthand for a task with a single record file: record is the file's name, values its
    // contents.
    RecordingWorkerController* run(const QString& type, const QString& record,
                                   const QVariantMap& values)
    {
        return run(type, {{record, values}});
    }
    // Stores the records as a new task, launches the worker registered for the type and waits for
    // it to end. Null means the task could not be stored. A wait that runs out only warns and
    // still returns the controller, which is why callers test both the pointer and ended().
    RecordingWorkerController* run(const QString& type, const QMap<QString, QVariantMap>& records)
    {
        // A test may run several tasks under the same identifier; the earlier one is removed so
        // that nothing of its records is left for the next.
        TaskStore::deleteTask(kUid);
        if (!TaskStore::createTask(kUid, {{"type", type}}, records))
            return nullptr;
        RecordingWorkerController* controller = &m_controllers.emplace_back();
        WorkerRegistry::instance().launch(type, controller, &m_workers, kUid);
        if (!waitUntil([&] { return controller->ended(); }, 10000))
            qWarning("the task did not end");
        return controller;
    }

private slots:
    // Qt Test calls this before every test function, and again for every data row. The language is
    // fixed because some tests look for English words in the reason of a failure. The home comes
    // before the OUT folder, since path() reads it.
    void init()
    {
        Localizer::instance().setLanguage("en");
        m_home = std::make_unique<TestHome>();
        m_fakes = std::make_unique<FakePrograms>();
        QVERIFY(TaskStore::createFolders());
        QVERIFY(QDir().mkpath(path("OUT")));
    }
    // Takes things down in the reverse of the order init() made them: the fakes go while the home
    // is still there.
    void cleanup()
    {
        m_fakes.reset();
        m_home.reset();
    }

    // One table names the worker of each kind: every kind it names whose worker exists runs.
    void everyKindHasItsWorker()
    {
        // Gathers the missing kinds instead of stopping at the first, so one failure lists them
        // all.
        QStringList without;
        for (const TaskKind& kind : TaskKinds::all()) {
            if (!WorkerRegistry::instance().knows(kind.type))
                without << kind.type;
        }
        QVERIFY2(without.isEmpty(), qPrintable(without.join(", ")));
        // The other direction: a worker registered under a type the table does not hold fails too.
        for (const QString& type : WorkerRegistry::instance().kinds())
            QVERIFY2(TaskKinds::find(type), qPrintable(type));
    }

    // Nothing is launched here. ffmpegArguments gives a list, where a path with spaces needs no
    // quotes; oggCommand gives one line of text, where each path has to be quoted to stay one
    // argument.
    void soundCommands()
    {
        SoundProcess::Settings s;
        s.input = "/music/a song.ogg";
        s.ac3 = true;
        s.mono = true;
        s.bitrate = 192;
        s.rate = 48000;
        QCOMPARE(SoundProcess::ffmpegArguments(s, "/music/a song.ogg", "/out/a.ac3"),
                 (QStringList{"-i", "/music/a song.ogg", "-y", "-vn", "-acodec", "ac3", "-ac", "1",
                              "-ar", "48000", "-ab", "192k", "/out/a.ac3"}));
        // The Ogg route takes two programs joined by &&: the sound is first decoded to a WAV, and
        // the encoder starts only if that succeeded. The two checks below cover the end of the
        // first command and the end of the second.
        const QString line =
            SoundProcess::oggCommand(s, "/tmp/t/tn3tmp1.wav", "/out/a song(new).ac3");
        QVERIFY2(
            line.contains("\"/music/a song.ogg\" -vo null -ao \"pcm:file=/tmp/t/tn3tmp1.wav\" && "),
            qPrintable(line));
        QVERIFY2(
            line.endsWith("\"-acodec\" \"ac3\" \"-ac\" \"1\" \"-ar\" \"48000\" \"-ab\" \"192k\" "
                          "\"/out/a song(new).ac3\""),
            qPrintable(line));
        // 50 of 200 is 25 percent. 300 of 200 would be 150 and is held at 100, so a source that
        // runs longer than its stated length never shows more than the whole.
        QCOMPARE(SoundProcess::percent(50, 200), 25.0);
        QCOMPARE(SoundProcess::percent(300, 200), 100.0);
    }

    // The output name song(new).mp3 is already taken, so the worker has to number its own: the 2
    // goes before the extension.
    void soundConversionNeverReplacesAFile()
    {
        touch(path("IN/song.wav"));
        touch(path("OUT/song(new).mp3")); // the user's
        m_fakes->set("CREATE_LAST", "1", "ffmpeg");
        // The time is 50.30 s and the record's duree 200, yet exactly 25.000000 is expected below:
        // 50 / 200. With the fraction counted it would be 25.15, so whole seconds are what the
        // worker reads.
        m_fakes->set("TEXT", "size=  10kB time=00:00:50.30 bitrate= 128.0kbits/s\n", "ffmpeg");
        const QVariantMap record{{"fileToEnc", path("IN/song.wav")},
                                 {"destination", path("OUT")},
                                 {"audioCodec", "0"},
                                 {"audioCanal", "0"},
                                 {"audioDebit", "128"},
                                 {"audioFreq", "44100"},
                                 {"duree", "200"}};
        RecordingWorkerController* c = run("soundtask", "soundProcess.plist", record);
        QVERIFY(c && c->ended());
        QVERIFY2(c->calls.contains("progress2:25.000000"), qPrintable(c->calls.join("; ")));
        QVERIFY(c->calls.contains("icon:" + path("OUT/song(new) 2.mp3")));
        QCOMPARE(c->calls.last(), "finished:1");
        QCOMPARE(QFileInfo(path("OUT/song(new).mp3")).size(), 1); // untouched

        // A failed conversion is not a finished one, and leaves nothing half made behind.
        m_fakes->set("EXIT", "1", "ffmpeg");
        c = run("soundtask", "soundProcess.plist", record);
        QVERIFY(c->calls.contains("cancel"));
        // The work is done under a name holding .part; after a failure no such file may remain in
        // the destination.
        QCOMPARE(QDir(path("OUT")).entryList({"*.part*"}, QDir::Files), QStringList());
    }

    // Each setting has its place: track 2 becomes -aid 2, and mono and the gain share one -af
    // list. A gain of 3 comes out as volume=12, not as 3.
    void soundOfAnAviCommand()
    {
        ReencAudioProcess::Settings s;
        s.track = 2;
        s.bitrate = 160;
        s.gain = 3;
        s.mono = true;
        QCOMPARE(ReencAudioProcess::mencoderArguments(s, "/films/a film.avi", "/out/x.avi"),
                 (QStringList{"/films/a film.avi", "-ovc", "copy", "-aid", "2", "-oac", "mp3lame",
                              "-lameopts", "cbr:br=160", "-af", "channels=1,volume=12", "-o",
                              "/out/x.avi"}));
    }

    // The new AVI never replaces a file, and a failed encoder is not a finished task.
    void soundOfAnAviReencoded()
    {
        touch(path("IN/film.avi"));
        touch(path("OUT/film (new sound).avi")); // the user's
        // mencoder's output path follows -o, whereas ffmpeg's is its last argument; hence
        // CREATE_AFTER here and CREATE_LAST in the sound conversion.
        m_fakes->set("CREATE_AFTER", "-o", "mencoder");
        m_fakes->set("TEXT", "Pos:   2.0s     50f (40%)\n", "mencoder");
        const QVariantMap record{{"fileToReencode", path("IN/film.avi")},
                                 {"destination", path("OUT")},
                                 {"numPiste", "1"},
                                 {"debitAudio", "128"},
                                 {"gainAudio", "0"},
                                 {"canauxAudio", "0"}};
        RecordingWorkerController* c = run("AVIWTasks3", "rencodeProcess.plist", record);
        QVERIFY(c && c->ended());
        QVERIFY2(c->calls.contains("icon:" + path("OUT/film (new sound) 2.avi")),
                 qPrintable(c->calls.join("; ")));
        QCOMPARE(c->calls.last(), "finished:1");
        QCOMPARE(QFileInfo(path("OUT/film (new sound).avi")).size(), 1);

        m_fakes->set("EXIT", "1", "mencoder");
        // The next run uses the same identifier, so the output names claimed under it are dropped
        // first.
        StepOutput::forgetClaims(kUid);
        c = run("AVIWTasks3", "rencodeProcess.plist", record);
        QVERIFY(c->calls.contains("cancel"));

        // Two things are wrong at once: neither the source nor the destination folder exists. The
        // reason has to name both, so a check that stops at the first problem would fail here.
        QVariantMap gone = record;
        gone["fileToReencode"] = path("IN/gone.avi");
        gone["destination"] = path("NOWHERE");
        c = run("AVIWTasks3", "rencodeProcess.plist", gone);
        QVERIFY(c->calls.contains("cancel"));
        QVERIFY2(c->reason.contains("gone.avi") && c->reason.contains("NOWHERE"),
                 qPrintable(c->reason));
    }

    // piste is the number kept in the record, aid the one the player must be given. The same -126
    // means different things: -126 + 127 = 1 is stream 1 of an AVI, its first track, but place 1
    // counted from 0 in an MPEG file's list, its second track, whose id is 0x81, or 129.
    void trackOfAFileExtracted_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("piste");
        QTest::addColumn<QString>("aid");
        // The first track of an AVI is its stream 1; an MPEG file's ids are its stream ids.
        QTest::newRow("AVI, first track") << "film.avi"
                                          << "-126"
                                          << "1";
        // The extension is in capitals on purpose: an AVI has to be recognised whatever the case.
        QTest::newRow("AVI, second track") << "film.AVI"
                                           << "-125"
                                           << "2";
        QTest::newRow("MPEG, second track") << "film.mpg"
                                            << "-126"
                                            << "129";
    }
    void trackOfAFileExtracted()
    {
        QFETCH(QString, file);
        QFETCH(QString, piste);
        touch(path("IN/" + file));
        // ffmpeg lists the VOB's tracks 0x80 then 0x81; the player would meet 129 first.
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/ffmpeg-i-vob.txt", "ffmpeg");
        m_fakes->set("CREATE_AFTER", "-dumpfile", "dmplayer");
        m_fakes->set("ARGS_FILE", path("args").toUtf8(), "dmplayer");
        const QMap<QString, QVariantMap> records{
            {"encodage.plist",
             {{"destination", path("OUT/film")}, {"extension", "ac3"}, {"pisteToEnc", piste}}},
            {"infoSource.plist", {{"path", path("IN/" + file)}, {"type", "avimpeg"}}}};
        StepOutput::forgetClaims(kUid);
        RecordingWorkerController* c = run("extractOnlyAudio", records);
        QVERIFY(c && c->ended());
        QCOMPARE(c->calls.last(), "finished:1");
        QVERIFY(c->calls.contains("icon:" + path("OUT/film (audio).ac3")));
        QFile args(path("args"));
        QVERIFY(args.open(QIODevice::ReadOnly));
        // The fake player's arguments are read back split at NUL bytes, and the sixth is compared
        // with this row's aid. The test therefore depends on their order: an option added before
        // -aid shifts the index. Too short a list gives an empty string, which fails the
        // comparison rather than crashing.
        QTEST(QString::fromUtf8(args.readAll().split('\0').value(5)), "aid");
    }

    // An empty dump (a track the player did not find) and an ending that is no extension are
    // failures, said as such.
    void extractionFailures()
    {
        // The fakes are new for each test and none is told here to create a file, so the player
        // ends without leaving a dump.
        touch(path("IN/film.avi"));
        QMap<QString, QVariantMap> records{
            {"encodage.plist",
             {{"destination", path("OUT/film")}, {"extension", "mp3"}, {"pisteToEnc", "-126"}}},
            {"infoSource.plist", {{"path", path("IN/film.avi")}, {"type", "avimpeg"}}}};
        RecordingWorkerController* c = run("extractOnlyAudio", records);
        QVERIFY(c->calls.contains("cancel"));
        QVERIFY(!QFile::exists(path("OUT/film (audio).mp3")));

        // The same record with only the extension changed, so the refusal can come from nothing
        // else.
        records["encodage.plist"]["extension"] = "???";
        c = run("extractOnlyAudio", records);
        QVERIFY(c->calls.contains("cancel"));
        QVERIFY2(c->reason.contains("extension"), qPrintable(c->reason));
    }

    // The re-encode's command, from its record; a value that is not what its key holds never
    // reaches mencoder.
    void reencodeCommand_data()
    {
        // Each row lists only the fields that differ from the base record in reencodeCommand(); an
        // empty map tests that record as it is.
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<QString>("described"); // what ffmpeg -i said of the source
        QTest::addColumn<QString>("expected");  // a part of the joined arguments, or "refused"
        const QString twoTracks = "ffmpeg-i-two-tracks-avi.txt";
        QTest::newRow("XviD, first of two passes")
            << QVariantMap{{"pass", "1"}} << twoTracks
            << "-ovc xvid -xvidencopts bitrate=946:max_key_interval=75:max_bframes=0:vhq=3:"
               "me_quality=6:pass=1 -passlogfile /stats/xvid-twopass.stats";
        // The expected text runs straight from me_quality=6 to -oac, so an -aid put between them
        // would break the match.
        QTest::newRow("one track: no -aid")
            << QVariantMap{{"pisteCount", "1"}} << "ffmpeg-i-va-avi.txt"
            << "-ac a52, -ovc xvid -xvidencopts "
               "bitrate=946:max_key_interval=75:max_bframes=0:vhq=3:"
               "me_quality=6 -oac mp3lame -lameopts br=128:cbr:vol=0:mode=0";
        // The AVI is read through libavformat, which numbers its sound tracks from 0.
        QTest::newRow("first of two AVI tracks")
            << QVariantMap{} << twoTracks << "-demuxer lavf -ac a52, -ovc xvid";
        // Here -125 becomes 1, while trackOfAFileExtracted expects 2 for the same number: counted
        // from 0, the second track is 1. The two workers' numbers must not be swapped.
        QTest::newRow("second of two AVI tracks")
            << QVariantMap{{"pisteNum", "-125"}} << twoTracks << "-aid 1 -oac";
        // An MPEG program stream's tracks are named by their stream ids.
        QTest::newRow("second track of an MPEG file")
            << QVariantMap{{"fileToEnc", "/films/film.mpg"}, {"pisteNum", "-126"}}
            << "ffmpeg-i-vob.txt"
            << "/films/film.mpg -ac a52, -ovc xvid";
        QTest::newRow("the MPEG file's second track's id")
            << QVariantMap{{"fileToEnc", "/films/film.mpg"}, {"pisteNum", "-126"}}
            << "ffmpeg-i-vob.txt"
            << "-aid 129 -oac";
        // Mono is canaux 2 in the record and mode=3 for LAME. The gain goes through unchanged as
        // vol=3, unlike in ReencAudioProcess, where 3 becomes volume=12.
        QTest::newRow("mono") << QVariantMap{{"canaux", "2"}, {"gain", "3"}} << twoTracks
                              << "br=128:cbr:vol=3:mode=3";
        QTest::newRow("copied sound")
            << QVariantMap{{"processAudio", "1"}} << twoTracks << "-nosound -mc 0 -noskip -nosub";
        QTest::newRow("no sound") << QVariantMap{{"processAudio", "2"}} << twoTracks
                                  << "-nosound -mc 0 -noskip -nosub";
        // The order of the filters matters: deinterlacing needs the source's own lines, the crop
        // is given in source pixels (704:560), and only then is the picture scaled to 640:512 and
        // the bars added. bandesNoires brings its own leading comma, so it is joined to the list
        // as it stands.
        QTest::newRow("filters")
            << QVariantMap{{"deinter", "1"}, {"bandesNoires", ",expand=0:-80:0:40"}} << twoTracks
            << "-vf pp=md,crop=704:560:8:8,scale=640:512,expand=0:-80:0:40 -o /out/x.part.avi";
        // The space at the end is part of the check: nothing, such as a pass, may follow subq=5 in
        // the encoder's options.
        QTest::newRow("H.264")
            << QVariantMap{{"codecVideo", "3"}} << twoTracks
            << "-ovc x264 -x264encopts bitrate=946:cabac:deblock:frameref=3:subq=5 ";
        // The value begins with a valid size, so checking only its start would let the rest
        // through; the whole value has to match.
        QTest::newRow("size with a command")
            << QVariantMap{{"dimensions", "640:512;touch x"}} << twoTracks << "refused";
        QTest::newRow("crop with an option")
            << QVariantMap{{"crop", "crop=1:1:1:1 -o /etc/x"}} << twoTracks << "refused";
        QTest::newRow("character set with a space")
            << QVariantMap{{"srtFile", "/films/a.srt"}, {"subPos", "90"}, {"subEnc", "UTF-8 -o x"}}
            << twoTracks << "refused";
    }
    void reencodeCommand()
    {
        QFETCH(QVariantMap, changes);
        QFETCH(QString, described);
        QFETCH(QString, expected);
        // A real subtitle file, so that the row with a bad character set is refused for the
        // character set and not for a missing file.
        touch(path("films/a.srt"));
        // The base record: one pass, XviD, the first of two tracks, no bars. The rows' changes are
        // laid over it by key.
        QVariantMap record{{"fileToEnc", "/films/film.avi"},
                           {"destination", "/out/film"},
                           {"debitVideo", "946"},
                           {"pass", "0"},
                           {"codecVideo", "2"},
                           {"dimensions", "640:512"},
                           {"bandesNoires", ""},
                           {"deinter", "0"},
                           {"crop", "crop=704:560:8:8"},
                           {"debitAudio", "128"},
                           {"canaux", "0"},
                           {"gain", "0"},
                           {"processAudio", "0"},
                           {"pisteNum", "-126"},
                           {"pisteCount", "2"}};
        // Moves /films/a.srt into the test's home, where the file was just made. /films/film.avi
        // and /films/film.mpg do not contain /films/a and stay as written, which the expected
        // texts count on.
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            record.insert(it.key(), it.value().toString().replace("/films/a", path("films/a")));
        RecordFields fields(record, "encodage.plist");
        ReencProcess::Machine machine;
        machine.passLog = "/stats/xvid-twopass.stats";
        QFile description(QStringLiteral(TEVANOR_TEST_DATA "/") + described);
        QVERIFY(description.open(QIODevice::ReadOnly));
        machine.sourceDescription = QString::fromUtf8(description.readAll());
        const QString joined =
            ReencProcess::mencoderArguments(fields, machine, "/out/x.part.avi").join(' ');
        // A refusal shows in two ways, and both are required: no arguments at all, and fields.ok()
        // false. ok() is read after the arguments are built, since reading the fields is what
        // finds the bad value.
        if (expected == "refused") {
            QVERIFY2(joined.isEmpty() && !fields.ok(), qPrintable(joined));
            return;
        }
        QVERIFY2(joined.contains(expected), qPrintable(joined));
        QVERIFY(joined.startsWith(record.value("fileToEnc").toString() + " "));
    }

    // Two passes: the first only measures, the second writes the file the first named, beside
    // the user's own; a failing encoder is not a finished task.
    void reencodeInTwoPasses()
    {
        touch(path("IN/film.avi"));
        touch(path("OUT/film (re-encoded).avi")); // the user's
        // The source's one sound track, as ffmpeg tells it.
        m_fakes->set("OUTPUT", TEVANOR_TEST_DATA "/ffmpeg-i-va-avi.txt", "ffmpeg");
        m_fakes->set("CREATE_AFTER", "-o", "mencoder");
        m_fakes->set("TEXT", "Pos:   2.0s     50f (40%)\n", "mencoder");
        QVariantMap record{{"fileToEnc", path("IN/film.avi")},
                           {"destination", path("OUT/film (re-encoded)")},
                           {"debitVideo", "700"},
                           {"pass", "1"},
                           {"codecVideo", "2"},
                           {"dimensions", "640:512"},
                           {"bandesNoires", ""},
                           {"deinter", "0"},
                           {"crop", "crop=720:576:0:0"},
                           {"debitAudio", "128"},
                           {"canaux", "0"},
                           {"gain", "0"},
                           {"processAudio", "0"},
                           {"pisteNum", "-126"},
                           {"pisteCount", "1"}};
        // Both passes are queued together, as the workshop does.
        const QString second = kUid + "2";
        // The two records differ only in pass, and name the same destination. This task is stored
        // by hand because run() only handles kUid.
        QVariantMap secondRecord = record;
        secondRecord["pass"] = "2";
        TaskStore::deleteTask(second);
        QVERIFY(TaskStore::createTask(second, {{"type", "reencAviMpgFiles"}},
                                      {{"encodage.plist", secondRecord}}));
        RecordingWorkerController* c = run("reencAviMpgFiles", "encodage.plist", record);
        QVERIFY(c && c->ended());
        QVERIFY2(c->calls.last() == "finished:1", qPrintable(c->reason + c->calls.join("; ")));
        // The 40 comes from the percentage in the fake mencoder's line, not from its time or frame
        // count.
        QVERIFY2(c->calls.contains("status:" + tr_key("reencProcess3").arg(40)),
                 qPrintable(c->calls.join("; ")));
        // Launched without run(), which would delete the first task; its folder still holds the
        // preview.plist checked below.
        RecordingWorkerController* c2 = &m_controllers.emplace_back();
        WorkerRegistry::instance().launch("reencAviMpgFiles", c2, &m_workers, second);
        QVERIFY(waitUntil([&] { return c2->ended(); }, 10000));
        QVERIFY2(c2->calls.contains("icon:" + path("OUT/film (re-encoded) 2.avi")),
                 qPrintable(c2->calls.join("; ")));
        QCOMPARE(QFileInfo(path("OUT/film (re-encoded).avi")).size(), 1);
        // The first pass's task keeps the final name in its preview.plist, already numbered past
        // the user's file. It has to be the name the second pass reported, or the two passes would
        // disagree about the output.
        QCOMPARE(PropertyList::readDictionary(TaskStore::taskFilePath(kUid, "preview.plist"))
                     .value("destinationFinale")
                     .toString(),
                 path("OUT/film (re-encoded) 2.avi"));

        // pass 0 is a re-encode in a single pass, so the failure is tested without a partner task.
        m_fakes->set("EXIT", "1", "mencoder");
        record["pass"] = "0";
        StepOutput::forgetClaims(kUid);
        c = run("reencAviMpgFiles", "encodage.plist", record);
        QVERIFY(c->calls.contains("cancel"));
        TaskStore::deleteTask(second);
    }

    // The three digits stand for video, sound and subtitles. Each 0 adds the option that skips
    // that kind, in the order -nt, -na, -nv: 010 keeps the sound and gives -nt -nv.
    void demuxOptions_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("all") << "111" << QStringList{};
        QTest::newRow("video") << "100" << QStringList{"-nt", "-na"};
        QTest::newRow("sound") << "010" << QStringList{"-nt", "-nv"};
        QTest::newRow("sound and subtitles") << "011" << QStringList{"-nv"};
        QTest::newRow("subtitles") << "001" << QStringList{"-na", "-nv"};
    }
    void demuxOptions()
    {
        QFETCH(QString, what);
        QFETCH(QStringList, options);
        QCOMPARE(OgmProcess::skipOptions(what), options);
    }

    // An earlier demux's file has taken the base film.ogm, so the whole base moves on to film.ogm
    // 2. The fake writes to one fixed path, film.ogm 2.part-v1.avi, so the test passes only if the
    // worker chose that base and then took .part out of the name.
    void demuxNamesAndFailures()
    {
        touch(path("IN/film.ogm"));
        touch(path("OUT/film.ogm-v1.avi")); // an earlier demux's
        const QVariantMap record{{"toDemux", path("IN/film.ogm")},
                                 {"destination", path("OUT")},
                                 {"whatToExtract", "110"}};
        // What ogmdemux writes after the base it is given.
        m_fakes->set("CREATE", path("OUT/film.ogm 2.part-v1.avi").toUtf8(), "ogmdemux");
        RecordingWorkerController* c = run("demuxogmtask", "demuxProcess.plist", record);
        QVERIFY(c && c->ended());
        QVERIFY2(c->calls.contains("icon:" + path("OUT/film.ogm 2-v1.avi")),
                 qPrintable(c->calls.join("; ")));
        QCOMPARE(c->calls.last(), "finished:1");
        QCOMPARE(QFileInfo(path("OUT/film.ogm-v1.avi")).size(), 1);

        // Nothing written: a failure that says so.
        m_fakes->set("CREATE", "", "ogmdemux");
        StepOutput::forgetClaims(kUid);
        c = run("demuxogmtask", "demuxProcess.plist", record);
        QVERIFY(c->calls.contains("cancel"));
        QVERIFY2(c->reason.contains("Nothing was extracted"), qPrintable(c->reason));

        // Nothing asked for: refused before anything runs.
        c = run("demuxogmtask", "demuxProcess.plist",
                {{"toDemux", path("IN/film.ogm")},
                 {"destination", path("OUT")},
                 {"whatToExtract", "000"}});
        // The reason names the record's key, which sets this refusal apart from the failure above,
        // where ogmdemux ran and wrote nothing.
        QVERIFY(c->calls.contains("cancel"));
        QVERIFY2(c->reason.contains("whatToExtract"), qPrintable(c->reason));
    }
};

// The guiless main makes a QCoreApplication: the workers and waitUntil get an application object,
// and no display is needed. The .moc include after it is required because a Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TestToolWorkers)
#include "tst_ToolWorkers.moc"
