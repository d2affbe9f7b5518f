#include "AviChunks.h"
#include "AviWriter.h"
#include "Program.h"
#include "SoundFrames.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every second of the picture, the sound up to half a second after its start goes before it: the
// sound is never further from the picture beside it than half a second and one of its frames. A
// finer interleave cuts the copy of the film into more runs, each of which costs (twice as many
// made the whole copy a tenth slower).
constexpr double kInterleave = 1.0;
constexpr double kSoundLead = 0.5;
constexpr size_t kSoundSpan = 1u << 20; // of the sound file read at a time

void putCode(unsigned char* p, const char* code)
{
    std::memcpy(p, code, 4);
}

// Where the added sound's chunks go: units [firstUnit, firstUnit + units) of the sound, before
// the chunk that the film's index entry `entry` names (at `at` from its "movi").
struct Insertion
{
    uint64_t at = 0;
    size_t entry = 0;
    size_t firstUnit = 0;
    size_t units = 0;
};

// The stream list that describes `track`.
std::vector<unsigned char> streamList(const SoundTrack& track)
{
    const std::vector<unsigned char> format = track.format();
    const size_t formatBytes = format.size() + (format.size() & 1);
    std::vector<unsigned char> list(12 + 8 + 56 + 8 + formatBytes, 0);
    unsigned char* p = list.data();
    putCode(p, "LIST");
    put32(p + 4, static_cast<uint32_t>(list.size() - 8));
    putCode(p + 8, "strl");
    putCode(p + 12, "strh");
    put32(p + 16, 56);
    unsigned char* strh = p + 20;
    putCode(strh, "auds");
    put32(strh + 20, track.scale);
    put32(strh + 24, track.rate);
    put32(strh + 32, track.length());
    put32(strh + 36, track.largestUnit);
    put32(strh + 40, 0xffffffffu); // no quality given
    put32(strh + 44, track.sampleSize);
    unsigned char* strf = strh + 56;
    putCode(strf, "strf");
    put32(strf + 4, static_cast<uint32_t>(format.size()));
    std::memcpy(strf + 8, format.data(), format.size());
    return list;
}

// The film's header with the stream of `track` after its last stream; false when the header
// list is not laid out as expected.
bool headerWithTrack(int fd, const AviLayout& layout, const SoundTrack& track,
                     std::vector<unsigned char>& header)
{
    const uint64_t end = layout.hdrlAt + 8 + layout.hdrlSize;
    header.resize(layout.moviAt);
    if (!layout.hdrlAt || end > header.size() || !readAt(fd, 0, header.data(), header.size()))
        return false;
    uint64_t afterStreams = 0;
    size_t lists = 0;
    for (uint64_t at = layout.hdrlAt + 12; at + 12 <= end;) {
        const uint32_t size = le32(&header[at + 4]);
        const uint64_t next = at + chunkBytes(size);
        if (is(&header[at], "LIST") && is(&header[at + 8], "strl")) {
            afterStreams = next;
            ++lists;
        }
        at = next;
    }
    // The new stream's number is the count of those before it: each one a list of the header.
    if (!afterStreams || afterStreams > end || lists != layout.streams().size())
        return false;
    const std::vector<unsigned char> list = streamList(track);
    unsigned char* avih = &header[layout.header.avihAt + 8];
    put32(avih + 4, le32(avih + 4) + track.bytesPerSecond); // the most bytes a second
    put32(avih + 24, static_cast<uint32_t>(lists + 1));
    put32(avih + 28, std::max(le32(avih + 28), track.largestUnit + 8));
    put32(&header[layout.hdrlAt + 4], static_cast<uint32_t>(layout.hdrlSize + list.size()));
    header.insert(header.begin() + static_cast<std::ptrdiff_t>(afterStreams), list.begin(),
                  list.end());
    return true;
}

// The added sound's units as chunks of the stream `code`.
class SoundChunks
{
public:
    // `fd`: the sound file, read as `track` was.
    SoundChunks(int fd, const SoundTrack& track, const char* code) : m_fd(fd), m_track(track)
    {
        std::memcpy(m_code, code, 4);
    }

    // Writes the chunks of units [first, first + count).
    bool write(size_t first, size_t count, BlockWriter& out, std::string& reason)
    {
        const std::vector<SoundTrack::Unit>& units = m_track.units;
        for (size_t i = first; i < first + count;) {
            // The units whose bytes lie within a buffer from the first, read at once.
            const uint64_t from = units[i].at;
            size_t j = i;
            while (j < first + count && units[j].at >= from &&
                   units[j].at + units[j].size - from <= kSoundSpan)
                ++j;
            if (j == i)
                return reason = "a sound frame is out of place", false;
            m_span.resize(static_cast<size_t>(units[j - 1].at + units[j - 1].size - from));
            if (!readAt(m_fd, from, m_span.data(), m_span.size()))
                return reason = "the sound ends early", false;
            for (; i < j; ++i) {
                unsigned char head[8];
                std::memcpy(head, m_code, 4);
                put32(head + 4, units[i].size);
                const unsigned char pad = 0;
                if (!out.put(head, sizeof head, reason) ||
                    !out.put(&m_span[static_cast<size_t>(units[i].at - from)], units[i].size,
                             reason) ||
                    ((units[i].size & 1) && !out.put(&pad, 1, reason)))
                    return false;
            }
        }
        return true;
    }

    // Writes the index entries of units [first, first + count), the first chunk at `at` from
    // "movi"; `at` moves on to where the next chunk goes.
    bool index(size_t first, size_t count, uint64_t& at, BlockWriter& out, std::string& reason)
    {
        for (size_t u = first; u < first + count; ++u) {
            unsigned char e[kIndexEntry];
            std::memcpy(e, m_code, 4);
            put32(e + 4, 0x10); // every sound chunk can start a playback
            put32(e + 8, static_cast<uint32_t>(at));
            put32(e + 12, m_track.units[u].size);
            if (!out.put(e, sizeof e, reason))
                return false;
            at += chunkBytes(m_track.units[u].size);
        }
        return true;
    }

private:
    int m_fd;
    const SoundTrack& m_track;
    char m_code[4];
    std::vector<unsigned char> m_span;
};

} // namespace

ChunkCopy addTrackByChunks(const std::string& output, const std::string& input,
                           const std::string& sound, std::string& error)
{
    OpenFile film;
    if (!openPlain(input, film))
        return ChunkCopy::NotSuitable;
    // Opened once: what is framed is what is written.
    FileDescriptor soundFile;
    soundFile.fd = ::open(sound.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat soundInfo;
    SoundTrack track;
    std::string why;
    // A sound that could not go whole into a plain AVI is not read through at all.
    if (soundFile.fd < 0 || ::fstat(soundFile.fd, &soundInfo) != 0 ||
        static_cast<uint64_t>(soundInfo.st_size) > kPlainAviLimit ||
        !readSoundTrack(soundFile.fd, track, why))
        return ChunkCopy::NotSuitable;
    const AviLayout& layout = film.layout;
    const size_t streams = layout.streams().size();
    const int video = layout.header.videoIndex();
    if (video < 0 || streams >= 100)
        return ChunkCopy::NotSuitable;
    const AviStream& picture = layout.streams()[static_cast<size_t>(video)];
    if (picture.scale == 0 || picture.rate == 0)
        return ChunkCopy::NotSuitable;
    char code[5];
    std::snprintf(code, sizeof code, "%02zuwb", streams);

    const double frameSeconds = static_cast<double>(picture.scale) / picture.rate;
    const uint64_t framesPerRun = std::max<uint64_t>(1, std::llround(kInterleave / frameSeconds));
    const uint64_t movi = layout.moviAt + 8;
    const size_t entries = layout.idx1Size / kIndexEntry;
    std::vector<Insertion> plan;
    size_t placed = 0;
    uint64_t frames = 0;
    const bool planned =
        forEachChunkInOrder(film, [&](size_t entry, const unsigned char* e, uint64_t at, size_t s) {
            // Frames only: a palette change ("00pc") takes no time.
            const bool frame =
                static_cast<int>(s) == video && e[2] == 'd' && (e[3] == 'c' || e[3] == 'b');
            if (!frame || frames++ % framesPerRun != 0)
                return true;
            const double due = static_cast<double>(frames - 1) * frameSeconds + kSoundLead;
            size_t upTo = placed;
            while (upTo < track.units.size() && track.startOf(upTo) < due)
                ++upTo;
            if (upTo == placed)
                return true;
            // The sound goes where the index says a chunk starts: it must start there, as large
            // as the index says.
            unsigned char found[8];
            if (!readAt(film.fd, movi + at, found, sizeof found) || std::memcmp(found, e, 4) != 0 ||
                le32(found + 4) != le32(e + 12))
                return false;
            plan.push_back({at, entry, placed, upTo - placed});
            placed = upTo;
            return true;
        });
    // No place to cut between: chunks out of order, of no stream or inside a list, or a chunk
    // that is not where and as large as its index entry says.
    if (!planned)
        return ChunkCopy::NotSuitable;
    // Sound longer than the film follows its last chunk.
    if (placed < track.units.size())
        plan.push_back({layout.moviSize, entries, placed, track.units.size() - placed});

    std::vector<unsigned char> header;
    if (!headerWithTrack(film.fd, layout, track, header))
        return ChunkCopy::NotSuitable;
    uint64_t added = 0;
    for (const SoundTrack::Unit& unit : track.units)
        added += chunkBytes(unit.size);
    AviBody body;
    body.inputs = {film.fd, soundFile.fd};
    body.dataSize = layout.dataSize() + added;
    body.indexSize = layout.idx1Size + track.units.size() * kIndexEntry;
    if (header.size() + 12 + body.dataSize + 8 + body.indexSize > kPlainAviLimit)
        return ChunkCopy::NotSuitable;
    SoundChunks chunks(soundFile.fd, track, code);

    BlockWriter writer;
    body.writeData = [&](int out, std::string& reason) {
        writer.setOutput(out);
        // A failure names the file it comes from, as the join's does.
        const auto from = [&reason](const std::string& path) {
            if (reason != "interrupted")
                reason = path + ": " + reason;
            return false;
        };
        uint64_t copied = 4; // what follows "movi"
        for (const Insertion& insertion : plan) {
            if (!writer.copy(film.fd, movi + copied, insertion.at - copied, reason))
                return from(input);
            if (!chunks.write(insertion.firstUnit, insertion.units, writer, reason))
                return from(sound);
            copied = insertion.at;
        }
        if (!writer.copy(film.fd, movi + copied, layout.moviSize - copied, reason))
            return from(input);
        return writer.flush(reason);
    };
    body.writeIndex = [&](int out, std::string& reason) {
        writer.setOutput(out);
        uint64_t shift = 0; // the sound's bytes laid before the film's chunk
        size_t next = 0;
        const auto insert = [&](const Insertion& insertion) {
            uint64_t at = insertion.at + shift;
            const uint64_t begin = at;
            const bool ok = chunks.index(insertion.firstUnit, insertion.units, at, writer, reason);
            shift += at - begin;
            return ok;
        };
        bool written = true;
        const bool read = forEachChunkInOrder(
            film, [&](size_t entry, const unsigned char* e, uint64_t at, size_t) {
                while (written && next < plan.size() && plan[next].entry == entry)
                    written = insert(plan[next++]);
                unsigned char moved[kIndexEntry];
                std::memcpy(moved, e, kIndexEntry);
                put32(moved + 8, static_cast<uint32_t>(at + shift));
                written = written && writer.put(moved, kIndexEntry, reason);
                return written;
            });
        if (!written)
            return false;
        if (!read)
            return reason = "cannot read the index of " + layout.path, false;
        while (next < plan.size()) {
            if (!insert(plan[next++]))
                return false;
        }
        return writer.flush(reason);
    };
    return writeAvi(output, std::move(header), body, error);
}
