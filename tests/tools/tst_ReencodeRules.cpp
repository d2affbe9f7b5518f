/*
 * Checks the arithmetic behind the re-encoding's choices: the bitrate for a target size, the
 * height that follows a width, and the crop and band filters. The functions are called with plain
 * values and share no state, so the cases can run in any order.
 */
#include "tools/ReencodeRules.h"

#include <QTest>

using namespace ReencodeRules;

// The re-encoding's rules, as a table of the cases that decide them.
class TestReencodeRules : public QObject
{
    Q_OBJECT

private slots:
    void bitrateForASize_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<int>("audio");
        QTest::addColumn<int>("bitrate"); // -1: none can be offered
        // The sound's rate comes off in full: 1074 for the same film without sound, 1074 − 128 =
        // 946 with it.
        QTest::newRow("CD, 90 min, MP3") << qint64(700) << qint64(5400) << 128 << 946;
        QTest::newRow("CD, 90 min, no sound") << qint64(700) << qint64(5400) << 0 << 1074;
        QTest::newRow("capped") << qint64(4000) << qint64(600) << 128 << 3000;
        // 1 MB over 5400 s is under 2 kbit/s, less than the sound takes. The answer is a rate of
        // 0, which differs from the missing value of the next two rows.
        QTest::newRow("sound larger than the file") << qint64(1) << qint64(5400) << 128 << 0;
        QTest::newRow("unknown length") << qint64(700) << qint64(0) << 128 << -1;
        QTest::newRow("no size") << qint64(0) << qint64(600) << 128 << -1;
    }
    void bitrateForASize()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, seconds);
        QFETCH(int, audio);
        QFETCH(int, bitrate);
        QCOMPARE(bitrateForSize(size, seconds, audio).value_or(-1), bitrate);
    }

    void heightKeepsTheProportions_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("PAL to 640") << QSize(720, 576) << 640 << 512;
        // 480 × 512 ÷ 720 = 341.3, which is nearer to 336 (21 × 16) than to 352.
        QTest::newRow("NTSC to 512") << QSize(720, 480) << 512 << 336;
        QTest::newRow("PAL to 512: 416 is nearer than 400") << QSize(720, 576) << 512 << 416;
        QTest::newRow("no source") << QSize() << 512 << 0;
    }
    void heightKeepsTheProportions()
    {
        QFETCH(QSize, source);
        QFETCH(int, width);
        QFETCH(int, height);
        QCOMPARE(heightFollowingRatio(source, width), height);
    }

    void cropAndBands()
    {
        QCOMPARE(blackBands(40), ",expand=0:-80:0:40");
        // Without bands the text is empty, comma included, so it can be appended to a filter chain
        // as it is.
        QCOMPARE(blackBands(0), "");
        QCOMPARE(cropFilter(QSize(720, 576), 8, 8, 8, 8), "crop=704:560:8:8");
        QCOMPARE(adaptedSide(640, 16, 720), 624);  // 640 − 14.2 = 625.8 → 624
        QCOMPARE(adaptedSide(512, 144, 576), 384); // a quarter of the height cropped
        // A source side of 0 leaves the size unchanged instead of being divided by.
        QCOMPARE(adaptedSide(512, 0, 0), 512);
    }
};

QTEST_GUILESS_MAIN(TestReencodeRules)
#include "tst_ReencodeRules.moc"
