#include "workers/Ac3Frames.h"

#include <array>

namespace {

// Frame sizes in 16-bit words at 32 kHz and 48 kHz, by bit rate code (frmsizecod / 2); 44.1 kHz
// adds a word for odd codes.
constexpr int kBitrates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                               192, 224, 256, 320, 384, 448, 512, 576, 640};

// CRC-16 of AC3 (x^16 + x^15 + x^2 + 1, from 0, the most significant bit first): over a whole
// frame but its sync word it is 0 (the frame's second CRC makes it so).
quint16 crc16(const char* data, int size)
{
    static const auto table = [] {
        std::array<quint16, 256> t{};
        for (int byte = 0; byte < 256; ++byte) {
            auto crc = static_cast<quint16>(byte << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x8000) ? static_cast<quint16>((crc << 1) ^ 0x8005)
                                     : static_cast<quint16>(crc << 1);
            t[byte] = crc;
        }
        return t;
    }();
    quint16 crc = 0;
    for (int i = 0; i < size; ++i)
        crc = static_cast<quint16>(
            (crc << 8) ^ table[((crc >> 8) ^ static_cast<unsigned char>(data[i])) & 0xff]);
    return crc;
}

bool syncAt(const QByteArray& bytes, int at)
{
    return at + 1 < bytes.size() && static_cast<unsigned char>(bytes[at]) == 0x0b &&
           static_cast<unsigned char>(bytes[at + 1]) == 0x77;
}

} // namespace

int Ac3Mender::frameSize(const char* header, int available)
{
    if (available < 5 || static_cast<unsigned char>(header[0]) != 0x0b ||
        static_cast<unsigned char>(header[1]) != 0x77)
        return 0;
    const int code = static_cast<unsigned char>(header[4]);
    const int fscod = code >> 6;
    const int frmsizecod = code & 0x3f;
    if (fscod == 3 || frmsizecod / 2 >= 19)
        return 0;
    const int kbps = kBitrates[frmsizecod / 2];
    // Words per frame: bit rate × 1536 samples ÷ sample rate ÷ 16 bits.
    switch (fscod) {
    case 0: // 48 kHz
        return kbps * 2 * 2;
    case 1: // 44.1 kHz
        return (kbps * 1536 * 1000 / 44100 / 16 + (frmsizecod & 1)) * 2;
    default: // 32 kHz
        return kbps * 3 * 2;
    }
}

bool Ac3Mender::wholeAt(int at, int* size) const
{
    const int left = int(m_buffer.size()) - at;
    const int length = frameSize(m_buffer.constData() + at, left);
    if (size)
        *size = length;
    return length > 0 && length <= left && crc16(m_buffer.constData() + at + 2, length - 2) == 0;
}

int Ac3Mender::nextWhole(int from) const
{
    for (int at = from; at + 1 < m_buffer.size(); ++at) {
        if (syncAt(m_buffer, at) && wholeAt(at, nullptr))
            return at;
    }
    return -1;
}

bool Ac3Mender::emitFrame(const QByteArray& frame)
{
    ++m_frames;
    if (!m_failed && !m_write(frame))
        m_failed = true;
    return !m_failed;
}

bool Ac3Mender::add(const QByteArray& bytes)
{
    m_buffer += bytes;
    return process(false);
}

bool Ac3Mender::finish()
{
    return process(true);
}

bool Ac3Mender::process(bool atEnd)
{
    // What a decision needs: a whole frame, or enough to find the next one after a broken one.
    constexpr int kLargestFrame = 3840;
    int at = 0;
    while (at < m_buffer.size() && !m_failed) {
        const int left = int(m_buffer.size()) - at;
        if (!atEnd && left < 2 * kLargestFrame)
            break;
        int size = 0;
        if (wholeAt(at, &size)) {
            m_last = m_buffer.mid(at, size);
            emitFrame(m_last);
            at += size;
            continue;
        }
        // Not a whole frame here: what lies up to the next whole one is broken.
        const int next = nextWhole(at + 1);
        if (next < 0 && !atEnd)
            break;
        const int broken = (next < 0 ? int(m_buffer.size()) : next) - at;
        ++m_mended;
        // A frame cut into, or several run together, is replaced by the frame before it as many
        // times as frames were there, so that the later ones keep their time; bytes that hold
        // less than a frame at the start or at the end are left out.
        const int frames =
            size > 0 && !m_last.isEmpty() && next >= 0 ? qMax(1, (broken + size / 2) / size) : 0;
        for (int i = 0; i < frames; ++i)
            emitFrame(m_last);
        at += broken;
    }
    m_buffer.remove(0, at);
    return !m_failed;
}
