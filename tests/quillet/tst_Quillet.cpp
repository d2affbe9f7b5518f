/*
 * Runs the quillet command-line converter as a separate process and checks what a user would see:
 * its messages, its exit status and the subtitle file it writes. Nearly everything lives in one
 * table, where a row gives the arguments, the input bytes and the expected results; converts()
 * turns the row into real files and one run. Frame numbers in the rows are the time in seconds
 * multiplied by the frame rate, with the fraction dropped. Three exit codes are told apart: 0 for
 * success, 1 for a syntax error in the subtitles, and 255 for bad arguments or files that cannot
 * be opened or written.
 */
#include "TestHome.h"

#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

// Expected at the head of standard output in all runs, errors included. Both tests add it
// themselves, so the rows hold just what follows it.
const QByteArray kBanner =
    "QUILLET 0.11 - SRT to MicroDVD subtitle converter, from the Tevanor 3 team\n\n";
// The end time of 2.5 s is chosen to show rounding: 2.5 x 25 = 62.5 must give frame 62, not 63.
const QByteArray kHello = "1\n00:00:01,000 --> 00:00:02,500\nHello\n";

// Builds numbered subtitles, block i lasting from second 2i to second 2i + 1. Numbering starts at
// 1, so the default malformed value of 0 matches no block. The padding to two digits is a minimum:
// block 3000 starts at second 6000, written in full in the seconds field.
QByteArray blocks(int count, int malformed = 0)
{
    QByteArray srt;
    for (int i = 1; i <= count; ++i) {
        srt += QByteArray::number(i) + "\n";
        srt += i == malformed ? "00:00:%1,000 -> 00:00:99,000\n"
                              : QStringLiteral("00:00:%1,000 --> 00:00:%2,000\n")
                                    .arg(i * 2, 2, 10, QChar('0'))
                                    .arg(i * 2 + 1, 2, 10, QChar('0'))
                                    .toLatin1();
        srt += "Line " + QByteArray::number(i) + "\n\n";
    }
    return srt;
}

// The converted form of blocks() at 25 frames per second: 2i seconds is frame 50i, and one second
// more adds 25. Block 1 gives {50}{75}. The two functions must change together.
QByteArray expectedBlocks(int count)
{
    QByteArray sub;
    for (int i = 1; i <= count; ++i)
        sub += "{" + QByteArray::number(i * 50) + "}{" + QByteArray::number(i * 50 + 25) +
               "}Line " + QByteArray::number(i) + "\n";
    return sub;
}

} // namespace

class TestQuillet : public QObject
{
    Q_OBJECT

private slots:
    // In the output column null and empty differ: QByteArray() means the file is not looked at,
    // while QByteArray("") demands a file that exists and holds nothing.
    void converts_data()
    {
        QTest::addColumn<QStringList>("arguments"); // IN and OUT stand for the two files
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expectedOutput");   // null: no output file is checked
        QTest::addColumn<QByteArray>("expectedMessages"); // after the banner
        QTest::addColumn<int>("status");

        const QStringList files{"IN", "OUT"};
        QTest::newRow("25 fps by default") << files << kHello << QByteArray("{25}{62}Hello\n")
                                           << QByteArray("1 subtitles processed.\n") << 0;
        // 1 x 23.976 gives 23 and 2.5 x 23.976 = 59.94 gives 59, so the fraction is cut however
        // close it is to the next frame.
        QTest::newRow("-f23.976") << QStringList{"IN", "OUT", "-f23.976"} << kHello
                                  << QByteArray("{23}{59}Hello\n")
                                  << QByteArray("1 subtitles processed.\n") << 0;
        // Options may stand before the file names, and blanks around the number are accepted.
        QTest::newRow("options first")
            << QStringList{"-f 50 ", "IN", "OUT"} << kHello << QByteArray("{50}{125}Hello\n")
            << QByteArray("1 subtitles processed.\n") << 0;
        // -s gives the time at which the first subtitle must start, not the amount to add. Here 60
        // s becomes 10 s, so all times move by -50 s: A runs from 10 s to 12 s, frames 250 to 300.
        // B would start at -20 s and is held at 0, while its end at 15 s gives 375.
        QTest::newRow("-s shift, negative clamped")
            << QStringList{"IN", "OUT", "-s00:00:10,000"}
            << QByteArray(
                   "1\n00:01:00,000 --> 00:01:02,000\nA\n\n2\n00:00:30,000 --> 00:01:05,000\nB\n")
            << QByteArray("{250}{300}A\n{0}{375}B\n") << QByteArray("2 subtitles processed.\n")
            << 0;
        // A zero time means no shift at all. Taken as a start time it would have moved Hello to
        // {0}{37}.
        QTest::newRow("-s00:00:00,000 leaves times")
            << QStringList{"IN", "OUT", "-s00:00:00,000"} << kHello << QByteArray("{25}{62}Hello\n")
            << QByteArray("1 subtitles processed.\n") << 0;
        QTest::newRow("two text lines")
            << files << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nHello\nWorld\n\n")
            << QByteArray("{25}{50}Hello|World\n") << QByteArray("1 subtitles processed.\n") << 0;
        // The carriage returns must not reach the output, and the blanks around "Hello" are
        // trimmed too.
        QTest::newRow("CRLF file")
            << files
            << QByteArray("1\r\n00:00:01,000 --> 00:00:02,000\r\n  Hello "
                          "\r\nWorld\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nBye\r\n")
            << QByteArray("{25}{50}Hello|World\n{75}{100}Bye\n")
            << QByteArray("2 subtitles processed.\n") << 0;
        QTest::newRow("no final newline")
            << files << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nHello")
            << QByteArray("{25}{50}Hello\n") << QByteArray("1 subtitles processed.\n") << 0;
        QTest::newRow("ends with blank lines")
            << files << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nHello\n\n\n  \n")
            << QByteArray("{25}{50}Hello\n") << QByteArray("1 subtitles processed.\n") << 0;
        // Numbers and separators may have blanks or line breaks between them, so the timing need
        // not sit on a line of its own.
        QTest::newRow("separators spread over lines")
            << files << QByteArray("  1  00 :\n00: 01 , 000\n-->\n00:00:02,000\n Hello\n")
            << QByteArray("{25}{50}Hello\n") << QByteArray("1 subtitles processed.\n") << 0;
        // Blocks converted before the error stay in the output file, and the message gives the
        // number of the block that failed.
        QTest::newRow("syntax error in block 7 keeps 1-6")
            << files << blocks(8, 7) << expectedBlocks(6)
            << QByteArray("Syntax error at subtitle 7.\n") << 1;
        // The output file is created even though the first block already fails, so it is expected
        // to exist and be empty.
        QTest::newRow("no block number at all")
            << files << QByteArray("WEBVTT\n\n00:01.000 --> 00:02.000\nHi\n") << QByteArray("")
            << QByteArray("Syntax error at subtitle 1.\n") << 1;
        // A subtitle without text still counts and keeps its line; the blank line after its timing
        // ends it, so the 2 is read as the next block's number.
        QTest::newRow("block without text")
            << files
            << QByteArray(
                   "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n")
            << QByteArray("{25}{50}\n{75}{100}B\n") << QByteArray("2 subtitles processed.\n") << 0;
        QTest::newRow("UTF-8 byte-order mark")
            << files << QByteArray("\xEF\xBB\xBF") + kHello << QByteArray("{25}{62}Hello\n")
            << QByteArray("1 subtitles processed.\n") << 0;
        QTest::newRow("UTF-8 text")
            << files << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nÉté à Noël ♪\n")
            << QByteArray("{25}{50}Été à Noël ♪\n") << QByteArray("1 subtitles processed.\n") << 0;
        // Bytes that are not valid UTF-8 go through unchanged: the converter neither rejects nor
        // re-encodes them.
        QTest::newRow("Latin-1 text")
            << files << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n\xC9t\xE9\n")
            << QByteArray("{25}{50}\xC9t\xE9\n") << QByteArray("1 subtitles processed.\n") << 0;
        const QByteArray longLine(5000, 'a');
        // A long line is cut into pieces of at most 1023 bytes, joined by the same bar that marks
        // a line break: 4 x 1023 = 4092, which leaves 908 for the last piece.
        QTest::newRow("5000-character line in pieces")
            << files << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n") + longLine + "\nnext\n"
            << "{25}{50}" + QByteArray(1023, 'a') + "|" + QByteArray(1023, 'a') + "|" +
                   QByteArray(1023, 'a') + "|" + QByteArray(1023, 'a') + "|" +
                   QByteArray(908, 'a') + "|next\n"
            << QByteArray("1 subtitles processed.\n") << 0;
        // The text fills one piece exactly, so its line end is left over on its own. Taken for a
        // blank line it would end the block and lose "after".
        QTest::newRow("a 1023-character line: its line end does not end the block")
            << files
            << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n") + QByteArray(1023, 'b') +
                   "\nafter\n"
            << "{25}{50}" + QByteArray(1023, 'b') + "|after\n"
            << QByteArray("1 subtitles processed.\n") << 0;
        // The seconds field is too large for a 64-bit integer. The result is held at 25000000000
        // frames, which is 1000000000 s at 25 per second, instead of wrapping round.
        QTest::newRow("absurd numbers are bounded")
            << files << QByteArray("1\n00:00:01,000 --> 00:00:99999999999999999999,000\nBig\n")
            << QByteArray("{25}{25000000000}Big\n") << QByteArray("1 subtitles processed.\n") << 0;
        // Both products go far beyond the 64-bit limit of about 9.22e18, so start and end are held
        // at the same 9e18, which still fits.
        QTest::newRow("absurd frame rate is bounded")
            << QStringList{"IN", "OUT", "-f1e30"} << kHello
            << QByteArray("{9000000000000000000}{9000000000000000000}Hello\n")
            << QByteArray("1 subtitles processed.\n") << 0;
        QTest::newRow("empty file") << files << QByteArray() << QByteArray("")
                                    << QByteArray("0 subtitles processed.\n") << 0;

        // From here on the runs end with 255. A rate must be a usable number above zero, so zero,
        // letters, nothing at all and "nan" get the same message.
        QTest::newRow("-f0") << QStringList{"IN", "OUT", "-f0"} << kHello << QByteArray()
                             << QByteArray("Error, illegal FPS.\n") << 255;
        QTest::newRow("-fabc") << QStringList{"IN", "OUT", "-fabc"} << kHello << QByteArray()
                               << QByteArray("Error, illegal FPS.\n") << 255;
        QTest::newRow("-f") << QStringList{"IN", "OUT", "-f"} << kHello << QByteArray()
                            << QByteArray("Error, illegal FPS.\n") << 255;
        QTest::newRow("-fnan") << QStringList{"-fnan", "IN", "OUT"} << kHello << QByteArray()
                               << QByteArray("Error, illegal FPS.\n") << 255;
        QTest::newRow("-s without milliseconds")
            << QStringList{"IN", "OUT", "-s00:00:10"} << kHello << QByteArray()
            << QByteArray("Error, illegal time format.\n") << 255;
        QTest::newRow("unknown switch") << QStringList{"IN", "-x3", "OUT"} << kHello << QByteArray()
                                        << QByteArray("Error, unknown switch -x3.\n") << 255;
        QTest::newRow("too many files")
            << QStringList{"IN", "OUT", "third"} << kHello << QByteArray()
            << QByteArray("Error, too many files specified.\n") << 255;
        QTest::newRow("missing output") << QStringList{"IN"} << kHello << QByteArray()
                                        << QByteArray("You need to specify output file.\n") << 255;
        QTest::newRow("options only")
            << QStringList{"-f25"} << kHello << QByteArray()
            << QByteArray("You need to specify file to convert.\n") << 255;
        QTest::newRow("unreadable input")
            << QStringList{"/nonexistent/in.srt", "OUT"} << kHello << QByteArray()
            << QByteArray("Error, unable to open /nonexistent/in.srt for reading.\n") << 255;
        QTest::newRow("unwritable output")
            << QStringList{"IN", "/nonexistent/out.sub"} << kHello << QByteArray()
            << QByteArray("Error, unable to open /nonexistent/out.sub for writing.\n") << 255;
        // On Linux, /dev/full accepts an open but fails writes for lack of space. The input
        // converts normally, so the count is still printed before the error, and the exit status
        // must tell of the failure.
        QTest::newRow("full disk")
            << QStringList{"IN", "/dev/full"} << blocks(3000) << QByteArray()
            << QByteArray("3000 subtitles processed.\nError, unable to write /dev/full.\n") << 255;
    }
    void converts()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expectedOutput);
        QFETCH(QByteArray, expectedMessages);
        QFETCH(int, status);
        TestHome home;
        // The blank in the name checks that a path with a space works as a single argument.
        const QString in = home.filePath("in put.srt");
        const QString out = home.filePath("out.sub");
        QFile inFile(in);
        QVERIFY(inFile.open(QIODevice::WriteOnly));
        inFile.write(input);
        inFile.close();
        // The anchors limit the replacement to arguments that are exactly IN or OUT. A row that
        // gives a real path, such as /dev/full, keeps it.
        arguments.replaceInStrings(QRegularExpression("^IN$"), in);
        arguments.replaceInStrings(QRegularExpression("^OUT$"), out);

        QProcess quillet;
        quillet.start(QUILLET_PROGRAM, arguments);
        QVERIFY(quillet.waitForFinished(20000));
        // Checked before the exit code, because exitCode() means nothing after a crash.
        QCOMPARE(quillet.exitStatus(), QProcess::NormalExit);
        // Error messages are expected on standard output as well, and the whole text must match.
        // Comparing as QString makes a mismatch readable in the test log.
        QCOMPARE(QString::fromUtf8(quillet.readAllStandardOutput()),
                 QString::fromUtf8(kBanner + expectedMessages));
        QCOMPARE(quillet.exitCode(), status);
        if (!expectedOutput.isNull()) {
            QFile outFile(out);
            QVERIFY(outFile.open(QIODevice::ReadOnly));
            QCOMPARE(outFile.readAll(), expectedOutput);
        }
    }

    // Running it bare is a request for help, so the status is 0; options without a file, as in the
    // "options only" row, are an error instead.
    void usageWithoutArguments()
    {
        QProcess quillet;
        quillet.start(QUILLET_PROGRAM, {});
        QVERIFY(quillet.waitForFinished(5000));
        QCOMPARE(quillet.exitCode(), 0);
        QCOMPARE(quillet.readAllStandardOutput(),
                 kBanner + "usage: quillet <infile> <outfile> [-shh:mm:ss,ms] [-fn]\n\n"
                           "       -s - Reindex so that first subtitle starts at\n"
                           "            time hh:mm:ss,ms.\n"
                           "       -f - Movie FPS. Defaults to 25.\n");
    }
};

// The converter is a console program, so the test needs no display: this macro creates a
// QCoreApplication.
QTEST_GUILESS_MAIN(TestQuillet)
#include "tst_Quillet.moc"
