#include "SoundFrames.h"

#include "AviHeader.h"
#include "TitleSound.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kWindow = 64u << 10;
constexpr uint32_t kPcmUnit = 4096; // bytes of samples per chunk, as libavformat reads a WAV
constexpr uint16_t kMp3Tag = 0x55;
constexpr uint16_t kAc3Tag = 0x2000;
constexpr uint16_t kPcmTag = 0x0001;
constexpr uint16_t kAc3LargestFrame = 3840;
constexpr uint32_t kHighestRate = 768000; // of PCM samples a second

void put16(std::vector<unsigned char>& out, uint32_t value)
{
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void put32(std::vector<unsigned char>& out, uint32_t value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// The file read forward through a small window: a frame header is looked at where it lies
// without reading the sound around it into memory.
class Reader
{
public:
    explicit Reader(int fd, uint64_t size) : m_fd(fd), m_size(size), m_buffer(kWindow) {}
    uint64_t size() const { return m_size; }
    // The `need` bytes at `offset`; null when the file ends before them, or cannot be read.
    const unsigned char* at(uint64_t offset, size_t need)
    {
        if (m_failed || need > kWindow || offset + need > m_size)
            return nullptr;
        if (offset < m_base || offset + need > m_base + m_filled) {
            m_base = offset;
            m_filled = static_cast<size_t>(std::min<uint64_t>(kWindow, m_size - offset));
            if (!readAt(m_fd, m_base, m_buffer.data(), m_filled)) {
                m_filled = 0;
                m_failed = true;
                return nullptr;
            }
        }
        return &m_buffer[offset - m_base];
    }
    // A read that failed ends the reading: what was read so far is not the whole sound.
    bool failed() const { return m_failed; }

private:
    int m_fd;
    uint64_t m_size;
    std::vector<unsigned char> m_buffer;
    uint64_t m_base = 0;
    size_t m_filled = 0;
    bool m_failed = false;
};

// Room for the frames of a file of frames of about `frameSize`: growing the list would touch
// its memory anew at each doubling; a guess from a tiny first frame is not taken at its word.
void reserveUnits(SoundTrack& track, uint64_t fileSize, uint32_t frameSize)
{
    track.units.reserve(
        static_cast<size_t>(std::min<uint64_t>(fileSize / frameSize + 16, 1u << 20)));
}

// At the end of a run of frames: a read that failed, or no frame at all, is no sound.
bool framesWereRead(const Reader& in, const SoundTrack& track, const char* none, std::string& why)
{
    if (in.failed())
        return why = "the sound cannot be read", false;
    return !track.units.empty() || (why = none, false);
}

void setRate(SoundTrack& track)
{
    const uint32_t common = std::gcd(track.samplesPerUnit, track.sampleRate);
    track.scale = track.samplesPerUnit / common;
    track.rate = track.sampleRate / common;
}

// --- MPEG audio, layer III -------------------------------------------------------------------

struct MpegFrame
{
    int version = 0; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    uint32_t sampleRate = 0;
    uint32_t samples = 0;
    uint32_t size = 0;
    bool mono = false;
};

bool readMpegHeader(const unsigned char* p, MpegFrame& frame)
{
    const uint32_t h = static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    // Layer III only.
    TitleSound::Frame header;
    if (((h >> 17) & 3) != 1 || !TitleSound::readFrame(TitleSound::Codec::Mpeg, p, 4, header))
        return false;
    frame.version = (h >> 19) & 3;
    frame.sampleRate = header.rate;
    frame.samples = header.samples;
    frame.size = header.size;
    frame.mono = ((h >> 6) & 3) == 3;
    return true;
}

// The frame an encoder writes first to describe the others ("Xing", "Info", "VBRI") holds no
// sound: libavformat reads it as the file's description, and so does this.
bool isDescriptionFrame(const unsigned char* p, const MpegFrame& frame)
{
    const size_t sideInfo = frame.version == 3 ? (frame.mono ? 17 : 32) : (frame.mono ? 9 : 17);
    const auto has = [&](size_t at, const char* code) {
        return at + 4 <= frame.size && std::memcmp(p + at, code, 4) == 0;
    };
    return has(4 + sideInfo, "Xing") || has(4 + sideInfo, "Info") || has(4 + 32, "VBRI");
}

// What may follow the last frame: tags, never sound.
bool isTrailingTag(Reader& in, uint64_t at)
{
    const unsigned char* p = in.at(at, 3);
    if (!p)
        return true;
    if (std::memcmp(p, "TAG", 3) == 0 || std::memcmp(p, "LYR", 3) == 0)
        return true;
    const unsigned char* ape = in.at(at, 8);
    return ape && std::memcmp(ape, "APETAGEX", 8) == 0;
}

bool readMp3(Reader& in, SoundTrack& track, std::string& why)
{
    uint64_t at = 0;
    // An ID3v2 tag: its size is four 7-bit bytes, a footer adds ten.
    if (const unsigned char* id3 = in.at(0, 10); id3 && std::memcmp(id3, "ID3", 3) == 0) {
        at = 10 + (static_cast<uint64_t>(id3[6] & 0x7f) << 21 | (id3[7] & 0x7f) << 14 |
                   (id3[8] & 0x7f) << 7 | (id3[9] & 0x7f));
        if (id3[5] & 0x10)
            at += 10;
    }
    MpegFrame first;
    bool described = false;
    while (const unsigned char* p = in.at(at, 4)) {
        MpegFrame frame;
        if (!readMpegHeader(p, frame)) {
            if (!track.units.empty() && isTrailingTag(in, at))
                break;
            return why = "the sound is not a clean run of MPEG layer III frames", false;
        }
        if (track.units.empty() && !described) {
            first = frame;
            reserveUnits(track, in.size(), frame.size);
        } else if (frame.version != first.version || frame.sampleRate != first.sampleRate ||
                   frame.mono != first.mono) {
            return why = "the sound changes its format", false;
        }
        const unsigned char* whole = in.at(at, frame.size);
        if (!whole) // the file ends in the middle of a frame: not a frame
            break;
        if (track.units.empty() && !described && isDescriptionFrame(whole, frame)) {
            described = true;
        } else {
            track.addUnit(at, frame.size);
        }
        at += frame.size;
    }
    if (!framesWereRead(in, track, "no MPEG audio frame", why))
        return false;
    track.formatTag = kMp3Tag;
    track.channels = first.mono ? 1 : 2;
    track.sampleRate = first.sampleRate;
    track.samplesPerUnit = first.samples;
    track.bytesPerSecond = static_cast<uint32_t>(
        (track.bytes * first.sampleRate + track.units.size() * first.samples / 2) /
        (track.units.size() * first.samples));
    track.blockAlign = mp3BlockAlign(first.samples, track.largestUnit);
    track.bitsPerSample = 0;
    // MPEGLAYER3WAVEFORMAT: an ID of 1, padding off (2), the block size, one frame per
    // block, the usual decoder delay.
    put16(track.extra, 1);
    put32(track.extra, 2);
    put16(track.extra, track.blockAlign);
    put16(track.extra, 1);
    put16(track.extra, 1393);
    setRate(track);
    return true;
}

// --- AC3 -------------------------------------------------------------------------------------

struct Ac3Frame
{
    uint32_t sampleRate = 0;
    uint32_t size = 0;
    uint16_t channels = 0;
    uint32_t kbps = 0;
};

bool readAc3Header(const unsigned char* p, Ac3Frame& frame)
{
    static const uint16_t kChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
    // Plain AC3 only: E-AC3 and the reduced rates have frames of other sizes.
    TitleSound::Frame header;
    if (!TitleSound::readFrame(TitleSound::Codec::Ac3, p, 8, header))
        return false;
    frame.sampleRate = header.rate;
    frame.kbps = header.kbps;
    frame.size = header.size;
    // The LFE bit follows the mixing levels that the channel mode carries.
    const int acmod = p[6] >> 5;
    int bit = 6 * 8 + 3;
    if ((acmod & 1) && acmod != 1)
        bit += 2;
    if (acmod & 4)
        bit += 2;
    if (acmod == 2)
        bit += 2;
    const bool lfe = (p[bit / 8] >> (7 - bit % 8)) & 1;
    frame.channels = static_cast<uint16_t>(kChannels[acmod] + (lfe ? 1 : 0));
    return true;
}

bool readAc3(Reader& in, SoundTrack& track, std::string& why)
{
    uint64_t at = 0;
    Ac3Frame first;
    while (const unsigned char* p = in.at(at, 8)) {
        Ac3Frame frame;
        if (!readAc3Header(p, frame))
            return why = "the sound is not a clean run of AC3 frames", false;
        if (track.units.empty()) {
            first = frame;
            reserveUnits(track, in.size(), frame.size);
        } else if (frame.sampleRate != first.sampleRate || frame.channels != first.channels)
            return why = "the sound changes its format", false;
        if (!in.at(at, frame.size))
            break;
        track.addUnit(at, frame.size);
        at += frame.size;
    }
    if (!framesWereRead(in, track, "no AC3 frame", why))
        return false;
    track.formatTag = kAc3Tag;
    track.channels = first.channels;
    track.sampleRate = first.sampleRate;
    track.samplesPerUnit = 1536;
    track.bytesPerSecond = first.kbps * 1000 / 8;
    track.blockAlign = kAc3LargestFrame;
    track.bitsPerSample = 16;
    setRate(track);
    return true;
}

// --- PCM WAV ---------------------------------------------------------------------------------

bool readWav(Reader& in, SoundTrack& track, std::string& why)
{
    bool haveFormat = false;
    for (uint64_t at = 12; const unsigned char* chunk = in.at(at, 8);) {
        const uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            const unsigned char* f = in.at(at + 8, 16);
            if (size < 16 || !f)
                return why = "the sound's format cannot be read", false;
            track.formatTag = le16(f);
            track.channels = le16(f + 2);
            track.sampleRate = le32(f + 4);
            track.blockAlign = le16(f + 12);
            track.bitsPerSample = le16(f + 14);
            const uint16_t bits = track.bitsPerSample;
            if (track.formatTag != kPcmTag || track.channels == 0 || track.sampleRate == 0 ||
                track.sampleRate > kHighestRate || (bits != 8 && bits != 16 && bits != 24) ||
                track.blockAlign != track.channels * bits / 8)
                return why = "the sound is not plain PCM", false;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return why = "the sound's data comes before its format", false;
            // A writer that could not come back to set the size leaves it too large.
            const uint64_t begin = at + 8;
            const uint64_t available = in.size() - begin;
            uint64_t left = std::min<uint64_t>(size, available);
            left -= left % track.blockAlign;
            // Whole blocks of samples, at least one however wide a block is.
            const uint32_t unit =
                std::max<uint32_t>(track.blockAlign, kPcmUnit - kPcmUnit % track.blockAlign);
            track.units.reserve(static_cast<size_t>(left / unit + 1));
            for (uint64_t from = begin; left > 0;) {
                const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(unit, left));
                track.addUnit(from, n);
                from += n;
                left -= n;
            }
            if (track.units.empty())
                return why = "the sound is empty", false;
            track.samplesPerUnit = unit / track.blockAlign;
            track.bytesPerSecond = track.sampleRate * track.blockAlign;
            track.withExtraSize = false;
            track.sampleSize = track.blockAlign;
            track.scale = 1;
            track.rate = track.sampleRate;
            return true;
        }
        at += 8ull + size + (size & 1);
    }
    return why = "the sound has no data", false;
}

} // namespace

std::vector<unsigned char> SoundTrack::format() const
{
    std::vector<unsigned char> f;
    put16(f, formatTag);
    put16(f, channels);
    put32(f, sampleRate);
    put32(f, bytesPerSecond);
    put16(f, blockAlign);
    put16(f, bitsPerSample);
    if (withExtraSize) {
        put16(f, static_cast<uint32_t>(extra.size()));
        f.insert(f.end(), extra.begin(), extra.end());
    }
    return f;
}

uint32_t SoundTrack::length() const
{
    return static_cast<uint32_t>(sampleSize ? bytes / sampleSize : units.size());
}

bool widenMp3Block(const std::string& path, size_t stream, uint16_t blockAlign)
{
    AviHeader header;
    std::string error;
    if (!readAviHeader(path, header, error) || stream >= header.streams.size())
        return false;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The format follows the stream header: its WAVEFORMATEX, then MPEGLAYER3WAVEFORMAT's.
    const uint64_t strh = header.streams[stream].headerAt;
    unsigned char chunk[8] = {};
    unsigned char format[26] = {};
    bool ok = readAt(fd, strh, chunk, sizeof chunk);
    const uint64_t strf = strh + 8 + le32(chunk + 4) + (le32(chunk + 4) & 1);
    ok = ok && readAt(fd, strf, chunk, sizeof chunk) && std::memcmp(chunk, "strf", 4) == 0 &&
         le32(chunk + 4) >= 16 &&
         readAt(fd, strf + 8, format, std::min<uint32_t>(le32(chunk + 4), sizeof format)) &&
         le16(format) == kMp3Tag;
    if (ok && le16(format + 12) < blockAlign) {
        const unsigned char value[2] = {static_cast<unsigned char>(blockAlign),
                                        static_cast<unsigned char>(blockAlign >> 8)};
        ok = ::pwrite(fd, value, 2, static_cast<off_t>(strf + 8 + 12)) == 2;
        // nBlockSize, when the MP3 part of the format is there.
        if (ok && le32(chunk + 4) >= 26 && le16(format + 16) >= 12)
            ok = ::pwrite(fd, value, 2, static_cast<off_t>(strf + 8 + 24)) == 2;
    }
    return ::close(fd) == 0 && ok;
}

bool readSoundTrack(int fd, SoundTrack& track, std::string& why)
{
    track = SoundTrack{};
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return why = "the sound cannot be read", false;
    Reader in(fd, static_cast<uint64_t>(info.st_size));
    const unsigned char* head = in.at(0, 12);
    if (head && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
        return readWav(in, track, why);
    if (head && head[0] == 0x0b && head[1] == 0x77)
        return readAc3(in, track, why);
    return readMp3(in, track, why);
}
