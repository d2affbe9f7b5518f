#include "workers/Ac3Frames.h"

namespace {

// Frame sizes in 16-bit words at 32 kHz and 48 kHz, by bit rate code (frmsizecod / 2); 44.1 kHz
// adds a word for odd codes.
constexpr int kBitrates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                               192, 224, 256, 320, 384, 448, 512, 576, 640};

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

int Ac3Mender::nextHeader(int from, int before) const
{
    for (int at = from; at < before && at + 1 < m_buffer.size(); ++at) {
        if (!syncAt(m_buffer, at))
            continue;
        const int size = frameSize(m_buffer.constData() + at, int(m_buffer.size()) - at);
        // A frame that starts here is followed by another, or by the end of what is known.
        if (size > 0 && (at + size + 1 >= m_buffer.size() || syncAt(m_buffer, at + size)))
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
    // What a decision needs: a whole frame and the next one's sync word.
    constexpr int kLargestFrame = 3840;
    int at = 0;
    while (at < m_buffer.size() && !m_failed) {
        const int left = int(m_buffer.size()) - at;
        if (!atEnd && left < kLargestFrame + 2)
            break;
        const int size = frameSize(m_buffer.constData() + at, left);
        if (size == 0) {
            // No frame here: up to the next one, or to the end.
            const int next = nextHeader(at + 1, int(m_buffer.size()));
            if (next < 0 && !atEnd) {
                m_buffer.remove(0, at);
                return true;
            }
            ++m_mended;
            at = next < 0 ? int(m_buffer.size()) : next;
            continue;
        }
        if (size > left) { // a piece of a frame at the end of the track
            ++m_mended;
            at = int(m_buffer.size());
            break;
        }
        if (size == left || syncAt(m_buffer, at + size)) {
            m_last = m_buffer.mid(at, size);
            emitFrame(m_last);
            at += size;
            continue;
        }
        // Cut into: the next frame starts inside this one.
        const int next = nextHeader(at + 2, at + size);
        if (next < 0) { // not cut into: what follows it is what is wrong
            m_last = m_buffer.mid(at, size);
            emitFrame(m_last);
            at += size;
            continue;
        }
        ++m_mended;
        if (!m_last.isEmpty())
            emitFrame(m_last);
        at = next;
    }
    m_buffer.remove(0, at);
    return !m_failed;
}
