#include "mediatools/TitleSound.h"

#include <QByteArray>
#include <QList>
#include <QTest>

namespace {

// A DVD-like program stream made here, so that every time in it is known: 2048-byte packs, the
// picture's first packet at a chosen time, and AC3 frames (of 768 bytes, 32 ms at 48 kHz) in
// private stream 1 packets that start before it, as a disc muxes its sound ahead.
constexpr int kClock = 90000;
constexpr int kAc3Frame = 768;
constexpr int kAc3Ticks = 2880; // 1536 samples at 48 kHz

QByteArray pts(qint64 value)
{
    QByteArray p(5, '\0');
    p[0] = char(0x21 | ((value >> 29) & 0x0E));
    p[1] = char((value >> 22) & 0xFF);
    p[2] = char(((value >> 14) & 0xFE) | 1);
    p[3] = char((value >> 7) & 0xFF);
    p[4] = char(((value << 1) & 0xFE) | 1);
    return p;
}

QByteArray pes(int stream, const QByteArray& payload, qint64 time = -1)
{
    QByteArray header("\x81", 1);
    header += time >= 0 ? QByteArray("\x80\x05", 2) + pts(time) : QByteArray("\x00\x00", 2);
    const QByteArray body = header + payload;
    QByteArray p("\x00\x00\x01", 3);
    p += char(stream);
    p += char(body.size() >> 8);
    p += char(body.size() & 0xFF);
    return p + body;
}

// A pack holding `packets`, padded to 2048 bytes with a padding packet; its header with three
// bytes of stuffing, as some muxers write.
QByteArray pack(const QList<QByteArray>& packets, bool stuffed = false)
{
    QByteArray p("\x00\x00\x01\xBA\x44\x00\x04\x00\x04\x01\x01\x89\xC3\xF8", 14);
    if (stuffed) {
        p[13] = char(0xFB);
        p += QByteArray(3, char(0xFF));
    }
    for (const QByteArray& packet : packets)
        p += packet;
    const int room = 2048 - int(p.size()) - 6;
    Q_ASSERT(room >= 0);
    p += QByteArray("\x00\x00\x01\xBE", 4);
    p += char(room >> 8);
    p += char(room & 0xFF);
    return p + QByteArray(room, char(0xFF));
}

// AC3 frame number `n`: a 48 kHz, 192 kbit/s header, then `n` in its body to tell it apart.
QByteArray ac3Frame(int n)
{
    QByteArray f(kAc3Frame, '\0');
    f[0] = 0x0B;
    f[1] = 0x77;
    f[4] = 0x14; // 48 kHz, 192 kbit/s: 768 bytes
    f[5] = 0x40; // bsid 8
    f[6] = char(n >> 8);
    f[7] = char(n & 0xFF);
    return f;
}

struct Stream
{
    QByteArray bytes;
    QList<int> frameOfPacket; // for checks: the first whole frame of each sound packet
};

// `frames` AC3 frames of sub-stream 0x80, the first heard at `soundStart`; the picture's first
// packet (at `pictureAt`) goes after the sound packet `videoAfter`. Each sound packet holds
// 1000 bytes of the stream, so frames straddle packets as on a disc.
struct Options
{
    int untimed = 0;      // the first sound packets that carry no time
    bool stuffed = false; // packs with stuffing
};

Stream program(int frames, qint64 soundStart, qint64 pictureAt, int videoAfter = 2,
               const Options& options = {})
{
    QByteArray track;
    for (int n = 0; n < frames; ++n)
        track += ac3Frame(n);
    Stream s;
    const int chunk = 1000;
    for (int at = 0, packet = 0; at < track.size(); at += chunk, ++packet) {
        const QByteArray data = track.mid(at, chunk);
        // The first frame that starts in this packet, and where, counted from the pointer's
        // last byte.
        const int firstFrame = (at + kAc3Frame - 1) / kAc3Frame;
        const int offset = firstFrame * kAc3Frame - at;
        QByteArray payload;
        payload += char(0x80);
        payload += char(1);
        const int pointer = offset < data.size() ? offset + 1 : 0;
        payload += char(pointer >> 8);
        payload += char(pointer & 0xFF);
        payload += data;
        const qint64 time = pointer && packet >= options.untimed
                                ? (soundStart + qint64(firstFrame) * kAc3Ticks) % (1LL << 33)
                                : -1;
        QList<QByteArray> packets{pes(0xBD, payload, time)};
        if (packet == videoAfter)
            packets << pes(0xE0, QByteArray(16, '\x55'), pictureAt);
        s.bytes += pack(packets, options.stuffed);
        s.frameOfPacket << firstFrame;
    }
    return s;
}

struct Cut
{
    bool ok = false;
    QList<int> frames; // the numbers of the frames written, in order
    double offsetMs = 0;
    QString error;
};

Cut cut(const QByteArray& stream, double seconds, double shiftMs = 0, bool atOrBefore = false,
        int piece = 0)
{
    Cut result;
    QByteArray written;
    TitleSound::Cutter cutter(
        128, seconds,
        [&written](const unsigned char* bytes, size_t size) {
            written.append(reinterpret_cast<const char*>(bytes), qsizetype(size));
            return true;
        },
        shiftMs, atOrBefore);
    const qsizetype step = piece > 0 ? piece : stream.size();
    for (qsizetype at = 0; at < stream.size() && !cutter.done(); at += step)
        cutter.feed(reinterpret_cast<const unsigned char*>(stream.constData()) + at,
                    size_t(qMin(step, stream.size() - at)));
    result.ok = cutter.finish();
    result.error = QString::fromStdString(cutter.error());
    result.offsetMs = cutter.startOffsetMs();
    for (qsizetype at = 0; at + kAc3Frame <= written.size(); at += kAc3Frame)
        result.frames << (uchar(written[at + 6]) << 8 | uchar(written[at + 7]));
    return result;
}

} // namespace

class TestTitleSound : public QObject
{
    Q_OBJECT

private slots:
    // Which frame the cut starts with, and how many follow, for a picture at various times
    // against the sound's frames: the nearest, or the one at or before it, then as many as the
    // picture lasts.
    void startsWithTheFrameOfThePicture_data()
    {
        QTest::addColumn<qint64>("pictureAt"); // 90 kHz, the sound's first frame at 0
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("shiftMs");
        QTest::addColumn<bool>("atOrBefore");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("offsetMs");
        // Frames every 32 ms: the picture at 310 ms falls 22 ms after frame 9 and 10 ms before
        // frame 10.
        QTest::newRow("nearest") << qint64(27900) << 1.0 << 0.0 << false << 10 << 31 << 10.0;
        QTest::newRow("at or before") << qint64(27900) << 1.0 << 0.0 << true << 9 << 32 << -22.0;
        QTest::newRow("on a frame")
            << qint64(8 * kAc3Ticks) << 0.32 << 0.0 << false << 8 << 10 << 0.0;
        // A made-up picture shown first: the sound starts a frame of picture (40 ms) earlier.
        QTest::newRow("a frame before")
            << qint64(27900) << 1.0 << -40.0 << true << 8 << 32 << -14.0;
        QTest::newRow("to the end") << qint64(27900) << 0.0 << 0.0 << false << 10 << 50 << 10.0;
    }
    void startsWithTheFrameOfThePicture()
    {
        QFETCH(qint64, pictureAt);
        QFETCH(double, seconds);
        QFETCH(double, shiftMs);
        QFETCH(bool, atOrBefore);
        QFETCH(int, first);
        QFETCH(int, count);
        QFETCH(double, offsetMs);
        const Stream s = program(60, 0, pictureAt, 12);
        const Cut c = cut(s.bytes, seconds, shiftMs, atOrBefore);
        QVERIFY2(c.ok, qPrintable(c.error));
        QCOMPARE(c.frames.value(0, -1), first);
        QCOMPARE(c.frames.size(), count);
        // Whole frames, one after the other.
        for (int i = 1; i < c.frames.size(); ++i)
            QCOMPARE(c.frames[i], c.frames[i - 1] + 1);
        QVERIFY2(qAbs(c.offsetMs - offsetMs) < 0.05, qPrintable(QString::number(c.offsetMs)));
    }

    // A sound that starts after the picture starts late, as the disc has it.
    void soundAfterThePicture()
    {
        const Stream s = program(60, 9000, 0, 0);
        const Cut c = cut(s.bytes, 0.6);
        QVERIFY(c.ok);
        QCOMPARE(c.frames.first(), 0);
        QCOMPARE(c.frames.size(), 16);
        QCOMPARE(c.offsetMs, 100.0);
    }

    // However the stream arrives (a byte at a time, pieces that cut packs and packets), the cut
    // is the same.
    void piecesOfAnySize_data()
    {
        QTest::addColumn<int>("piece");
        QTest::newRow("a byte") << 1;
        QTest::newRow("odd pieces") << 777;
        QTest::newRow("packs") << 2048;
    }
    void piecesOfAnySize()
    {
        QFETCH(int, piece);
        const Stream s = program(40, 1000, 27000, 3, {0, true});
        const Cut whole = cut(s.bytes, 0.5);
        const Cut pieces = cut(s.bytes, 0.5, 0, false, piece);
        QVERIFY(whole.ok && pieces.ok);
        QCOMPARE(pieces.frames, whole.frames);
        QCOMPARE(pieces.offsetMs, whole.offsetMs);
    }

    // A damaged frame is skipped as a decoder skips it, and the frames after it still come
    // whole.
    void damagedFrameIsSkipped()
    {
        Stream s = program(40, 0, 0, 0);
        // Break the sync word of frame 5 (it lies in the fourth packet).
        const QByteArray sync("\x0B\x77\x00\x00\x14\x40\x00\x05", 8);
        const qsizetype at = s.bytes.indexOf(sync);
        QVERIFY(at > 0);
        s.bytes[at] = 0;
        const Cut c = cut(s.bytes, 0);
        QVERIFY(c.ok);
        QVERIFY(!c.frames.contains(5));
        QCOMPARE(c.frames.first(), 0);
        QVERIFY(c.frames.contains(6));
        QCOMPARE(c.frames.last(), 39);
    }

    // A start is found by the times of the packets that have one: sound packets without a time
    // before it, a damaged frame before it, or a clock that comes back to 0 in the middle do not
    // keep the cut from starting at the frame of the picture.
    void startsWhereTheTimesSay_data()
    {
        QTest::addColumn<qint64>("soundStart");
        QTest::addColumn<int>("untimed");
        QTest::addColumn<int>("damaged"); // a frame whose header is broken, or -1
        QTest::newRow("untimed packets first") << qint64(0) << 4 << -1;
        // The frame after it is not the first of its packet: its time is not known.
        QTest::newRow("a damaged frame before") << qint64(0) << 0 << 0;
        QTest::newRow("the clock comes back to 0")
            << qint64((1LL << 33) - 10 * kAc3Ticks) << 0 << -1;
    }
    void startsWhereTheTimesSay()
    {
        QFETCH(qint64, soundStart);
        QFETCH(int, untimed);
        QFETCH(int, damaged);
        // The picture 310 ms after the first frame: frame 10 is nearest.
        Stream s =
            program(60, soundStart, (soundStart + 27900) % (1LL << 33), 12, {untimed, false});
        if (damaged >= 0) {
            QByteArray sync("\x0B\x77\x00\x00\x14\x40\x00", 7);
            sync += char(damaged);
            const qsizetype at = s.bytes.indexOf(sync);
            QVERIFY(at > 0);
            s.bytes[at] = 0;
        }
        const Cut c = cut(s.bytes, 1.0);
        QVERIFY2(c.ok, qPrintable(c.error));
        QCOMPARE(c.frames.value(0, -1), 10);
        QCOMPARE(c.frames.size(), 31);
        QCOMPARE(c.offsetMs, 10.0);
    }

    void streamsThatCannotBeCut_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("track");
        QTest::addColumn<QString>("error");
        const Stream sound = program(10, 0, 0, 0);
        QByteArray noPicture;
        for (const QByteArray& p : {pes(0xBD, QByteArray("\x80\x01\x00\x01", 4) + ac3Frame(0), 0)})
            noPicture += pack({p});
        QTest::newRow("no picture") << noPicture << 128 << "no picture";
        QTest::newRow("another track") << sound.bytes << 129 << "no frame of the track";
        QTest::newRow("LPCM") << sound.bytes << 160 << "neither AC3";
        QTest::newRow("not a program stream") << QByteArray(8192, 'x') << 128 << "no picture";
    }
    void streamsThatCannotBeCut()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, track);
        QFETCH(QString, error);
        TitleSound::Cutter cutter(track, 0, [](const unsigned char*, size_t) { return true; });
        cutter.feed(reinterpret_cast<const unsigned char*>(stream.constData()),
                    size_t(stream.size()));
        QVERIFY(!cutter.finish());
        QVERIFY2(QString::fromStdString(cutter.error()).contains(error), cutter.error().c_str());
    }

    // A sink that cannot write (a full disk) ends the cut, said as such.
    void aSinkThatFailsEndsTheCut()
    {
        const Stream s = program(20, 0, 0, 0);
        int calls = 0;
        TitleSound::Cutter cutter(128, 0,
                                  [&calls](const unsigned char*, size_t) { return ++calls < 3; });
        QVERIFY(!cutter.feed(reinterpret_cast<const unsigned char*>(s.bytes.constData()),
                             size_t(s.bytes.size())));
        QCOMPARE(calls, 3);
        QVERIFY(!cutter.finish());
        QCOMPARE(QString::fromStdString(cutter.error()),
                 QStringLiteral("the sound could not be written"));
    }

    // The headers of the three codecs cut, as their streams carry them.
    void frameHeaders_data()
    {
        QTest::addColumn<int>("codec");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("rate");
        QTest::newRow("AC3 448 kbit/s")
            << int(TitleSound::Codec::Ac3) << QByteArray("\x0B\x77\x00\x00\x1E\x40", 6) << 1792
            << 1536 << 48000;
        QTest::newRow("MP2 192 kbit/s")
            << int(TitleSound::Codec::Mpeg) << QByteArray("\xFF\xFD\xA4\x00", 4) << 576 << 1152
            << 48000;
        QTest::newRow("MP3 128 kbit/s, padded")
            << int(TitleSound::Codec::Mpeg) << QByteArray("\xFF\xFB\x92\x00", 4) << 418 << 1152
            << 44100;
        QTest::newRow("DTS 1536 kbit/s")
            << int(TitleSound::Codec::Dts)
            << QByteArray("\x7F\xFE\x80\x01\xFC\x3C\xFF\xF0\x34\x00", 10) << 4096 << 512 << 48000;
        QTest::newRow("not AC3") << int(TitleSound::Codec::Ac3)
                                 << QByteArray("\x0B\x78\x00\x00\x1E\x40", 6) << 0 << 0 << 0;
        QTest::newRow("free MPEG bitrate")
            << int(TitleSound::Codec::Mpeg) << QByteArray("\xFF\xFD\x04\x00", 4) << 0 << 0 << 0;
    }
    void frameHeaders()
    {
        QFETCH(int, codec);
        QFETCH(QByteArray, header);
        QFETCH(int, size);
        QFETCH(int, samples);
        QFETCH(int, rate);
        TitleSound::Frame frame;
        const bool read = TitleSound::readFrame(
            TitleSound::Codec(codec), reinterpret_cast<const unsigned char*>(header.constData()),
            size_t(header.size()), frame);
        QCOMPARE(read, size > 0);
        if (read) {
            QCOMPARE(int(frame.size), size);
            QCOMPARE(int(frame.samples), samples);
            QCOMPARE(int(frame.rate), rate);
        }
    }
};

QTEST_GUILESS_MAIN(TestTitleSound)
#include "tst_TitleSound.moc"
