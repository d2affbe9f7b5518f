/*
 * Checks the mencoder command line that EncodingCommandBuilder::build makes from an encoding
 * record and a source record, by comparing text; no encoder is started. The rows of a _data slot
 * state a few changed settings, input() lays them over a common base, and the slot of the same
 * name builds the command and looks at the text, the reported problem, the flags and the edit
 * list. The tests with chapter marks get them by running ChapterRange::parse on a short report,
 * and one calls ChapterRange::range directly. Each slot makes its own input, so the tests share no
 * state and may run in any order.
 */
#include "workers/EncodingCommand.h"

#include <QTest>

namespace {

// The settings each row starts from: codec 1 at quality 1, one pass, the whole title, MP3 sound at
// 128, no subtitles. All the values are strings. The expected texts below repeat several of them
// literally, such as vbitrate=1000 and crop=704:560:8:8, so a change here means changing those
// texts too.
QVariantMap baseEncodage()
{
    return {{"destination", "/Users/Shared/Film"},
            {"needDelDestin", "NO"},
            {"fourcc", "**"},
            {"createRecapFile", "0"},
            {"whathToEncode", "0"},
            {"codecVideo", "1"},
            {"QetV", "1"},
            {"pass", "0"},
            {"debitVideo", "1000"},
            {"largeur", "640"},
            {"hauteur", "480"},
            {"crop", "crop=704:560:8:8"},
            {"deinterlace", "0"},
            {"filters", ""},
            {"processAudio", "0"},
            {"codecAudio", "0"},
            {"debitAudio", "128"},
            {"canaux", "0"},
            {"typeDebit", "0"},
            {"gain", "0"},
            {"pisteToEnc", "1"},
            {"processSub", "0"}};
}

// The source is kept apart from the settings because build takes two records; a test that spoils a
// source value must write to this one.
QVariantMap baseSource()
{
    return {{"path", "/Volumes/FILM/VIDEO_TS"},
            {"type", "VIDEO_TS"},
            {"angleSelected", "1"},
            {"duree", "01:30:00"}};
}

// Lays the changes over the base: a null value removes the key, another value replaces it or adds
// a key the base lacks, such as realAngle. An empty string is not null, so it stays in the record
// as an empty value.
EncodingCommandInput input(const QVariantMap& changes, const QString& pass = "only",
                           bool several = true)
{
    EncodingCommandInput in;
    in.encodage = baseEncodage();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it.value().isNull())
            in.encodage.remove(it.key());
        else
            in.encodage.insert(it.key(), it.value());
    }
    in.infoSource = baseSource();
    in.pass = pass;
    // The second pass has the first pass's identifier with a 2 added. The XviD rows depend on
    // this: both passes must name the statistics folder 200712241830052, so the first adds the 2
    // itself and the second uses its identifier as it is.
    in.uid = pass == "second" ? "200712241830052" : "20071224183005";
    in.mencoderPath = "/res/mencoder";
    in.tasksFolder = "/home/u/tasks.bundle";
    in.severalProcessors = several;
    // The worker decides the names; here the file is the destination's own.
    const QString destination = in.encodage.value("destination").toString();
    // The ending is appended, not swapped in, so Film.2007 gives Film.2007.avi. The second pass
    // has a fixed name of its own whatever the destination, while the subtitle base below keeps
    // the destination's name in both passes.
    in.outputFile = pass == "second" ? "/Users/Shared/Film 2.avi" : destination + ".avi";
    in.vobsubBase = destination;
    return in;
}

// A picture made alone, of a title of four chapters (0, 30, 60, 90.5 s; 120 s in all).
void makePictureApart(EncodingCommandInput& in)
{
    // Call this on an input that input() has already filled; it only adds the picture-alone flag,
    // the marks and the place for the edit list. The last mark falls on a half second, so lengths
    // show their fraction: chapters 2 to 3 last 90.5 - 30 = 60.5 s.
    in.pictureApart = true;
    in.chapterMarks = ChapterRange::parse("title playback time: 00:02:00  120.000 s\n"
                                          "[Chapter 01] 00:00:00.000\n"
                                          "[Chapter 02] 00:00:30.000\n"
                                          "[Chapter 03] 00:01:00.000\n"
                                          "[Chapter 04] 00:01:30.500\n");
    in.editListPath = "/home/u/tasks.bundle/20071224183005/chapters.edl";
}

} // namespace

// Qt Test runs the private slots and pairs a test with its rows by name: rules() is run once for
// each row of rules_data(). Renaming one of a pair without the other leaves the test without its
// rows.
class TestEncodingCommand : public QObject
{
    Q_OBJECT

private slots:
    // The one test that compares the whole line, so it also fixes the order of the options and the
    // spaces between them; the others look for fragments. Track 1 becomes -aid 128, and the
    // picture filters run crop, scale, dsize.
    void theExampleCommand()
    {
        const EncodingCommand c = EncodingCommandBuilder::build(input({}));
        QCOMPARE(
            c.command,
            QStringLiteral(
                "\"/res/mencoder\" dvd://1 -dvd-device \"/Volumes/FILM/VIDEO_TS\" -aid 128 -ac "
                "a52, "
                "-af volnorm=1 -oac mp3lame -lameopts br=128:cbr:vol=0:mode=0 -ovc lavc -lavcopts "
                "threads=2:vcodec=mpeg4:vbitrate=1000:keyint=75:vmax_b_frames=2:v4mv:vqmin=2:vqmax="
                "8:vhq "
                "-sws 0 -nosub -vf crop=704:560:8:8,scale=640:480,dsize=640:480 -o "
                "\"/Users/Shared/Film.avi\""));
        // 01:30:00 is 1 x 3600 + 30 x 60 = 5400 seconds. QCOMPARE wants the same type on both
        // sides, hence the qint64.
        QCOMPARE(c.dureeSec, qint64(5400));
        QVERIFY(c.problem.isEmpty());
        QVERIFY(c.workingFolder.isEmpty());
    }

    // The fragments in present must all appear and those in absent must not. Many have a space at
    // each end so that they match a whole option: " -aid 129 " would not be satisfied by -aid
    // 1290.
    void rules_data()
    {
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<bool>("several");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        QTest::newRow("XviD first pass")
            << QVariantMap{{"codecVideo", "2"}} << "first" << true
            << QStringList{":pass=1", "-passlogfile "
                                      "\"/home/u/tasks.bundle/200712241830052/xvid-twopass.stats\""}
            << QStringList{"-sub", "threads"};
        QTest::newRow("XviD second pass")
            << QVariantMap{{"codecVideo", "2"}} << "second" << true
            << QStringList{":pass=2",
                           "-passlogfile "
                           "\"/home/u/tasks.bundle/200712241830052/xvid-twopass.stats\"",
                           "-o \"/Users/Shared/Film 2.avi\""}
            << QStringList{};
        QTest::newRow("DivX 4 lavc passes")
            << QVariantMap{} << "first" << true << QStringList{":vhq:vpass=1"} << QStringList{};
        // Codec 0 gets no threads option even with several processors. The space after vqmax=8
        // makes sure the option list ends there.
        QTest::newRow("DivX 3 never threaded")
            << QVariantMap{{"codecVideo", "0"}} << "only" << true
            << QStringList{"-lavcopts vcodec=msmpeg4:vbitrate=1000:keyint=75:vqmin=2:vqmax=8 "}
            << QStringList{"threads"};
        // Codec 1 does take threads=2, but only when several processors are reported; here the
        // list must begin straight at vcodec.
        QTest::newRow("DivX 4 on one processor")
            << QVariantMap{} << "only" << false << QStringList{"-lavcopts vcodec=mpeg4"}
            << QStringList{"threads"};
        // Sound tracks are counted from 1 and mencoder's numbers here start at 128, so track 2 is
        // 128 + 2 - 1 = 129. Copied sound is not encoded again, so no lame options and no a52
        // decoder may remain.
        QTest::newRow("copy of track 2")
            << QVariantMap{{"processAudio", "1"}, {"pisteToEnc", "2"}} << "only" << true
            << QStringList{" -aid 129 -oac copy -mc 0 -noskip "} << QStringList{"lameopts", "a52"};
        QTest::newRow("no sound") << QVariantMap{{"processAudio", "2"}} << "only" << true
                                  << QStringList{" -nosound "} << QStringList{"-aid"};
        // canaux is not passed through as it stands: 2 becomes mode=3, while 0 and 1 keep their
        // number. typeDebit 1 turns cbr into abr, and the gain goes into vol.
        QTest::newRow("canaux 2 is mode 3, abr")
            << QVariantMap{{"canaux", "2"}, {"typeDebit", "1"}, {"gain", "3"}} << "only" << true
            << QStringList{"br=128:abr:vol=3:mode=3"} << QStringList{};
        QTest::newRow("canaux 1 is mode 1") << QVariantMap{{"canaux", "1"}} << "only" << true
                                            << QStringList{":mode=1 "} << QStringList{};
        // No chapter marks are given here, so the range goes to mencoder as written and timeToEnc
        // is left out. With marks the range is widened and cut, as the tests further down show.
        QTest::newRow("chapter range")
            << QVariantMap{{"whathToEncode", "2"}, {"chapterToEnc", "3-5"}, {"timeToEnc", "1234"}}
            << "only" << true << QStringList{" -chapter 3-5 "} << QStringList{"-endpos"};
        // 3725 seconds are 1 hour, 2 minutes and 5 seconds, written as 01:02:05.
        QTest::newRow("time span")
            << QVariantMap{{"whathToEncode", "1"}, {"timeToEnc", "3725"}} << "only" << true
            << QStringList{" -endpos 01:02:05 "} << QStringList{"-chapter"};
        // The order of the filters matters, since each works on the picture the one before it
        // hands over: deinterlacing first, then crop and scale, the extra filters, and dsize last.
        // The filters value brings its own leading comma, which joins it to the chain after scale.
        QTest::newRow("angle, frame rate, filters")
            << QVariantMap{{"realAngle", "2"},
                           {"framerate", "23.976"},
                           {"deinterlace", "1"},
                           {"filters", ",hqdn3d,unsharp=lc3x3:1.5"}}
            << "only" << true
            << QStringList{" -dvdangle 2 ", " -ofps 23.976 ",
                           " -vf "
                           "pp=md,crop=704:560:8:8,scale=640:480,hqdn3d,unsharp=lc3x3:1.5,dsize="
                           "640:480 "}
            << QStringList{};
        // Subtitle tracks count from 0, unlike sound tracks, so srcNum 0 is a real track and must
        // give -sid 0. The -nosub option has to go, or nothing would be drawn on the picture.
        QTest::newRow("DVD subtitles burnt")
            << QVariantMap{{"processSub", "1"},
                           {"whereSub", "0"},
                           {"srcNum", "0"},
                           {"lisser", "1"},
                           {"forceOnly", "1"},
                           {"paletteSRC", "/Volumes/FILM/VIDEO_TS/VTS_01_0.IFO"}}
            << "only" << true
            << QStringList{" -sid 0 -spuaa 4 -ifo \"/Volumes/FILM/VIDEO_TS/VTS_01_0.IFO\" "
                           "-forcedsubsonly "}
            << QStringList{"-nosub"};
        QTest::newRow("SRT burnt")
            << QVariantMap{{"processSub", "1"}, {"whereSub", "1"}, {"srtFile", "/subs/film.srt"}}
            << "only" << true << QStringList{" -sub \"/subs/film.srt\" "}
            << QStringList{"-nosub", "-sid"};
        // Subtitles are extracted once for the two passes, in the second. The output base has no
        // ending, and it is the destination's name, not that of the second pass's film.
        QTest::newRow("subtitles extracted in the second pass")
            << QVariantMap{{"processSub", "2"},
                           {"srcNum", "1"},
                           {"paletteSRC", "/dvd/VTS_01_0.IFO"}}
            << "second" << true
            << QStringList{" -sid 1 -ifo \"/dvd/VTS_01_0.IFO\" -vobsubout \"/Users/Shared/Film\" "}
            << QStringList{"-nosub"};
        QTest::newRow("not in the first")
            << QVariantMap{{"processSub", "2"},
                           {"srcNum", "1"},
                           {"paletteSRC", "/dvd/VTS_01_0.IFO"}}
            << "first" << true << QStringList{" -nosub "} << QStringList{"-vobsubout", "-sid"};
        QTest::newRow("H.264 best")
            << QVariantMap{{"codecVideo", "3"}, {"QetV", "2"}} << "only" << true
            << QStringList{" -ovc x264 -x264encopts bitrate=1000:cabac:deblock:frameref=3:subq=5 "}
            << QStringList{"-sws"};
        // Plain names go between double quotes. This one holds a double quote and a dollar sign,
        // so single quotes are expected: within them the shell expands nothing.
        QTest::newRow("awkward names quoted")
            << QVariantMap{{"destination", "/films/My \"best\" $film"}} << "only" << true
            << QStringList{" -o '/films/My \"best\" $film.avi'"} << QStringList{};
        QTest::newRow("dot in the destination")
            << QVariantMap{{"destination", "/films/Film.2007"}} << "only" << true
            << QStringList{" -o \"/films/Film.2007.avi\""} << QStringList{};
    }
    void rules()
    {
        QFETCH(QVariantMap, changes);
        QFETCH(QString, pass);
        QFETCH(bool, several);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        // The lists are checked on one built line, and a failure prints that line with the
        // fragment at fault, since the row's name alone would not show what was made.
        const EncodingCommand c = EncodingCommandBuilder::build(input(changes, pass, several));
        for (const QString& text : present)
            QVERIFY2(c.command.contains(text), qPrintable(c.command + "\n lacks: " + text));
        for (const QString& text : absent)
            QVERIFY2(!c.command.contains(text), qPrintable(c.command + "\n has: " + text));
    }

    void everyCodecAndQuality_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QString>("expected");
        // Three qualities for each of four codecs, in that order. Each text runs from -ovc to
        // -nosub without a gap, so an option too many between them fails as well. -sws 0 is
        // expected at levels 0 and 1 of codecs 1 to 3, never for codec 0 or at level 2.
        const QStringList expected = {
            " -ovc lavc -lavcopts vcodec=msmpeg4:vbitrate=1000:keyint=75 -nosub",
            " -ovc lavc -lavcopts vcodec=msmpeg4:vbitrate=1000:keyint=75:vqmin=2:vqmax=8 -nosub",
            " -ovc lavc -lavcopts vcodec=msmpeg4:vbitrate=1000:keyint=75:vqmin=2:vqmax=4:vhq "
            "-nosub",
            " -ovc lavc -lavcopts "
            "threads=2:vcodec=mpeg4:vbitrate=1000:keyint=75:vmax_b_frames=1:v4mv -sws 0 -nosub",
            " -ovc lavc -lavcopts "
            "threads=2:vcodec=mpeg4:vbitrate=1000:keyint=75:vmax_b_frames=2:v4mv:vqmin=2:vqmax=8:"
            "vhq -sws 0 -nosub",
            " -ovc lavc -lavcopts "
            "threads=2:vcodec=mpeg4:vbitrate=1000:keyint=75:vmax_b_frames=4:v4mv:vqmin=2:vqmax=4:"
            "vhq -nosub",
            " -ovc xvid -xvidencopts bitrate=1000:max_key_interval=75:max_bframes=0:me_quality=2 "
            "-sws 0 -nosub",
            " -ovc xvid -xvidencopts bitrate=1000:max_key_interval=75:max_bframes=0:me_quality=4 "
            "-sws 0 -nosub",
            " -ovc xvid -xvidencopts bitrate=1000:max_key_interval=75:max_bframes=0:me_quality=6 "
            "-nosub",
            " -ovc x264 -x264encopts bitrate=1000:nocabac -sws 0 -nosub",
            " -ovc x264 -x264encopts bitrate=1000:cabac -sws 0 -nosub",
            " -ovc x264 -x264encopts bitrate=1000:cabac:deblock:frameref=3:subq=5 -nosub"};
        // The place in the list is codec x 3 + quality: codec 2 at level 1 is entry 7, the XviD
        // line with me_quality=4. A text added or moved in the list shifts the rows after it.
        for (int codec = 0; codec < 4; ++codec) {
            for (int quality = 0; quality < 3; ++quality)
                QTest::addRow("codec %d level %d", codec, quality)
                    << QString::number(codec) << QString::number(quality)
                    << expected[codec * 3 + quality];
        }
    }
    void everyCodecAndQuality()
    {
        QFETCH(QString, codec);
        QFETCH(QString, quality);
        QFETCH(QString, expected);
        const EncodingCommand c =
            EncodingCommandBuilder::build(input({{"codecVideo", codec}, {"QetV", quality}}));
        QVERIFY2(c.command.contains(expected), qPrintable(c.command));
    }

    // Records are files anyone can edit: a value that is not what its key allows never reaches
    // the shell line, and the reason names the key.
    void malformedValuesRunNothing_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Each value tries another way out of its place: a command separator, two forms of command
        // substitution, a closing quote, a line break, a number far out of range, the %1 that
        // QString::arg replaces, and nothing at all.
        const QStringList hostile = {"25 ; touch PWNED ;",
                                     "$(touch PWNED)",
                                     "`touch PWNED`",
                                     "1\"; touch PWNED; \"",
                                     "1\ntouch PWNED",
                                     "-1000000",
                                     "%1",
                                     ""};
        // Not only numbers: crop, filters and fourcc are texts with a form of their own, and they
        // must refuse the same values. Sixteen keys with eight values make 128 cases, less the one
        // skipped below.
        const QStringList numbers = {"debitVideo", "largeur",      "hauteur",         "debitAudio",
                                     "gain",       "canaux",       "typeDebit",       "codecVideo",
                                     "QetV",       "processAudio", "framerate",       "crop",
                                     "filters",    "deinterlace",  "createRecapFile", "fourcc"};
        for (const QString& key : numbers) {
            for (int i = 0; i < hostile.size(); ++i) {
                if (key == "filters" && hostile[i].isEmpty())
                    continue; // no extra filter
                QTest::addRow("%s %d", qPrintable(key), i) << "encodage" << key << hostile[i];
            }
        }
        // The source record is checked as well as the settings; one value for each key is enough
        // to show that it is read with the same care.
        for (const char* key : {"angleSelected", "duree"})
            QTest::addRow("%s", key) << "infoSource" << QString(key) << hostile[1];
        // A path that begins with a dash could be taken by mencoder for an option, so the source
        // must be an absolute path.
        QTest::newRow("source not absolute") << "infoSource"
                                             << "path"
                                             << "-vf";
        // A well-formed number is not enough: the codecs tested above are 0 to 3, and 9 must be
        // refused, not replaced by a default.
        QTest::newRow("unknown codec") << "encodage"
                                       << "codecVideo"
                                       << "9";
        QTest::newRow("FourCC of five") << "encodage"
                                        << "fourcc"
                                        << "DIVX5";
    }
    void malformedValuesRunNothing()
    {
        QFETCH(QString, record);
        QFETCH(QString, key);
        QFETCH(QString, value);
        // The choice between the two maps yields a reference, so insert changes the record inside
        // the input and not a copy. The other values stay those of the base, which makes the key
        // under test the only possible reason for a refusal.
        EncodingCommandInput in = input({});
        (record == "encodage" ? in.encodage : in.infoSource).insert(key, value);
        if (key == "timeToEnc" || key == "chapterToEnc")
            in.encodage.insert("whathToEncode", "2");
        const EncodingCommand c = EncodingCommandBuilder::build(in);
        // A refusal has two halves: no command at all, so nothing half-built can be run, and a
        // problem text that holds the key's name.
        QVERIFY2(c.command.isEmpty(), qPrintable(c.command));
        QVERIFY2(c.problem.contains(key), qPrintable(c.problem));
    }

    // Where a key belongs to a choice, the row makes that choice too: a chapter range comes with
    // whathToEncode 2, a subtitle track with processSub. The remaining values are well formed, so
    // the problem can only name the key given.
    void rangeValuesAreChecked_data()
    {
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<QString>("key");
        QTest::newRow("chapters") << QVariantMap{{"whathToEncode", "2"},
                                                 {"timeToEnc", "60"},
                                                 {"chapterToEnc", "2-3; touch PWNED"}}
                                  << "chapterToEnc";
        // A number followed by a letter is refused; it is not read as 60.
        QTest::newRow("length") << QVariantMap{{"whathToEncode", "1"}, {"timeToEnc", "60s"}}
                                << "timeToEnc";
        QTest::newRow("angle") << QVariantMap{{"realAngle", "2 -o /tmp/x"}} << "realAngle";
        QTest::newRow("subtitle track")
            << QVariantMap{{"processSub", "1"}, {"srcNum", "0;x"}, {"paletteSRC", "/d/V.IFO"}}
            << "srcNum";
        // Only a title that starts with a number names a track. This one has none, so it is an
        // error, unlike the title in the next test.
        QTest::newRow("track title without a number")
            << QVariantMap{{"pisteToEnc", "$(touch PWNED)"}} << "pisteToEnc";
        QTest::newRow("palette not absolute")
            << QVariantMap{{"processSub", "2"}, {"srcNum", "0"}, {"paletteSRC", "-x"}}
            << "paletteSRC";
    }
    // A track is named by its title ("2-English (ac3)"); only its leading number is used.
    void trackTitleGivesOnlyItsNumber()
    {
        // The 2 gives -aid 129 and the rest of the title is dropped, not refused: titles are free
        // text, so the test is that nothing after the number reaches the line.
        const EncodingCommand c =
            EncodingCommandBuilder::build(input({{"pisteToEnc", "2-English; touch PWNED"}}));
        QVERIFY2(c.command.contains(" -aid 129 "), qPrintable(c.command));
        QVERIFY(!c.command.contains("PWNED"));
    }

    void rangeValuesAreChecked()
    {
        QFETCH(QVariantMap, changes);
        QFETCH(QString, key);
        const EncodingCommand c = EncodingCommandBuilder::build(input(changes));
        QVERIFY(c.command.isEmpty());
        QVERIFY2(c.problem.contains(key), qPrintable(c.problem));
    }

    // needCreateRecap belongs to the end of the work and needCreateRecap2 to its start. A single
    // pass does both; of two passes the first has the start and the second the end, so each is
    // still asked for once.
    void recapFlagsAndDuration_data()
    {
        QTest::addColumn<QString>("pass");
        QTest::addColumn<bool>("atEnd");
        QTest::addColumn<bool>("atStart");
        QTest::newRow("only") << "only" << true << true;
        QTest::newRow("first") << "first" << false << true;
        QTest::newRow("second") << "second" << true << false;
    }
    void recapFlagsAndDuration()
    {
        QFETCH(QString, pass);
        QFETCH(bool, atEnd);
        QFETCH(bool, atStart);
        const EncodingCommand c =
            EncodingCommandBuilder::build(input({{"createRecapFile", "1"}}, pass));
        QCOMPARE(c.needCreateRecap, atEnd);
        QCOMPARE(c.needCreateRecap2, atStart);
        // The base has createRecapFile at 0, and then neither flag may be set, whatever the pass.
        const EncodingCommand none = EncodingCommandBuilder::build(input({}, pass));
        QVERIFY(!none.needCreateRecap && !none.needCreateRecap2);
    }

    void secondesToMencoderFormat()
    {
        QCOMPARE(EncodingCommandBuilder::secondesToMencoderFormat(3725),
                 QStringLiteral("01:02:05"));
        // Zero still gives all three fields with two digits each.
        QCOMPARE(EncodingCommandBuilder::secondesToMencoderFormat(0), QStringLiteral("00:00:00"));
    }

    // A range to the title's end keeps its last frames (no skips to keep step), unless a forced
    // frame rate needs those skips; the film is told to cut the sound's tail.
    void rangeToTheTitlesEnd_data()
    {
        QTest::addColumn<QString>("chapters");
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<bool>("noSkips");
        QTest::addColumn<bool>("endsWithTitle");
        // The title has four chapters, so a range ending with 4 runs to the title's end. The range
        // 2-3 stops at the fourth mark, with film left after it, and keeps mencoder's usual
        // skipping.
        QTest::newRow("last chapter") << "4-4" << QVariantMap{} << true << true;
        QTest::newRow("second half") << "3-4" << QVariantMap{} << true << true;
        QTest::newRow("middle") << "2-3" << QVariantMap{} << false << false;
        // The two results part here: the range still ends with the title, but going to 23.976
        // needs frames to be skipped, so -noskip must be missing.
        QTest::newRow("forced frame rate")
            << "4-4" << QVariantMap{{"framerate", "23.976"}} << false << true;
    }
    void rangeToTheTitlesEnd()
    {
        QFETCH(QString, chapters);
        QFETCH(QVariantMap, changes);
        QFETCH(bool, noSkips);
        QFETCH(bool, endsWithTitle);
        changes.insert("whathToEncode", "2");
        changes.insert("chapterToEnc", chapters);
        changes.insert("timeToEnc", "30");
        EncodingCommandInput in = input(changes);
        in.chapterMarks = ChapterRange::parse("title playback time: 00:02:00  120.000 s\n"
                                              "[Chapter 01] 00:00:00.000\n"
                                              "[Chapter 02] 00:00:30.000\n"
                                              "[Chapter 03] 00:01:00.000\n"
                                              "[Chapter 04] 00:01:30.000\n");
        in.editListPath = "/home/u/tasks.bundle/20071224183005/chapters.edl";
        const EncodingCommand command = EncodingCommandBuilder::build(in);
        QVERIFY2(command.problem.isEmpty(), qPrintable(command.problem));
        // The text is matched in this order; copied sound writes the same two options the other
        // way round, so it would not satisfy this check.
        QCOMPARE(command.command.contains(" -noskip -mc 0"), noSkips);
        QCOMPARE(command.endsWithTitle, endsWithTitle);
        // No row starts at chapter 1, so there is always something before the first mark to leave
        // out, and an edit list must be named.
        QVERIFY(command.command.contains(" -edl "));
    }

    // A range of chapters is read to the end of the next one and cut at its own length, and
    // what comes before its first mark is skipped by an edit list.
    void chapterRanges_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("editList");
        QTest::newRow("first") << 1 << 1 << " -chapter 1-2 -endpos 30.000"
                               << "";
        // Chapters 2 to 3 run from 30.000 to 90.500, so the length is 60.500 and the reading goes
        // on into chapter 4. In the edit list a line holds a start, an end and an action, where 0
        // means skip: the first 30 seconds are left out.
        QTest::newRow("middle") << 2 << 3 << " -chapter 2-4 -endpos 60.500"
                                << "0.000 30.000 0\n";
        // There is no fifth chapter to read into, so the range stays at 4 and needs no -endpos:
        // the title's end stops it.
        QTest::newRow("last") << 4 << 4 << " -chapter 4"
                              << "0.000 90.500 0\n";
        // A range that goes past the last chapter, or has its ends reversed as in the next row,
        // gives empty options and an empty edit list; it is not shortened to fit.
        QTest::newRow("beyond") << 3 << 5 << ""
                                << "";
        QTest::newRow("backwards") << 3 << 2 << ""
                                   << "";
    }
    void chapterRanges()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, options);
        QFETCH(QString, editList);
        // tcprobe's report of the sample disc's first title, its third mark moved.
        const ChapterRange::Marks marks =
            ChapterRange::parse("DVD title 1/3: 4 chapter(s), 1 angle(s), title set 1\n"
                                "title playback time: 00:02:00  120.000 s\n"
                                "video: PAL 720x576, aspect 16:9, 25.000 fps, MPEG-2\n"
                                "[Chapter 01] 00:00:00.000\n[Chapter 02] 00:00:30.000\n"
                                "[Chapter 03] 00:01:00.000\n[Chapter 04] 00:01:30.500\n");
        // Marks are kept in milliseconds: 00:01:30.500 is 90500. The outer parentheses are needed
        // because QCOMPARE is a macro and would split its arguments at the commas inside the
        // braces.
        QCOMPARE(marks.startsMs, (QList<qint64>{0, 30000, 60000, 90500}));
        QCOMPARE(marks.titleMs, 120000);
        const ChapterRange::Range range = ChapterRange::range(marks, first, last);
        QCOMPARE(range.options, options);
        QCOMPARE(range.editList, editList);
        // A report without a title or chapters must give marks that say they are not valid, so
        // that a failed reading is not taken for a title without length.
        QVERIFY(!ChapterRange::parse("tcprobe: cannot open the DVD\n").isValid());
    }
    // A picture made alone (its sound cut apart): no sound options, every frame kept as it
    // comes, a seek to the title's start where it starts there (which the player needs to start
    // with a whole picture), the end just before the last picture's end, and no edit list.
    void pictureMadeAlone_data()
    {
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<QString>("range");
        QTest::addColumn<bool>("noSkips");
        // Each range text ends with -vf, the option that follows it, so a stray -endpos between
        // them would fail the row.
        QTest::newRow("the whole title") << QVariantMap{} << " -ss 0.010 -vf" << true;
        // The end is set 0.015 s before the length asked for: 40 - 0.015 = 39.985.
        QTest::newRow("a length") << QVariantMap{{"whathToEncode", "1"}, {"timeToEnc", "40"}}
                                  << " -ss 0.010 -endpos 39.985 -vf" << true;
        QTest::newRow("the first chapters")
            << QVariantMap{{"whathToEncode", "2"}, {"chapterToEnc", "1-2"}, {"timeToEnc", "60"}}
            << " -chapter 1-3 -ss 0.010 -endpos 59.985 -vf" << true;
        // The length comes from the marks, 90.5 - 30 = 60.500, and not from timeToEnc, which says
        // 61. The range starts inside the title, so there is no -ss.
        QTest::newRow("a middle range")
            << QVariantMap{{"whathToEncode", "2"}, {"chapterToEnc", "2-3"}, {"timeToEnc", "61"}}
            << " -chapter 2-4 -endpos 60.500 -vf" << true;
        QTest::newRow("the last chapter")
            << QVariantMap{{"whathToEncode", "2"}, {"chapterToEnc", "4-4"}, {"timeToEnc", "30"}}
            << " -chapter 4 -vf" << true;
        // The forced rate is reached by the player's skips and doubles.
        QTest::newRow("a forced frame rate")
            << QVariantMap{{"framerate", "23.976"}} << " -ss 0.010 -vf" << false;
    }
    void pictureMadeAlone()
    {
        QFETCH(QVariantMap, changes);
        QFETCH(QString, range);
        QFETCH(bool, noSkips);
        changes.insert("codecVideo", "2"); // XviD: the made-up first picture goes afterwards
        EncodingCommandInput in = input(changes);
        makePictureApart(in);
        const EncodingCommand command = EncodingCommandBuilder::build(in);
        QVERIFY2(command.problem.isEmpty(), qPrintable(command.problem));
        // -nosound must stand right before -ovc, which leaves no room for a sound option between
        // them.
        QVERIFY2(command.command.contains(" -nosound -ovc "), qPrintable(command.command));
        QVERIFY(!command.command.contains(" -oac ") && !command.command.contains(" -aid "));
        QVERIFY2(command.command.contains(range), qPrintable(command.command));
        // Here every row without a forced rate keeps all its frames, even the middle range, which
        // does not reach the title's end.
        QCOMPARE(command.command.contains(" -noskip -mc 0 "), noSkips);
        QVERIFY(!command.command.contains(" -edl ") && command.editList.isEmpty());
        QVERIFY(!command.pictureStartsFrameLate);
        // A VOB file needs no seek: the player starts it with its first whole picture.
        in.infoSource.insert("type", "Fichier vob");
        in.infoSource.insert("path", "/films/VTS_01_1.VOB");
        QVERIFY(!EncodingCommandBuilder::build(in).command.contains(" -ss "));
    }

    // With frames that refer across pictures (DivX 4's B-frames, H.264), the made-up picture a
    // chapter starts with cannot go afterwards: an edit list leaves it out, and the chapter's
    // first frame with it; the range ends a frame earlier for it. From the title's start a seek
    // is enough.
    void crossReferringPictureSkipsItsFirst_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("chapters");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("editList");
        // The same chapters with XviD end at 60.500. Here the end is 0.055 s earlier: one frame of
        // 0.040 s at 25 frames a second, and the 0.015 s margin. The edit list stops at 29.980, a
        // little before the mark at 30.000.
        QTest::newRow("DivX 4, a middle range")
            << "1"
            << "2-3"
            << " -chapter 2-4 -endpos 60.445 -edl \"/home/u/tasks.bundle/20071224183005/"
               "chapters.edl\" -hr-edl-seek"
            << "0.000 29.980 0\n";
        // The chapter runs to the title's end, so no -endpos is wanted; only the skip remains, up
        // to 90.480, which is 0.020 s before the mark at 90.500.
        QTest::newRow("H.264, the last chapter")
            << "3"
            << "4-4"
            << " -chapter 4 -edl \"/home/u/tasks.bundle/20071224183005/chapters.edl\" -hr-edl-seek"
            << "0.000 90.480 0\n";
        // Starting at the title's first chapter, H.264 gets the same range as XviD does above and
        // an empty edit list.
        QTest::newRow("H.264, the first chapters") << "3"
                                                   << "1-2"
                                                   << " -chapter 1-3 -ss 0.010 -endpos 59.985"
                                                   << "";
    }
    void crossReferringPictureSkipsItsFirst()
    {
        QFETCH(QString, codec);
        QFETCH(QString, chapters);
        QFETCH(QString, range);
        QFETCH(QString, editList);
        EncodingCommandInput in = input({{"codecVideo", codec},
                                         {"whathToEncode", "2"},
                                         {"chapterToEnc", chapters},
                                         {"timeToEnc", "60"},
                                         {"pass", "0"}});
        makePictureApart(in);
        const EncodingCommand command = EncodingCommandBuilder::build(in);
        // Adding -vf to the expected text makes sure nothing follows the range; for the last row
        // this also shows that no -edl was added.
        QVERIFY2(command.command.contains(range + " -vf"), qPrintable(command.command));
        QCOMPARE(command.editList, editList);
        // The flag must agree with the edit list: set when the first frame is left out, clear when
        // a seek does the work, so that whoever uses the result can tell the two apart.
        QCOMPARE(command.pictureStartsFrameLate, !editList.isEmpty());
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The moc file included after it
// is required because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestEncodingCommand)
#include "tst_EncodingCommand.moc"
