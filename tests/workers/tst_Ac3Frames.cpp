#include "workers/Ac3Frames.h"

#include <QFile>
#include <QTest>

namespace {

QByteArray captured(const char* name)
{
    QFile file(QStringLiteral(TEVANOR_TEST_DATA "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Mended
{
    QList<QByteArray> frames;
    int mended = 0;
};

// The stream handed over in pieces of `piece` bytes, as an AVI's chunks hold it.
Mended mend(const QByteArray& stream, int piece)
{
    Mended result;
    Ac3Mender mender([&result](const QByteArray& frame) {
        result.frames << frame;
        return true;
    });
    for (qsizetype at = 0; at < stream.size(); at += piece)
        mender.add(stream.mid(at, piece));
    mender.finish();
    result.mended = mender.mended();
    return result;
}

} // namespace

// A copied AC3 track made of whole frames again: six frames of 768 bytes (48 kHz, 192 kbit/s)
// made by ffmpeg's encoder, cut as mencoder cuts them.
class TestAc3Frames : public QObject
{
    Q_OBJECT

private:
    QByteArray m_six = captured("six-frames-48k.ac3");
    QByteArray frame(int n) const { return m_six.mid(n * 768, 768); }

private slots:
    void initTestCase() { QCOMPARE(m_six.size(), 6 * 768); }

    void frameSizes_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("48 kHz") << m_six << QList<int>{768, 768, 768, 768, 768, 768};
        // 44.1 kHz frames are a word longer every other one.
        QTest::newRow("44.1 kHz") << captured("frames-44k.ac3")
                                  << QList<int>{834, 836, 836, 836, 836};
    }
    void frameSizes()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QList<int>, sizes);
        int at = 0;
        for (int size : sizes) {
            QCOMPARE(Ac3Mender::frameSize(stream.constData() + at, int(stream.size()) - at), size);
            at += size;
        }
        QCOMPARE(at, stream.size());
        QCOMPARE(Ac3Mender::frameSize("\x0b\x78\0\0\x10", 5), 0);
    }

    // What mencoder leaves, and what the mender makes of it, whatever the chunks' sizes.
    void mending_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<int>>("made"); // which source frame each output frame is
        QTest::addColumn<int>("mended");
        QTest::newRow("whole") << m_six << QList<int>{0, 1, 2, 3, 4, 5} << 0;
        // The second frame cut into at the start (292 bytes dropped), a piece at the end.
        QTest::newRow("as mencoder copies")
            << frame(0) + frame(1).left(476) + frame(2) + frame(3) + frame(4) + frame(5).left(292)
            << QList<int>{0, 0, 2, 3, 4} << 2;
        // A cut that leaves more than a frame's length of two frames run together.
        QTest::newRow("a long cut")
            << frame(0) + frame(1).left(600) + frame(2).right(500) + frame(3) + frame(4)
            << QList<int>{0, 0, 3, 4} << 1;
        QTest::newRow("bytes before the first frame")
            << frame(2).right(100) + frame(3) + frame(4) << QList<int>{3, 4} << 1;
        QTest::newRow("the first frame cut into")
            << frame(0).left(300) + frame(1) + frame(2) << QList<int>{1, 2} << 1;
    }
    void mending()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QList<int>, made);
        QFETCH(int, mended);
        for (int piece : {100, 768, 1244, 100000}) {
            const Mended result = mend(stream, piece);
            QCOMPARE(result.mended, mended);
            QCOMPARE(result.frames.size(), made.size());
            for (int i = 0; i < made.size(); ++i)
                QVERIFY2(result.frames[i] == frame(made[i]),
                         qPrintable(QStringLiteral("piece %1, frame %2").arg(piece).arg(i)));
        }
    }
};

QTEST_GUILESS_MAIN(TestAc3Frames)
#include "tst_Ac3Frames.moc"
