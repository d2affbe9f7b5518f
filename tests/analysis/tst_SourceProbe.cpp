/*
 * Feeds recorded and hand-written output of ffmpeg, tcprobe and mplayer to the SourceProbe parsers
 * and compares the strings, counts and lists they return. The parsers are given plain text, so
 * none of those programs is started. Each `_data` slot fills a table whose rows are run one by one
 * through the slot of the same name; cases that need several checks on one text stand alone. The
 * last test works on bytes instead: it copies the start of a sample VOB into a temporary home,
 * alters one byte and expects EncryptionCheck to tell the two states apart.
 */
#include "TestHome.h"
#include "analysis/EncryptionCheck.h"
#include "analysis/SourceProbe.h"
#include "foundation/Localizer.h"
#include "foundation/TextHelpers.h"

#include <QFile>
#include <QTest>

namespace {

// A file that cannot be opened yields an empty string, not a failure of its own, so it shows up as
// a mismatch in the comparison that uses it. Latin-1 maps every byte to one character, so odd
// bytes in a recording survive the reading.
QString recorded(const QString& name)
{
    QFile file(QStringLiteral(TEVANOR_TEST_DATA "/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

} // namespace

// The readers of what ffmpeg, tcprobe and mplayer print about a source, on output recorded from
// the real programs on the sample DVDs.
class TestSourceProbe : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. The expected track labels
    // contain language names such as "French", so they hold only with the English strings loaded.
    void init() { Localizer::instance().setLanguage("en"); }

    // The hundredths are cut off, and anything that gives no usable time becomes the placeholder
    // "--:--:--". The two long rows bracket the limit: exactly 50:00:00 is still accepted,
    // 51:10:00 is not.
    void vobDuration_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("duration");
        QTest::newRow("recorded") << recorded("ffmpeg-vob-info.txt") << "00:00:12";
        QTest::newRow("50 hours") << "  Duration: 50:00:00.00, start"
                                  << "50:00:00";
        QTest::newRow("more than 50 hours") << "  Duration: 51:10:00.00, start"
                                            << "--:--:--";
        QTest::newRow("no duration") << "Input #0, mpeg, from 'x.vob':"
                                     << "--:--:--";
        QTest::newRow("N/A") << "  Duration: N/A, start"
                             << "--:--:--";
    }
    void vobDuration()
    {
        QFETCH(QString, output);
        QFETCH(QString, duration);
        QCOMPARE(SourceProbe::vobDuration(output), duration);
    }

    void tcprobeReports_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("titles");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("angles");
        QTest::addColumn<QStringList>("chapters");
        // The title count is the number after the slash, so "1/3" gives 3. Chapter starts lose
        // their milliseconds: "00:00:30.000" becomes "00:00:30".
        QTest::newRow("full") << "DVD title 1/3: 4 chapter(s), 1 angle(s), title set 1\ntitle "
                                 "playback time: 00:02:00  120.000 s\n"
                                 "[Chapter 01] 00:00:00.000\n[Chapter 02] 00:00:30.000\n"
                              << 3 << "00:02:00"
                              << "1" << QStringList{"00:00:00", "00:00:30"};
        // A total of two digits shows that the whole number is read, 12 and not 1. With no
        // playback line and no chapter lines, the duration falls back to the placeholder and the
        // list stays empty.
        QTest::newRow("twelve titles") << "DVD title 1/12: 1 chapter(s), 2 angle(s), title set 1\n"
                                       << 12 << "--:--:--"
                                       << "2" << QStringList{};
        // -1 tells "no title line was found" apart from a real count, and the angle count is then
        // an empty string, not "0".
        QTest::newRow("no title line") << "tcprobe: cannot open the DVD\n"
                                       << -1 << "--:--:--"
                                       << "" << QStringList{};
    }
    void tcprobeReports()
    {
        QFETCH(QString, report);
        QFETCH(int, titles);
        QFETCH(QString, duration);
        QFETCH(QString, angles);
        QFETCH(QStringList, chapters);
        const auto read = SourceProbe::tcprobeReport(report);
        QCOMPARE(read.titleCount, titles);
        QCOMPARE(read.duration, duration);
        QCOMPARE(read.angleCount, angles);
        QCOMPARE(read.chapterStarts, chapters);
    }

    // "tcprobe -T all" of the sample disc, with the second title's set unreadable.
    void everyTitleInOneReport()
    {
        // Each "DVD title" line opens a new block. The second block has neither playback time nor
        // chapters, which shows that a title takes nothing over from its neighbours.
        const QString report = "tcprobe (Tevanor 3) - DVD probe of sample-dvd/pal/VIDEO_TS\n"
                               "DVD title 1/3: 4 chapter(s), 1 angle(s), title set 1\n"
                               "title playback time: 00:02:00  120.000 s\n"
                               "audio 1: language fr, format ac3, 2 channel(s), 48000 Hz, "
                               "448 kbit/s\n"
                               "audio 2: language de, format mp2, 2 channel(s), 48000 Hz\n"
                               "[Chapter 01] 00:00:00.000\n[Chapter 02] 00:00:30.000\n"
                               "DVD title 2/3: 1 chapter(s), 2 angle(s), title set 1\n"
                               "DVD title 3/3: 1 chapter(s), 1 angle(s), title set 2\n"
                               "title playback time: 00:00:20  20.000 s\n"
                               "[Chapter 01] 00:00:00.000\n";
        const auto titles = SourceProbe::tcprobeTitles(report);
        QCOMPARE(titles.size(), 3);
        QCOMPARE(titles[0].titleCount, 3);
        // The extra parentheses keep the commas of the braced list from being read as separate
        // arguments of the QCOMPARE macro.
        QCOMPARE(titles[0].chapterStarts, (QStringList{"00:00:00", "00:00:30"}));
        // The AC3 stream's own bitrate; the MP2 stream's is not said.
        QCOMPARE(titles[0].audioKbps, (QStringList{"448", "0"}));
        // The placeholder proves that the 00:02:00 of title 1 was not carried forward, nor the
        // 00:00:20 of title 3 pulled back.
        QCOMPARE(titles[1].duration, "--:--:--");
        QCOMPARE(titles[1].angleCount, "2");
        QVERIFY(titles[1].chapterStarts.isEmpty());
        QCOMPARE(titles[2].duration, "00:00:20");
        QCOMPARE(titles[2].chapterStarts, QStringList{"00:00:00"});
        // With no title line this returns an empty list, whereas tcprobeReport() on the same text
        // returns a report whose count is -1.
        QVERIFY(SourceProbe::tcprobeTitles("tcprobe: cannot open the DVD\n").isEmpty());
    }

    void longestTitle_data()
    {
        QTest::addColumn<QStringList>("durations");
        QTest::addColumn<int>("chosen");
        // The result is a title number counted from 1, so 2 means the second entry; 0 is left free
        // to mean that no duration could be read.
        QTest::newRow("longest wins") << QStringList{"00:00:12", "01:50:00", "00:20:00"} << 2;
        QTest::newRow("equal: the first") << QStringList{"00:10:00", "00:10:00"} << 1;
        // The placeholder must rank below any real time, even five seconds, and a list made only
        // of placeholders chooses nothing.
        QTest::newRow("no playback time never wins") << QStringList{"--:--:--", "00:00:05"} << 2;
        QTest::newRow("none readable") << QStringList{"--:--:--"} << 0;
    }
    void longestTitle()
    {
        QFETCH(QStringList, durations);
        QFETCH(int, chosen);
        QCOMPARE(SourceProbe::longestTitle(durations), chosen);
    }

    void pictureReports_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("title");
        QTest::addColumn<QString>("dimensions");
        QTest::addColumn<QString>("framerate");
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<int>("chapters");
        QTest::newRow("PAL title 1") << recorded("mplayer-pal-picture.txt") << 1 << "720x576 (PAL)"
                                     << "25.00 fps"
                                     << "16:9" << 4;
        // The terminal's analysis writes no still: the player's output is "null".
        QTest::newRow("PAL title 1, no still")
            << recorded("mplayer-pal-picture-nostill.txt") << 1 << "720x576 (PAL)"
            << "25.00 fps"
            << "16:9" << 4;
        QTest::newRow("NTSC") << recorded("mplayer-ntsc-picture.txt") << 1 << "720x480 (NTSC)"
                              << "29.97 fps"
                              << "16:9" << 4;
        // The title number is passed along with the text, and here it is 3 with one chapter
        // expected, against four for title 1.
        QTest::newRow("4:3 title 3")
            << recorded("mplayer-pal-title3-picture.txt") << 3 << "720x576 (PAL)"
            << "25.00 fps"
            << "4:3" << 1;
        // A VOB file is read as title 0 and has no chapters. Its ratio is still expected to be
        // filled in, as 16:9.
        QTest::newRow("VOB without aspect")
            << recorded("mplayer-vob-picture.txt") << 0 << "720x576 (PAL)"
            << "25.00 fps"
            << "16:9" << 0;
        // A size that is neither of the two DVD formats above gets no suffix in brackets. The
        // frame rate is cut and not rounded: 23.976 gives "23.97", where rounding would give
        // 23.98. The aspect 1.33:1 is turned into "4:3", and the chapter count is also found in
        // the sentence form "There are 12 chapters".
        QTest::newRow("other size, old chapter line")
            << "VO: [jpeg] 352x288 => 352x288 RGB\n[V] fps:23.976\nThere are 12 chapters in this "
               "DVD title.\nMovie-Aspect is 1.33:1"
            << 1 << "352x288"
            << "23.97 fps"
            << "4:3" << 12;
    }
    void pictureReports()
    {
        QFETCH(QString, text);
        QFETCH(int, title);
        QFETCH(QString, dimensions);
        QFETCH(QString, framerate);
        QFETCH(QString, ratio);
        QFETCH(int, chapters);
        const auto report = SourceProbe::pictureReport(text, title);
        QVERIFY(report.ok);
        QCOMPARE(report.dimensions, dimensions);
        QCOMPARE(report.framerate, framerate);
        QCOMPARE(report.ratio, ratio);
        QCOMPARE(report.chapterCount, chapters);
    }

    void failedPictureProbe()
    {
        // Five megabytes past the end of a short title: the player opened no output.
        QString noFrame = recorded("mplayer-pal-picture-nostill.txt");
        // Removes the whole "VO: [null]" line with its line break and leaves the rest of the
        // recording as it was, so the refusal below can only come from the missing output line.
        noFrame.replace(QRegularExpression("VO: \\[null\\][^\n]*\n"), QString());
        QVERIFY(!SourceProbe::framesWereShown(noFrame));
        QVERIFY(!SourceProbe::pictureReport(noFrame, 1).ok);
        QVERIFY(!SourceProbe::pictureReport("VO: [jpeg] 720x576", 1).ok); // no frame rate
    }

    void dvdTracksRecorded()
    {
        // Two runs of the player are combined: the first text describes the streams with format
        // and language, the second tells which stream numbers were really found.
        const auto tracks = SourceProbe::dvdTracks(recorded("mplayer-pal-picture.txt"),
                                                   recorded("mplayer-pal-audio.txt"));
        QCOMPARE(tracks.audioMenu, (QStringList{"1-French (ac3)", "2-English (ac3)"}));
        QCOMPARE(tracks.audioRecord, tracks.audioMenu);
        // Subtitles keep the player's own number, which starts at 0, while the first audio label
        // starts with 1.
        QCOMPARE(tracks.subtitleMenu, QStringList{"0 - English"});
    }

    void dvdTracksRules_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QStringList>("menu");
        QTest::addColumn<QStringList>("record");
        QTest::addColumn<QStringList>("subtitles");
        const QString fr = "audio stream: 0 format: ac3 (5.1) language: fr aid: 128.\n";
        const QString dts = "audio stream: 1 format: dts (5.1) language: en aid: 129.\n";
        // The number in a label is the aid minus 127, so 128, 129 and 130 give 1, 2 and 3. A
        // format other than ac3 or dts, here a52, is labelled "inc", and a language code without a
        // known name, here xx, is kept as it stands.
        QTest::newRow("formats and languages")
            << fr + dts +
                   "audio stream: 2 format: a52 (stereo) language: xx aid: 130.\nsubtitle ( sid ): "
                   "3 language: de\n"
            << "==> Found audio stream: 128\n==> Found audio stream: 129\n==> Found audio stream: "
               "130\n"
            << QStringList{"1-French (ac3)", "2-English (dts)", "3-xx (inc)"}
            << QStringList{"1-French (ac3)", "2-English (dts)", "3-xx (inc)"}
            << QStringList{"3 - German"};
        // The picture text announces aids 128 and 129, but the probe finds 129 and 130. French
        // then moves from 1 to 2, while English keeps 129 - 127 = 2. Both stay in the record list,
        // but the menu shows only the first entry with that number.
        QTest::newRow("numbering exception")
            << "audio stream: 0 format: ac3 (stereo) language: fr aid: 128.\naudio stream: 1 "
               "format: ac3 (stereo) language: en aid: 129.\n"
            << "==> Found audio stream: 129\n==> Found audio stream: 130\n"
            << QStringList{"2-French (ac3)"} << QStringList{"2-French (ac3)", "2-English (ac3)"}
            << QStringList{"No subtitles"};
        // The menu is sorted by number, while the record list keeps the order in which the player
        // printed the lines. The two lists can therefore differ in order and must not be indexed
        // with each other's positions.
        QTest::newRow("out of order")
            << dts + fr << "==> Found audio stream: 128\n==> Found audio stream: 129\n"
            << QStringList{"1-French (ac3)", "2-English (dts)"}
            << QStringList{"2-English (dts)", "1-French (ac3)"} << QStringList{"No subtitles"};
        // Eleven streams with aids 128 to 138 would give labels 1 to 11; both lists are expected
        // to stop at ten. The probe text is empty in this row, and the labels are then numbered
        // from the aids alone.
        QString eleven;
        for (int i = 0; i < 11; ++i)
            eleven += QString("audio stream: %1 format: ac3 (stereo) language: fr aid: %2.\n")
                          .arg(i)
                          .arg(128 + i);
        QStringList ten;
        for (int i = 1; i <= 10; ++i)
            ten << QString("%1-French (ac3)").arg(i);
        QTest::newRow("an eleventh line is ignored")
            << eleven << "" << ten << ten << QStringList{"No subtitles"};
    }
    void dvdTracksRules()
    {
        QFETCH(QString, picture);
        QFETCH(QString, probe);
        QFETCH(QStringList, menu);
        QFETCH(QStringList, record);
        QFETCH(QStringList, subtitles);
        const auto tracks = SourceProbe::dvdTracks(picture, probe);
        QCOMPARE(tracks.audioMenu, menu);
        QCOMPARE(tracks.audioRecord, record);
        QCOMPARE(tracks.subtitleMenu, subtitles);
    }

    // The MPEG track of the 4:3 title, as the player reports it: its title keeps the raw id the
    // command line needs, the user reads its rank and kind.
    void trackLabels_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("label");
        QTest::newRow("AC3") << "1-French (ac3)"
                             << "1-French (ac3)";
        QTest::newRow("DTS") << "2-English (dts)"
                             << "2-English (dts)";
        // MPEG streams have aids from 0, so aid 0 gives 0 - 127 = -127 and aid 1 gives -126. The
        // label turns these back into ranks 1 and 2.
        QTest::newRow("first MPEG") << "-127-German (inc)"
                                    << "1-German (MPEG)";
        QTest::newRow("second MPEG") << "-126-xx (inc)"
                                     << "2-xx (MPEG)";
        // LPCM streams have aids from 160: 160 - 127 = 33, shown as rank 1. The number decides the
        // kind here, since "inc" says nothing about it; the row below has "inc" with the number 3
        // and stays unchanged.
        QTest::newRow("LPCM") << "33-French (inc)"
                              << "1-French (LPCM)";
        QTest::newRow("AC3 named otherwise") << "3-xx (inc)"
                                             << "3-xx (inc)";
    }
    void trackLabels()
    {
        QFETCH(QString, title);
        // QTEST compares with the "label" column of the current row directly, which is why that
        // column is not fetched.
        QTEST(SourceProbe::trackLabel(title), "label");
    }
    void mpegTrackOfTheRecordedTitle()
    {
        const auto tracks =
            SourceProbe::dvdTracks(recorded("mplayer-pal-title3-picture.txt"), QString());
        QCOMPARE(SourceProbe::trackLabels(tracks.audioMenu), QStringList{"1-German (MPEG)"});
        // Adding 127 to the leading number must give back the player's aid, here -127 + 127 = 0.
        // This works only if the minus sign is read as part of the number and not as a separator.
        QCOMPARE(TextHelpers::leadingNumber(tracks.audioMenu.value(0)) + 127, 0);
    }

    void vobTracks()
    {
        const auto tracks = SourceProbe::vobTracks(recorded("mplayer-vob-picture.txt"));
        QCOMPARE(tracks.audioMenu, (QStringList{"1", "2"}));
        // The VOB report has no languages, so the entries are bare numbers. For MPEG stream 0 the
        // two lists differ: the menu keeps the raw -127, the record list holds the rank 1.
        const auto mpeg = SourceProbe::vobTracks("==> Found audio stream: 0\n");
        QCOMPARE(mpeg.audioMenu, QStringList{"-127"});
        QCOMPARE(mpeg.audioRecord, QStringList{"1"});
    }

    void automaticChoice()
    {
        // The choosers return a position in the list counted from 0, not the number in the label:
        // 2 stands for "3-English (ac3)". The language is matched without regard to case, and -1
        // means that no track fits.
        const QStringList audio{"1-English (dts)", "2-French (ac3)", "3-English (ac3)"};
        QCOMPARE(SourceProbe::chooseAudio(audio, "english"), 2); // never DTS
        QCOMPARE(SourceProbe::chooseAudio(audio, "German"), -1);
        QCOMPARE(SourceProbe::chooseSubtitle({"0 - French", "1 - English"}, "English"), 1);
    }

    void scrambledPacketsAreSeen()
    {
        TestHome home;
        QFile source(QStringLiteral(TEVANOR_SAMPLE_DVD "/VIDEO_TS/VTS_02_1.VOB"));
        if (!source.open(QIODevice::ReadOnly))
            QSKIP("the sample DVD is built by the integration run");
        // DVD packs are 2048 bytes long, so this takes at most 64 whole packs and cuts none in the
        // middle.
        QByteArray packs = source.read(64 * 2048);
        const QString clear = home.filePath("clear.vob");
        QFile out(clear);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(packs);
        // Closing writes out what is still buffered; the check opens the file by its path and
        // would otherwise see less of it. Opening the same QFile again with WriteOnly below
        // empties it first, so the altered packs replace the clear ones.
        out.close();
        QVERIFY(!EncryptionCheck::hasScrambledPackets(clear));
        // Set the scrambling bits of the first video PES packet.
        const qsizetype pes = packs.indexOf(QByteArray("\x00\x00\x01\xE0", 4));
        // The length 4 in the search above is needed because the pattern begins with zero bytes,
        // which would end an ordinary C string at once. indexOf() returns -1 when nothing is
        // found, and that must not be used as an offset.
        QVERIFY(pes > 0);
        // The start code takes four bytes and the packet length two, so the flags stand at offset
        // 6. The scrambling control is the bit pair 0x30 there; setting 0x10 makes it non-zero and
        // leaves the other bits alone.
        packs[pes + 6] = char(packs[pes + 6] | 0x10);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(packs);
        out.close();
        QVERIFY(EncryptionCheck::hasScrambledPackets(clear));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included after it because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSourceProbe)
#include "tst_SourceProbe.moc"
