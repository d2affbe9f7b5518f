#include "AviChunks.h"

#include "AviWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint64_t kMaxHeader = 16u << 20;

// Every entry of the index points at a chunk inside the data: their offsets can be shifted.
bool indexPointsIntoTheData(int fd, AviLayout& layout, std::string& why)
{
    const uint64_t movi = layout.moviAt + 8; // what relative offsets count from
    const size_t entries = layout.idx1Size / kIndexEntry;
    layout.chunks.assign(layout.header.streams.size(), 0);
    layout.bytes.assign(layout.header.streams.size(), 0);
    // An empty index leaves out a film that has data: the stream copy reads the chunks.
    if (entries == 0)
        return layout.dataSize() == 0 || (why = "the index is empty", false);
    unsigned char first[kIndexEntry];
    unsigned char code[4];
    if (!readAt(fd, layout.idx1At + 8, first, sizeof first))
        return why = "cannot read the index", false;
    const uint32_t offset = le32(first + 8);
    if (readAt(fd, movi + offset, code, 4) && std::memcmp(code, first, 4) == 0)
        layout.relativeIndex = true;
    else if (readAt(fd, offset, code, 4) && std::memcmp(code, first, 4) == 0)
        layout.relativeIndex = false;
    else
        return why = "the index does not point at the chunks", false;
    std::vector<unsigned char> block(kIndexBlock * kIndexEntry);
    for (size_t done = 0; done < entries;) {
        const size_t n = std::min(kIndexBlock, entries - done);
        if (!readAt(fd, layout.idx1At + 8 + done * kIndexEntry, block.data(), n * kIndexEntry))
            return why = "cannot read the index", false;
        for (size_t i = 0; i < n; ++i) {
            const unsigned char* e = &block[i * kIndexEntry];
            const uint64_t at = layout.relativeIndex ? le32(e + 8) : le32(e + 8) - movi;
            if ((!layout.relativeIndex && le32(e + 8) < movi) || at < 4 ||
                at + 8 + le32(e + 12) > layout.moviSize)
                return why = "an index entry points outside the data", false;
            const int s = streamOf(e);
            if (s >= 0 && static_cast<size_t>(s) < layout.chunks.size()) {
                ++layout.chunks[static_cast<size_t>(s)];
                layout.bytes[static_cast<size_t>(s)] += le32(e + 12);
            }
        }
        done += n;
    }
    return true;
}

} // namespace

bool readAviLayout(int fd, const std::string& path, AviLayout& layout, std::string& why)
{
    layout = AviLayout{};
    layout.path = path;
    struct stat info;
    unsigned char head[12];
    if (::fstat(fd, &info) != 0 || !readAt(fd, 0, head, sizeof head) || !is(head, "RIFF") ||
        !is(head + 8, "AVI "))
        return why = path + " is not an AVI file", false;
    layout.fileSize = static_cast<uint64_t>(info.st_size);
    const uint64_t riffEnd = 8ull + le32(head + 4);
    // A file cut short, or one that goes on in further RIFF lists (OpenDML).
    if (riffEnd > layout.fileSize || layout.fileSize > riffEnd + 1)
        return why = path + " is not a complete plain AVI", false;
    for (uint64_t at = 12; at + 8 <= riffEnd;) {
        unsigned char chunk[12] = {};
        if (!readAt(fd, at, chunk, std::min<uint64_t>(12, riffEnd - at)))
            return why = "cannot read " + path, false;
        const uint32_t size = le32(chunk + 4);
        if (is(chunk, "LIST") && is(chunk + 8, "hdrl")) {
            if (size > kMaxHeader || size < 4)
                return why = path + " has no readable header", false;
            std::vector<unsigned char> list(size - 4);
            if (!readAt(fd, at + 12, list.data(), list.size()))
                return why = "cannot read " + path, false;
            parseAviHeaderList(list, at + 12, layout.header);
            layout.hdrlAt = at;
            layout.hdrlSize = size;
        } else if (is(chunk, "LIST") && is(chunk + 8, "movi")) {
            layout.moviAt = at;
            layout.moviSize = size;
        } else if (is(chunk, "idx1")) {
            layout.idx1At = at;
            layout.idx1Size = size;
        }
        at += chunkBytes(size);
    }
    const AviHeader& header = layout.header;
    if (!header.avihAt || header.streams.empty() || !layout.moviAt || !layout.idx1At)
        return why = path + " lacks its header, its data or its index", false;
    if (header.superIndex)
        return why = path + " has an OpenDML index", false;
    // The header comes before the data: the join patches it as the first file's bytes.
    bool headerFirst = header.avihAt < layout.moviAt && header.dmlhAt < layout.moviAt;
    for (const AviStream& s : header.streams)
        headerFirst = headerFirst && s.headerAt < layout.moviAt;
    if (!headerFirst || layout.moviAt > kMaxHeader || layout.moviSize < 4 ||
        (layout.moviSize & 1) || layout.idx1Size % kIndexEntry != 0 ||
        layout.moviAt + 8 + layout.moviSize > riffEnd ||
        layout.idx1At < layout.moviAt + 8 + layout.moviSize)
        return why = path + " has an unusual layout", false;
    for (const AviStream& s : header.streams) {
        if (!s.headerAt || s.format.empty())
            return why = path + " has a stream without its header", false;
    }
    return indexPointsIntoTheData(fd, layout, why);
}

bool joinableByChunks(const AviLayout& first, const AviLayout& other, std::string& why)
{
    if (other.streams().size() != first.streams().size())
        return why = "the streams differ", false;
    for (size_t i = 0; i < first.streams().size(); ++i) {
        const AviStream& a = first.streams()[i];
        const AviStream& b = other.streams()[i];
        std::vector<unsigned char> formatA = a.format;
        std::vector<unsigned char> formatB = b.format;
        // A picture's size in bytes is a writer's guess, not its format.
        if (a.type == "vids" && formatA.size() >= 24 && formatB.size() >= 24) {
            std::fill(formatA.begin() + 20, formatA.begin() + 24, 0);
            std::fill(formatB.begin() + 20, formatB.begin() + 24, 0);
        }
        if (a.type != b.type || a.scale != b.scale || a.rate != b.rate ||
            a.sampleSize != b.sampleSize || formatA != formatB || b.start != a.start)
            return why = "the stream " + std::to_string(i) + " differs", false;
    }
    return true;
}

namespace {

// One file's share of an AVI being written: a range of its data, and the entries of its index
// for the chunks of that range, moved by `shift` (from offsets relative to its "movi").
struct Part
{
    const OpenFile* file = nullptr;
    uint64_t dataBegin = 0;
    uint64_t dataSize = 0;
    size_t firstEntry = 0;
    size_t entries = 0;
    int64_t shift = 0;
    // Chunks left out (their entries, in order, and where they lie from the "movi" code). They
    // stay in the data with the code JUNK, which players pass over, so that the data is still
    // copied in one run and no offset after them moves; the index no longer has them.
    std::vector<size_t> dropped;
    std::vector<uint64_t> droppedAt;
};

// The body of parts put one after the other.
AviBody bodyOf(const std::vector<Part>& parts)
{
    AviBody body;
    for (const Part& part : parts) {
        body.inputs.push_back(part.file->fd);
        body.dataSize += part.dataSize;
        body.indexSize += (part.entries - part.dropped.size()) * kIndexEntry;
    }
    body.writeData = [&parts](int out, std::string& reason) {
        const off_t dataStart = ::lseek(out, 0, SEEK_CUR);
        if (dataStart < 4)
            return reason = std::strerror(errno), false;
        const off_t moviCode = dataStart - 4;
        BlockWriter writer;
        writer.setOutput(out);
        for (const Part& part : parts) {
            if (!writer.copy(part.file->fd, part.dataBegin, part.dataSize, reason)) {
                if (reason != "interrupted")
                    reason = part.file->layout.path + ": " + reason;
                return false;
            }
        }
        if (!writer.flush(reason))
            return false;
        for (const Part& part : parts) {
            for (uint64_t at : part.droppedAt) {
                if (::pwrite(out, "JUNK", 4, moviCode + static_cast<off_t>(at + part.shift)) != 4)
                    return reason = std::strerror(errno), false;
            }
        }
        return true;
    };
    body.writeIndex = [&parts](int out, std::string& reason) {
        std::vector<unsigned char> block(kIndexBlock * kIndexEntry);
        for (const Part& part : parts) {
            const AviLayout& layout = part.file->layout;
            for (size_t done = 0; done < part.entries;) {
                const size_t n = std::min(kIndexBlock, part.entries - done);
                if (!readAt(part.file->fd,
                            layout.idx1At + 8 + (part.firstEntry + done) * kIndexEntry,
                            block.data(), n * kIndexEntry))
                    return reason = "cannot read the index of " + layout.path, false;
                size_t kept = 0;
                for (size_t i = 0; i < n; ++i) {
                    if (std::binary_search(part.dropped.begin(), part.dropped.end(),
                                           part.firstEntry + done + i))
                        continue;
                    unsigned char* e = &block[kept++ * kIndexEntry];
                    if (e != &block[i * kIndexEntry])
                        std::memcpy(e, &block[i * kIndexEntry], kIndexEntry);
                    const int64_t at = static_cast<int64_t>(chunkOffset(layout, e));
                    put32(e + 8, static_cast<uint32_t>(at + part.shift));
                }
                if (!writeAll(out, block.data(), kept * kIndexEntry))
                    return reason = std::strerror(errno), false;
                done += n;
            }
        }
        return true;
    };
    return body;
}

// How many bytes of a sound stream make one of its ticks (scale / rate seconds), as players
// count them: the sample size for a sound timed by its bytes, else the block (a chunk holds
// every block it begins; none, the empty chunks a writer puts where the sound starts late).
// 0 for a stream whose timing this does not know for sure (a sample size unlike its block,
// blocks of a few bytes that players do not take as blocks).
uint64_t bytesPerTick(const AviStream& sound)
{
    const uint16_t blockAlign = sound.format.size() >= 14 ? le16(&sound.format[12]) : 0;
    if (sound.sampleSize)
        return sound.sampleSize == blockAlign || blockAlign == 0 ? sound.sampleSize : 0;
    return blockAlign > 4 ? blockAlign : 0;
}

// A piece's sound that goes on past the end of its picture would, at a join, start the next
// piece's sound that much after its picture, and the film would stay out of step to its end.
// The chunks of sound that begin once the picture has ended are left out (the one under way at
// that moment stays). False when the index cannot be read, or when a sound's timing is not
// known for sure: the stream copy, which times the sound by its packets, joins those.
bool leaveOutSoundPastThePicture(Part& part, std::vector<uint32_t>& chunks,
                                 std::vector<uint64_t>& bytes)
{
    const AviLayout& layout = part.file->layout;
    const int video = layout.header.videoIndex();
    if (video < 0 || layout.chunks[video] == 0)
        return true;
    const AviStream& picture = layout.streams()[video];
    if (!picture.rate || !picture.scale)
        return true;
    // Every frame counts, the dropped ones (empty chunks) too.
    const double seconds = static_cast<double>(layout.chunks[video]) * picture.scale / picture.rate;
    std::vector<double> budget(layout.streams().size(), -1); // in each sound's ticks
    std::vector<uint64_t> unit(layout.streams().size(), 0);  // bytes a tick, or a block
    bool anySound = false;
    for (size_t s = 0; s < budget.size(); ++s) {
        const AviStream& sound = layout.streams()[s];
        if (sound.type != "auds")
            continue;
        unit[s] = bytesPerTick(sound);
        if (!unit[s])
            return false;
        if (sound.scale && sound.rate) {
            budget[s] = seconds * sound.rate / sound.scale;
            anySound = true;
        }
    }
    if (!anySound)
        return true;
    std::vector<uint64_t> before(budget.size(), 0);
    std::vector<unsigned char> block(kIndexBlock * kIndexEntry);
    for (size_t done = 0; done < part.entries;) {
        const size_t n = std::min(kIndexBlock, part.entries - done);
        const size_t first = part.firstEntry + done;
        if (!readAt(part.file->fd, layout.idx1At + 8 + first * kIndexEntry, block.data(),
                    n * kIndexEntry))
            return false;
        for (size_t i = 0; i < n; ++i) {
            const unsigned char* e = &block[i * kIndexEntry];
            const int s = streamOf(e);
            if (s < 0 || static_cast<size_t>(s) >= budget.size() || budget[s] < 0)
                continue;
            const uint32_t size = le32(e + 12);
            if (static_cast<double>(before[s]) >= budget[s]) {
                part.dropped.push_back(first + i);
                part.droppedAt.push_back(chunkOffset(layout, e));
                --chunks[s];
                bytes[s] -= size;
            }
            // A sound timed by its bytes counts whole samples; one timed by blocks, every block
            // begun.
            const AviStream& sound = layout.streams()[s];
            before[s] += sound.sampleSize ? size / unit[s] : (size + unit[s] - 1) / unit[s];
        }
        done += n;
    }
    return true;
}

} // namespace

ChunkCopy joinByChunks(const std::string& output, const std::vector<std::string>& inputs,
                       bool soundEndsWithPicture, std::string& error)
{
    std::vector<OpenFile> files(inputs.size());
    std::string why;
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (!openPlain(inputs[i], files[i]) ||
            !joinableByChunks(files[0].layout, files[i].layout, why))
            return ChunkCopy::NotSuitable;
    }
    const AviLayout& first = files[0].layout;
    uint64_t total = first.moviAt + 12 + 8;
    for (const OpenFile& f : files)
        total += f.layout.dataSize() + f.layout.idx1Size;
    if (total > kPlainAviLimit)
        return ChunkCopy::NotSuitable;

    // The first file's header with the totals of all.
    std::vector<unsigned char> header(first.moviAt);
    if (!readAt(files[0].fd, 0, header.data(), header.size()))
        return ChunkCopy::NotSuitable;
    // The totals counted from the indexes, as the pieces of a split are: a header's own may be
    // wrong (a writer stopped before it rewrote them).
    uint32_t suggested = 0;
    uint32_t maxBytes = 0;
    for (const OpenFile& f : files) {
        unsigned char avih[40];
        if (!readAt(f.fd, f.layout.header.avihAt, avih, sizeof avih))
            return ChunkCopy::NotSuitable;
        suggested = std::max(suggested, le32(avih + 8 + 28));
        maxBytes = std::max(maxBytes, le32(avih + 8 + 4));
    }
    // Each file's index, its offsets moved to where its chunks now lie.
    std::vector<Part> parts;
    std::vector<uint32_t> chunks(first.streams().size(), 0);
    std::vector<uint64_t> bytes(first.streams().size(), 0);
    uint64_t before = 0;
    for (const OpenFile& f : files) {
        parts.push_back({&f,
                         f.layout.dataBegin(),
                         f.layout.dataSize(),
                         0,
                         f.layout.idx1Size / kIndexEntry,
                         static_cast<int64_t>(before),
                         {},
                         {}});
        before += f.layout.dataSize();
        for (size_t s = 0; s < chunks.size(); ++s) {
            chunks[s] += f.layout.chunks[s];
            bytes[s] += f.layout.bytes[s];
        }
        if (soundEndsWithPicture && &f != &files.back() &&
            !leaveOutSoundPastThePicture(parts.back(), chunks, bytes))
            return ChunkCopy::NotSuitable;
    }

    uint32_t frames = 0;
    for (size_t s = 0; s < first.streams().size(); ++s) {
        uint32_t buffer = 0;
        for (const OpenFile& f : files)
            buffer = std::max(buffer, f.layout.streams()[s].suggestedBuffer);
        const AviStream& stream = first.streams()[s];
        if (stream.type == "vids" && frames == 0)
            frames = chunks[s];
        put32(&header[stream.headerAt + 8 + 32], AviLayout::length(stream, chunks[s], bytes[s]));
        put32(&header[stream.headerAt + 8 + 36], buffer);
    }
    put32(&header[first.header.avihAt + 8 + 4], maxBytes);
    put32(&header[first.header.avihAt + 8 + 16], frames);
    put32(&header[first.header.avihAt + 8 + 28], suggested);
    if (first.header.dmlhAt)
        put32(&header[first.header.dmlhAt + 8], frames);

    return writeAvi(output, std::move(header), bodyOf(parts), error);
}

bool PiecePlan::startsAPiece(int64_t groupBytes)
{
    const bool overflows = m_pieceBytes > 0 && m_pieceBytes + groupBytes > m_limit;
    const bool fitsAPiece = m_reserve + groupBytes <= m_limit;
    const bool next =
        m_pieceBytes == 0 || (overflows && (fitsAPiece || m_pieceBytes >= m_limit / 2));
    if (next)
        m_pieceBytes = m_reserve;
    m_tooLarge = m_pieceBytes + groupBytes > m_limit;
    m_pieceBytes += groupBytes;
    return next;
}

std::string pieceName(const std::string& base, int number)
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "-%04d.avi", number);
    return base + suffix;
}

namespace {

struct Piece
{
    uint64_t begin = 0; // relative to "movi", of its first chunk
    uint64_t end = 0;
    size_t firstEntry = 0;
    size_t entries = 0;
    std::vector<uint32_t> chunks; // per stream
    std::vector<uint64_t> bytes;
    bool tooLarge = false;
};

} // namespace

ChunkCopy splitByChunks(const std::string& input, const std::string& base, int64_t limit,
                        int& pieces, std::string& error)
{
    OpenFile file;
    if (!openPlain(input, file))
        return ChunkCopy::NotSuitable;
    const AviLayout& layout = file.layout;
    const int video = layout.header.videoIndex();
    if (video < 0)
        return ChunkCopy::NotSuitable;

    // The pieces, from the index: groups from a key frame to the next, as the stream copy makes
    // them; each piece a run of the data.
    const size_t streams = layout.streams().size();
    const uint64_t movi = layout.moviAt + 8;
    const size_t entries = layout.idx1Size / kIndexEntry;
    PiecePlan plan(limit, static_cast<int64_t>(layout.moviAt) + 12 + 8);
    std::vector<Piece> pieceList;
    Piece group;
    group.chunks.assign(streams, 0);
    group.bytes.assign(streams, 0);
    int64_t groupBytes = 0;
    bool groupHasKey = false;
    const auto flush = [&](uint64_t at, size_t entry) {
        if (plan.startsAPiece(groupBytes) || pieceList.empty()) {
            if (!pieceList.empty()) {
                pieceList.back().end = group.begin;
            }
            Piece piece;
            piece.begin = pieceList.empty() ? 4 : group.begin;
            piece.firstEntry = group.firstEntry;
            piece.chunks.assign(streams, 0);
            piece.bytes.assign(streams, 0);
            pieceList.push_back(piece);
        }
        Piece& piece = pieceList.back();
        piece.tooLarge = piece.tooLarge || plan.tooLarge();
        piece.entries += group.entries;
        for (size_t s = 0; s < streams; ++s) {
            piece.chunks[s] += group.chunks[s];
            piece.bytes[s] += group.bytes[s];
        }
        group.begin = at;
        group.firstEntry = entry;
        group.entries = 0;
        group.chunks.assign(streams, 0);
        group.bytes.assign(streams, 0);
        groupBytes = 0;
        groupHasKey = false;
    };
    const bool inOrder =
        forEachChunkInOrder(file, [&](size_t entry, const unsigned char* e, uint64_t at, size_t s) {
            const uint32_t size = le32(e + 12);
            const bool key = static_cast<int>(s) == video && (le32(e + 4) & 0x10);
            if (key && groupHasKey)
                flush(at, entry);
            if (entry == 0)
                group.begin = at;
            groupHasKey = groupHasKey || key;
            groupBytes += size + 8 + (size & 1) + kIndexEntry;
            ++group.entries;
            ++group.chunks[s];
            group.bytes[s] += size;
            return true;
        });
    // Chunks out of order, or of no stream (a list of chunks): not runs of the data.
    if (!inOrder)
        return ChunkCopy::NotSuitable;
    if (group.entries > 0)
        flush(layout.moviSize, entries);
    if (pieceList.empty())
        return ChunkCopy::NotSuitable;
    pieceList.back().end = layout.moviSize;
    // Every piece starts on the chunk its index names, and stays a plain AVI: else the stream
    // copy, which reads the chunks themselves, does the cut.
    for (const Piece& piece : pieceList) {
        unsigned char entry[kIndexEntry];
        unsigned char code[4];
        if (layout.moviAt + 12 + (piece.end - piece.begin) + 8 + piece.entries * kIndexEntry >
            kPlainAviLimit)
            return ChunkCopy::NotSuitable;
        if (&piece != &pieceList.front() &&
            (!readAt(file.fd, layout.idx1At + 8 + piece.firstEntry * kIndexEntry, entry,
                     sizeof entry) ||
             !readAt(file.fd, movi + piece.begin, code, sizeof code) ||
             std::memcmp(code, entry, sizeof code) != 0))
            return ChunkCopy::NotSuitable;
    }

    std::vector<unsigned char> header(layout.moviAt);
    if (!readAt(file.fd, 0, header.data(), header.size()))
        return ChunkCopy::NotSuitable;
    pieces = 0;
    for (const Piece& piece : pieceList) {
        std::vector<unsigned char> h = header;
        const uint32_t frames = piece.chunks[static_cast<size_t>(video)];
        put32(&h[layout.header.avihAt + 8 + 16], frames);
        if (layout.header.dmlhAt)
            put32(&h[layout.header.dmlhAt + 8], frames);
        for (size_t s = 0; s < streams; ++s) {
            const AviStream& stream = layout.streams()[s];
            put32(&h[stream.headerAt + 8 + 32],
                  AviLayout::length(stream, piece.chunks[s], piece.bytes[s]));
            // Each piece's streams start together, as its first chunks lie.
            if (pieces > 0)
                put32(&h[stream.headerAt + 8 + 28], 0);
        }
        const std::string name = pieceName(base, pieces);
        if (piece.tooLarge)
            std::fprintf(stderr,
                         "avisplit: %s is larger than the piece size: a key-frame interval "
                         "cannot be cut\n",
                         name.c_str());
        const Part part{&file,
                        movi + piece.begin,
                        piece.end - piece.begin,
                        piece.firstEntry,
                        piece.entries,
                        4 - static_cast<int64_t>(piece.begin),
                        {},
                        {}};
        const std::vector<Part> parts{part};
        const ChunkCopy written = writeAvi(name, std::move(h), bodyOf(parts), error);
        if (written != ChunkCopy::Done)
            return written == ChunkCopy::NotSuitable ? ChunkCopy::Failed : written;
        ++pieces;
    }
    return ChunkCopy::Done;
}
