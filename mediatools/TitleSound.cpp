#include "mediatools/TitleSound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TitleSound {

namespace {

constexpr int kPrivateStream1 = 0xBD;
constexpr int kFirstVideo = 0xE0;
constexpr int64_t kClock = 90000; // the program stream's clock
// Before the first picture is known, what is kept of the track waiting for it: far more than
// any disc muxes ahead.
constexpr size_t kLongestWait = 64u << 20;

constexpr int64_t kPtsMask = (int64_t(1) << 33) - 1;

// `a` less `b` on the 33-bit clock: from minus 13 to plus 13 hours.
int64_t ptsDifference(int64_t a, int64_t b)
{
    const int64_t half = int64_t(1) << 32;
    return ((a - b + half) & kPtsMask) - half;
}

int64_t readPts(const unsigned char* p)
{
    return int64_t((p[0] >> 1) & 7) << 30 | int64_t(p[1]) << 22 | int64_t(p[2] >> 1) << 15 |
           int64_t(p[3]) << 7 | int64_t(p[4] >> 1);
}

bool readAc3(const unsigned char* p, size_t available, Frame& frame)
{
    static const uint32_t kRates[3] = {48000, 44100, 32000};
    static const uint32_t kKbps[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                       192, 224, 256, 320, 384, 448, 512, 576, 640};
    if (available < 6 || p[0] != 0x0B || p[1] != 0x77)
        return false;
    const unsigned fscod = p[4] >> 6;
    const unsigned code = p[4] & 0x3F;
    // Plain AC3 only: E-AC3 frames are sized otherwise.
    if (fscod == 3 || code > 37 || (p[5] >> 3) > 8)
        return false;
    const uint32_t kbps = kKbps[code >> 1];
    const uint32_t words = fscod == 0   ? 2 * kbps
                           : fscod == 2 ? 3 * kbps
                                        : kbps * 1000 * 1536 / (44100 * 16) + (code & 1);
    frame = {2 * words, 1536, kRates[fscod], kbps};
    return true;
}

bool readDts(const unsigned char* p, size_t available, Frame& frame)
{
    static const uint32_t kRates[16] = {0,     8000, 16000, 32000, 0,     0,     11025, 22050,
                                        44100, 0,    0,     12000, 24000, 48000, 0,     0};
    if (available < 10 || p[0] != 0x7F || p[1] != 0xFE || p[2] != 0x80 || p[3] != 0x01)
        return false;
    const uint32_t size = ((uint32_t(p[5]) & 3) << 12 | uint32_t(p[6]) << 4 | p[7] >> 4) + 1;
    const uint32_t blocks = ((uint32_t(p[4]) & 1) << 6 | p[5] >> 2) + 1;
    const uint32_t rate = kRates[(p[8] >> 2) & 0x0F];
    if (size < 96 || rate == 0)
        return false;
    frame = {size, blocks * 32, rate, 0};
    return true;
}

bool readMpeg(const unsigned char* p, size_t available, Frame& frame)
{
    static const uint16_t kKbps[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const uint32_t kRates[3] = {44100, 48000, 32000};
    if (available < 4)
        return false;
    const uint32_t h = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    const unsigned version = (h >> 19) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const unsigned layerBits = (h >> 17) & 3;
    const unsigned bitrate = (h >> 12) & 15;
    const unsigned rateIndex = (h >> 10) & 3;
    // A free bitrate gives no size to read.
    if ((h >> 21) != 0x7FF || version == 1 || layerBits == 0 || bitrate == 0 || bitrate == 15 ||
        rateIndex == 3)
        return false;
    const unsigned layer = 4 - layerBits; // 1 to 3
    const bool mpeg1 = version == 3;
    const uint32_t rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const uint32_t bps = kKbps[mpeg1 ? 0 : 1][layer - 1][bitrate] * 1000u;
    const uint32_t padding = (h >> 9) & 1;
    if (layer == 1) {
        frame = {(12 * bps / rate + padding) * 4, 384, rate, bps / 1000};
    } else {
        const uint32_t samples = layer == 3 && !mpeg1 ? 576 : 1152;
        frame = {samples / 8 * bps / rate + padding, samples, rate, bps / 1000};
    }
    return frame.size > 4;
}

} // namespace

Codec codecOfPlayerId(int id)
{
    if (id >= 128 && id <= 135)
        return Codec::Ac3;
    if (id >= 136 && id <= 143)
        return Codec::Dts;
    if (id >= 0 && id <= 7)
        return Codec::Mpeg;
    return Codec::None;
}

const char* formatName(Codec codec)
{
    switch (codec) {
    case Codec::Ac3:
        return "ac3";
    case Codec::Dts:
        return "dts";
    case Codec::Mpeg:
        return "mp3"; // ffmpeg's reader of every MPEG audio layer
    case Codec::None:
        break;
    }
    return "";
}

bool readFrame(Codec codec, const unsigned char* p, size_t available, Frame& frame)
{
    switch (codec) {
    case Codec::Ac3:
        return readAc3(p, available, frame);
    case Codec::Dts:
        return readDts(p, available, frame);
    case Codec::Mpeg:
        return readMpeg(p, available, frame);
    case Codec::None:
        break;
    }
    return false;
}

Cutter::Cutter(int playerId, double seconds, Sink sink, double pictureShiftMs, bool atOrBefore)
    : m_codec(codecOfPlayerId(playerId)), m_seconds(seconds), m_sink(std::move(sink)),
      m_pictureShift(int64_t(std::llround(pictureShiftMs * kClock / 1000.0))),
      m_atOrBefore(atOrBefore)
{
    // AC3 and DTS travel in private stream 1 under a sub-stream of their own (0x80 and 0x88
    // on), MPEG audio in streams 0xC0 on.
    if (m_codec == Codec::Mpeg) {
        m_stream = 0xC0 + playerId;
    } else {
        m_stream = kPrivateStream1;
        m_substream = playerId; // 128 is sub-stream 0x80
    }
    if (m_codec == Codec::None)
        fail("the track is neither AC3, DTS nor MPEG audio");
}

double Cutter::secondsWritten() const
{
    return m_rate ? double(m_samplesWritten) / m_rate : 0.0;
}

bool Cutter::fail(const std::string& why)
{
    if (!m_failed)
        m_error = why;
    m_failed = true;
    return false;
}

bool Cutter::feed(const unsigned char* bytes, size_t size)
{
    if (m_failed)
        return false;
    if (m_done)
        return true;
    m_pending.insert(m_pending.end(), bytes, bytes + size);
    size_t at = 0;
    while (at < m_pending.size() && !m_failed && !m_done) {
        const size_t used = parseUnit(m_pending.data() + at, m_pending.size() - at);
        if (used == 0)
            break; // the unit goes on in the next piece
        at += used;
        if (!cut())
            break;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(at));
    return !m_failed;
}

// One pack header, system header or PES packet at `p`: how many bytes it takes, 0 when it is not
// all there yet. Bytes that start none are skipped one by one, as a player resynchronises.
size_t Cutter::parseUnit(const unsigned char* p, size_t available)
{
    if (available < 6)
        return 0;
    if (p[0] != 0 || p[1] != 0 || p[2] != 1)
        return 1;
    const unsigned code = p[3];
    if (code == 0xBA) {
        if (available < 14)
            return 0;
        // MPEG-2 packs carry stuffing; MPEG-1 packs are twelve bytes.
        const size_t length = (p[4] & 0xC0) == 0x40 ? 14 + (p[13] & 7) : 12;
        return available < length ? 0 : length;
    }
    if (code == 0xB9)
        return 4;
    if (code < 0xBB)
        return 1;
    const size_t length = 6 + (size_t(p[4]) << 8 | p[5]);
    if (available < length)
        return 0;
    if (code == kPrivateStream1 || code == unsigned(m_stream) || (code & 0xF0) == kFirstVideo)
        takePes(p, length);
    return length;
}

void Cutter::takePes(const unsigned char* p, size_t size)
{
    size_t at = 6;
    bool hasPts = false;
    int64_t pts = 0;
    if (size > 9 && (p[6] & 0xC0) == 0x80) {
        // MPEG-2: flags, then the length of the optional fields.
        const size_t end = 9 + size_t(p[8]);
        if ((p[7] & 0x80) && end >= 14 && end <= size) {
            hasPts = true;
            pts = readPts(p + 9);
        }
        at = end;
    } else {
        // MPEG-1: stuffing, a buffer size, then the times.
        while (at < size && p[at] == 0xFF && at < 6 + 16)
            ++at;
        if (at + 1 < size && (p[at] & 0xC0) == 0x40)
            at += 2;
        if (at + 5 <= size && (p[at] & 0xE0) == 0x20) {
            hasPts = true;
            pts = readPts(p + at);
            at += (p[at] & 0x10) ? 10 : 5;
        } else {
            ++at;
        }
    }
    if (at >= size)
        return;
    const unsigned code = p[3];
    if ((code & 0xF0) == kFirstVideo) {
        if (!m_havePicture && hasPts) {
            m_havePicture = true;
            m_firstPicture = (pts + m_pictureShift) & kPtsMask;
        }
        return;
    }
    const unsigned char* payload = p + at;
    const size_t length = size - at;
    if (code != kPrivateStream1) {
        addSound(payload, length, -1, hasPts, pts);
        return;
    }
    // A sub-stream, a count of frames, and where the first frame starts, counted from the last
    // byte of that pointer.
    if (length < 4 || int(payload[0]) != m_substream)
        return;
    const size_t pointer = size_t(payload[2]) << 8 | payload[3];
    addSound(payload + 4, length - 4, pointer > 0 ? long(pointer) - 1 : -2, hasPts, pts);
}

// `firstFrame`: where the packet's first frame starts in `data`, -1 to be found, -2 none.
void Cutter::addSound(const unsigned char* data, size_t size, long firstFrame, bool hasPts,
                      int64_t pts)
{
    if (firstFrame == -1) {
        // MPEG audio says nothing of its frames: the first header that reads is the first.
        Frame frame;
        for (size_t i = 0; i + 4 <= size; ++i) {
            if (data[i] == 0xFF && readFrame(m_codec, data + i, size - i, frame)) {
                firstFrame = long(i);
                break;
            }
        }
    }
    if (firstFrame >= 0 && size_t(firstFrame) < size) {
        const uint64_t at = m_trackEnd + uint64_t(firstFrame);
        if (hasPts && !m_started)
            m_marks.push_back({at, pts});
        if (!m_haveNext) {
            m_haveNext = true;
            m_next = at;
            if (hasPts) {
                m_haveNextPts = true;
                m_nextPts = pts;
            }
        }
    }
    if (!m_haveNext)
        return; // nothing before the first frame is of use
    m_track.insert(m_track.end(), data, data + size);
    m_trackEnd += size;
}

// Chooses the first frame, then writes every whole frame that has arrived.
bool Cutter::cut()
{
    while (m_haveNext && !m_done && !m_failed) {
        const uint64_t from = m_next - m_trackBase;
        if (from >= m_track.size())
            break;
        const unsigned char* p = m_track.data() + from;
        const size_t available = m_track.size() - size_t(from);
        Frame frame;
        if (!readFrame(m_codec, p, available, frame)) {
            if (available < 16)
                break; // a header cut by the end of what has arrived
            // A damaged frame: on to the next header, as a decoder resynchronises.
            ++m_next;
            m_haveNextPts = false;
            continue;
        }
        if (available < frame.size)
            break;
        // The frame's time: its packet's when it is the first of one, else the one before it
        // and its length.
        while (!m_marks.empty() && m_marks.front().at < m_next)
            m_marks.pop_front();
        if (!m_marks.empty() && m_marks.front().at == m_next) {
            m_haveNextPts = true;
            m_nextPts = m_marks.front().pts;
        }
        if (!m_started) {
            if (!m_havePicture) {
                // The first picture is not known yet: wait for it, within reason.
                if (m_track.size() > kLongestWait)
                    return fail("the stream holds no picture");
                break;
            }
            // A frame whose time is not known (its packet gave none, or a damaged frame came
            // before it) cannot start the cut: on to the next one whose packet says.
            if (!m_haveNextPts || !chooseStart(frame, m_nextPts)) {
                skip(frame, size_t(from));
                continue;
            }
        }
        if (frame.rate != m_rate)
            return fail("the sound changes its sampling rate");
        if (!m_sink(p, frame.size))
            return fail("the sound could not be written");
        ++m_written;
        m_samplesWritten += frame.samples;
        skip(frame, size_t(from));
        if (m_wanted > 0 && m_written >= m_wanted)
            m_done = true;
    }
    return !m_failed;
}

void Cutter::skip(const Frame& frame, size_t from)
{
    m_next += frame.size;
    m_nextPts = (m_nextPts + duration(frame)) & kPtsMask;
    m_track.erase(m_track.begin(), m_track.begin() + std::ptrdiff_t(from + frame.size));
    m_trackBase = m_next;
}

int64_t Cutter::duration(const Frame& frame)
{
    return int64_t(frame.samples) * kClock / frame.rate;
}

// Is the frame heard at `pts` the one nearest the first picture? Then the cut starts with it.
bool Cutter::chooseStart(const Frame& frame, int64_t pts)
{
    // The times run on a 33-bit clock that comes back to 0 every 26.5 hours: what counts is how
    // far one is from the other.
    const int64_t after = ptsDifference(pts, m_firstPicture);
    // At or before: the last frame that starts by the picture; nearest: the one whose middle
    // comes after it.
    if (after + (m_atOrBefore ? duration(frame) : duration(frame) / 2) <= 0)
        return false;
    m_started = true;
    m_marks.clear();
    m_rate = frame.rate;
    m_startOffsetMs = double(after) * 1000.0 / kClock;
    if (m_seconds > 0) {
        const double frameMs = frame.samples * 1000.0 / frame.rate;
        // Copied, the frames end nearest the picture's end; to be decoded, after it.
        const double frames = (m_seconds * 1000.0 - m_startOffsetMs) / frameMs;
        const double wanted = m_atOrBefore ? std::ceil(frames - 1e-6) : std::round(frames);
        m_wanted = wanted < 1 ? 1 : uint64_t(wanted);
    }
    return true;
}

bool Cutter::finish()
{
    if (m_failed)
        return false;
    if (m_written > 0)
        return true;
    if (!m_havePicture)
        return fail("the stream holds no picture");
    return fail("the stream holds no frame of the track");
}

} // namespace TitleSound
