/*
 * Checks that parseMencoderProgress() turns a piece of mencoder's console output and a length in
 * seconds into a position, a percentage and a speed, or into nothing when the piece holds no
 * usable report. lines() feeds it single chunks from a table, while recordedRunInPipeChunks()
 * slices a recorded run at fixed sizes and carries the last position from slice to slice. The
 * parser gets each slice alone, so a report cut in two is not joined again.
 */
#include "workers/MencoderProgress.h"

#include <QFile>
#include <QTest>

class TestMencoderProgress : public QObject
{
    Q_OBJECT

private slots:
    void lines_data()
    {
        QTest::addColumn<QString>("chunk");
        QTest::addColumn<qint64>("dureeSec");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("fps");
        QTest::newRow("the encoder's line")
            << "Pos: 123.4s   3085f ( 5%)  25.63fps Trem:   8min 101mb  A-V:0.008 [1200:128]\r"
            << qint64(2468) << true << "5.00" << 123.4 << 25.63;
        // The percentage comes from the position and the given length, not from mencoder's own
        // figure: 8.0 s of 20 s is 40.00 although the line says 6%.
        QTest::newRow("captured from the sample DVD")
            << "Pos:   8.0s    203f ( 6%) 174.85fps Trem:   0min  12mb  A-V:0.069 [773:128]\r"
            << qint64(20) << true << "40.00" << 8.0 << 174.85;
        QTest::newRow("beyond the length") << "Pos: 130.0s 3250f (99%) 25.00fps Trem: 0min"
                                           << qint64(120) << true << "100.00" << 130.0 << 25.0;
        // A length of 0 cannot be divided by: a position past 0 then counts as 100, and position
        // 0, in the next row, as 0.
        QTest::newRow("unknown length")
            << "Pos:  12.0s 300f ( 1%) 25.00fps " << qint64(0) << true << "100.00" << 12.0 << 25.0;
        QTest::newRow("unknown length at 0")
            << "Pos:   0.0s 1f ( 0%) 0.00fps " << qint64(0) << true << "0.00" << 0.0 << 0.0;
        QTest::newRow("fps without %)")
            << "Pos:  12.0s 300f 25.00fps " << qint64(120) << true << "10.00" << 12.0 << 0.0;
        QTest::newRow("Pos: without s-space")
            << "Pos:  12.0" << qint64(120) << false << "" << 0.0 << 0.0;
        QTest::newRow("token cut at the end")
            << "Trem: 3min  A-V:0.01 [800:128]\rPo" << qint64(120) << false << "" << 0.0 << 0.0;
        // A chunk that stops right after "Pos:" still counts as a report, at position 0, while
        // digits with no "s " behind them, two rows up, give none.
        QTest::newRow("window past the chunk")
            << "frames Pos:" << qint64(120) << true << "0.00" << 0.0 << 0.0;
        QTest::newRow("first line counts")
            << "Pos:  10.0s 250f ( 8%) 25.00fps \rPos:  11.0s 275f ( 9%) 25.00fps \r" << qint64(100)
            << true << "10.00" << 10.0 << 25.0;
        QTest::newRow("no progress at all") << "Opening video filter: [scale w=640 h=480]\n"
                                            << qint64(100) << false << "" << 0.0 << 0.0;
    }
    void lines()
    {
        QFETCH(QString, chunk);
        QFETCH(qint64, dureeSec);
        QFETCH(bool, found);
        QFETCH(QString, percent);
        QFETCH(double, position);
        QFETCH(double, fps);
        const auto progress = parseMencoderProgress(chunk, dureeSec);
        QCOMPARE(progress.has_value(), found);
        if (!found)
            return;
        QCOMPARE(QString::number(progress->percent, 'f', 2), percent);
        // 123.4 has no exact float, so the expected value is narrowed to float as well before both
        // are compared as doubles.
        QCOMPARE(double(progress->position), double(float(position)));
        QCOMPARE(progress->fps, fps);
    }

    // The whole recorded run, cut as a pipe would cut it: positions only grow, the last is the end.
    void recordedRunInPipeChunks_data()
    {
        QTest::addColumn<int>("chunkSize");
        QTest::newRow("4096") << 4096;
        QTest::newRow("100") << 100;
        QTest::newRow("37") << 37;
    }
    void recordedRunInPipeChunks()
    {
        QFETCH(int, chunkSize);
        QFile recorded(QStringLiteral(TEVANOR_TEST_DATA "/mencoder-encode-dvd.txt"));
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        const QByteArray bytes = recorded.readAll();
        // Starts below 0 so that a first report at 0.0 s passes the check that positions only
        // grow.
        float last = -1;
        int reports = 0;
        for (qsizetype at = 0; at < bytes.size(); at += chunkSize) {
            const auto progress =
                parseMencoderProgress(QString::fromLatin1(bytes.mid(at, chunkSize)), 8);
            if (!progress)
                continue;
            ++reports;
            QVERIFY(progress->position >= last);
            QVERIFY(progress->percent >= 0 && progress->percent <= 100);
            last = progress->position;
        }
        QVERIFY(reports > 0);
        // The length given to the parser is 8 s, so the last report must lie within the final half
        // second or later.
        QVERIFY(last >= 7.5f);
    }
};

QTEST_GUILESS_MAIN(TestMencoderProgress)
#include "tst_MencoderProgress.moc"
