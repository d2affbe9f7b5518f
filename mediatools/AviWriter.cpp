/*
 * Writes a plain AVI file in one forward pass and gives it its name only when it is complete.
 * writeAvi lays down the header, the "movi" list and the "idx1" index under a partial name,
 * calling the body's two callbacks for the contents of the last two. Those callbacks can send
 * their bytes through a BlockWriter, which gathers small pieces in a buffer and moves long runs
 * through a pipe where the system can. forEachChunkInOrder walks a source film's index, both to
 * plan cuts and to write the index anew. The flag g_interrupted is checked along the way, so a
 * stop ends the work with the reason "interrupted".
 */
#include "AviWriter.h"

#include "Program.h"
#include "foundation/RenameNoReplace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The inverse of le32: low byte first, whatever the machine's own order.
void put32(unsigned char* p, uint32_t value)
{
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
    p[3] = static_cast<unsigned char>(value >> 24);
}

bool is(const unsigned char* p, const char* code)
{
    return std::memcmp(p, code, 4) == 0;
}

// Continues after short writes. On failure part of the data may already be out, and errno tells
// why.
bool writeAll(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The stream of an index entry ("01wb" is stream 1); -1 for chunks of no stream.
int streamOf(const unsigned char* entry)
{
    const auto digit = [](unsigned char c) {
        return c >= '0' && c <= '9';
    };
    // Both characters must be digits, so "ix00" belongs to no stream. Two digits reach 99 at most,
    // which is why addTrackByChunks declines a film that already has 100 streams.
    if (!digit(entry[0]) || !digit(entry[1]))
        return -1;
    return (entry[0] - '0') * 10 + (entry[1] - '0');
}

BlockWriter::BlockWriter() : m_buffer(new unsigned char[kBlock])
{
    if (::pipe2(m_pipe, O_CLOEXEC) == 0) {
        // A pipe that cannot grow (a user's limit) still splices, in smaller steps.
        ::fcntl(m_pipe[1], F_SETPIPE_SZ, kPipe);
        const int size = ::fcntl(m_pipe[1], F_GETPIPE_SZ);
        // A pipe whose size cannot be read counts as 0, which turns splicing off.
        m_pipeSize = size > 0 ? static_cast<size_t>(size) : 0;
        m_spliceIn = m_spliceOut = m_pipeSize > 0;
    }
}

BlockWriter::~BlockWriter()
{
    for (int fd : m_pipe) {
        if (fd >= 0)
            ::close(fd);
    }
}

// Bytes may remain in the buffer on return, so a caller has to flush after its last piece.
bool BlockWriter::copy(int in, uint64_t from, uint64_t size, std::string& reason)
{
    // Splicing writes straight to the output, so buffered bytes must go first or they would land
    // after the run. If the input turns out not to splice, splice() still returns true with `from`
    // and `size` showing what is left, and the loop below copies that.
    if (m_spliceIn && size > 0 && !(flush(reason) && splice(in, from, size, reason)))
        return false;
    while (size > 0) {
        if (g_interrupted)
            return reason = "interrupted", false;
        if (m_used == kBlock && !flush(reason))
            return false;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size, kBlock - m_used));
        if (!readAt(in, from, m_buffer.get() + m_used, n))
            return reason = "the data ends early", false;
        m_used += n;
        from += n;
        size -= n;
    }
    return true;
}

bool BlockWriter::put(const void* data, size_t size, std::string& reason)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        if (m_used == kBlock && !flush(reason))
            return false;
        const size_t n = std::min(size, kBlock - m_used);
        std::memcpy(m_buffer.get() + m_used, bytes, n);
        m_used += n;
        bytes += n;
        size -= n;
    }
    return true;
}

// Also the point where a stop is noticed on the buffered path. Once it succeeds the buffer is
// empty, as drainPipe needs.
bool BlockWriter::flush(std::string& reason)
{
    if (g_interrupted)
        return reason = "interrupted", false;
    if (!writeAll(m_out, m_buffer.get(), m_used))
        return reason = std::strerror(errno), false;
    m_used = 0;
    return true;
}

bool BlockWriter::splice(int in, uint64_t& from, uint64_t& size, std::string& reason)
{
    while (size > 0) {
        if (g_interrupted)
            return reason = "interrupted", false;
        // A copy, since the call advances the offset it is given; `from` moves on only once the
        // bytes have left the pipe.
        loff_t at = static_cast<loff_t>(from);
        const ssize_t n = ::splice(in, &at, m_pipe[1], nullptr,
                                   static_cast<size_t>(std::min<uint64_t>(size, m_pipeSize)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // The pipe is empty here, because each round drains it before the next, so nothing is lost
        // by changing over to the buffer.
        if (n < 0 && errno == EINVAL) // a file system that does not splice
            return m_spliceIn = false, true;
        if (n <= 0)
            return reason = n == 0 ? "the data ends early" : std::strerror(errno), false;
        if (!drainPipe(static_cast<size_t>(n), reason))
            return false;
        from += static_cast<uint64_t>(n);
        size -= static_cast<uint64_t>(n);
    }
    return true;
}

// Takes exactly `size` bytes out of the pipe. What stays behind would come out ahead of the next
// run.
bool BlockWriter::drainPipe(size_t size, std::string& reason)
{
    while (size > 0) {
        ssize_t n = -1;
        if (m_spliceOut) {
            n = ::splice(m_pipe[0], nullptr, m_out, nullptr, size, 0);
            if (n < 0 && errno == EINVAL) {
                // The bytes are still in the pipe, so the next turn fetches them with read
                // instead.
                m_spliceOut = false;
                continue;
            }
        } else { // through the buffer, empty here
            n = ::read(m_pipe[0], m_buffer.get(), std::min(size, kBlock));
            if (n > 0 && !writeAll(m_out, m_buffer.get(), static_cast<size_t>(n)))
                return reason = std::strerror(errno), false;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return reason = std::strerror(errno), false;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Index offsets count either from the "movi" code or from the start of the file; both come out
// relative to "movi". With moviAt 2040 the code lies at 2048, so an absolute 2052 becomes 4, the
// place of the first chunk.
uint64_t chunkOffset(const AviLayout& layout, const unsigned char* entry)
{
    return layout.relativeIndex ? le32(entry + 8) : le32(entry + 8) - (layout.moviAt + 8);
}

namespace {

// Between two indexed chunks: only whole chunks of no list (JUNK, an index of a writer's own), so
// that a cut between the two is a cut between chunks, inside no list.
bool plainGap(int fd, uint64_t movi, uint64_t from, uint64_t to)
{
    // Hops from head to head and must land exactly on `to`. In a gap from 100 to 120 a JUNK chunk
    // with a 12-byte body fits; with 14 bytes it ends at 122 and the gap is refused.
    while (from < to) {
        unsigned char head[8];
        if (!readAt(fd, movi + from, head, sizeof head) || is(head, "LIST") || is(head, "RIFF"))
            return false;
        from += chunkBytes(le32(head + 4));
    }
    return from == to;
}

} // namespace

// False means a bad index, a failed read or a visitor that stopped the walk; a caller that must
// tell these apart keeps its own flag. Faults are found on the way, so earlier entries have been
// visited by then. `e` points into a block that the next read overwrites, so it must not be kept.
bool forEachChunkInOrder(const OpenFile& file,
                         const std::function<bool(size_t entry, const unsigned char* e, uint64_t at,
                                                  size_t stream)>& visit)
{
    const AviLayout& layout = file.layout;
    const uint64_t movi = layout.moviAt + 8;
    const size_t entries = layout.idx1Size / kIndexEntry;
    const int streams = static_cast<int>(layout.streams().size());
    std::vector<unsigned char> block(kIndexBlock * kIndexEntry);
    // The first chunk can start no earlier than 4, just after the "movi" code itself.
    uint64_t end = 4; // of the chunk before, from "movi"
    for (size_t done = 0; done < entries;) {
        const size_t n = std::min(kIndexBlock, entries - done);
        if (!readAt(file.fd, layout.idx1At + 8 + done * kIndexEntry, block.data(), n * kIndexEntry))
            return false;
        for (size_t i = 0; i < n; ++i) {
            const unsigned char* e = &block[i * kIndexEntry];
            const uint64_t at = chunkOffset(layout, e);
            const uint32_t size = le32(e + 12);
            const int s = streamOf(e);
            // Chunks that overlap, or a list between them (of a film interleaved in "rec " lists).
            if (at < end || (at > end && !plainGap(file.fd, movi, end, at)) || s < 0 ||
                s >= streams || !visit(done + i, e, at, static_cast<size_t>(s)))
                return false;
            // Based on the size in the index; the chunk's own head is not read here.
            end = at + chunkBytes(size);
        }
        done += n;
    }
    return true;
}

// Why a file is refused is dropped: the caller learns only that it cannot be used this way.
bool openPlain(const std::string& path, OpenFile& file)
{
    std::string why;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return file.fd >= 0 && readAviLayout(file.fd, path, file.layout, why);
}

namespace {

// Inode numbers are unique only within one file system, so the device has to match too.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Is `path` the file open as `fd`?
bool names(const std::string& path, int fd)
{
    // Uses lstat, so a symbolic link at `path` counts as itself and not as the file it leads to.
    struct stat named;
    struct stat open;
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && sameFile(named, open);
}

} // namespace

// `header` must begin with the RIFF head and end where the "movi" list is to start. The sizes are
// written ahead of the contents, so the callbacks must produce exactly dataSize and indexSize
// bytes. The caller keeps the total within 32 bits, as addTrackByChunks does with its limit.
ChunkCopy writeAvi(const std::string& output, std::vector<unsigned char> header,
                   const AviBody& body, std::string& error)
{
    // Adds the 12 bytes of the "movi" list's head and the 8 of the index's, less the 8 of the RIFF
    // head, which its size does not count. Header 2048, data 10000 and index 320 give 12380.
    put32(&header[4],
          static_cast<uint32_t>(header.size() + 12 + body.dataSize + 8 + body.indexSize - 8));
    struct stat existing;
    // With lstat even a link that leads nowhere counts as existing.
    if (::lstat(output.c_str(), &existing) == 0) {
        error = output + " already exists: it is never replaced";
        return ChunkCopy::Failed;
    }
    const std::string partial = output + ".part";
    // Must come before the unlink below, which would otherwise remove an input's name.
    for (int input : body.inputs) {
        if (names(partial, input)) {
            error = "the output's partial file " + partial + " is also an input";
            return ChunkCopy::Failed;
        }
    }
    // A partial file left by a run that was killed is ours to replace; a link there is never
    // followed, and a file that appears meanwhile is not written through.
    ::unlink(partial.c_str());
    const int out =
        ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) {
        error = "cannot create " + partial + ": " + std::strerror(errno);
        return ChunkCopy::Failed;
    }
    // What lies under the partial name is removed only while it is still this output: another
    // run may have taken the name meanwhile.
    const auto failed = [&](const std::string& message) {
        error = message;
        // Checked before the close, since the comparison needs the descriptor open.
        if (names(partial, out))
            std::remove(partial.c_str());
        ::close(out);
        return ChunkCopy::Failed;
    };

    unsigned char list[12] = {'L', 'I', 'S', 'T', 0, 0, 0, 0, 'm', 'o', 'v', 'i'};
    // The list's size includes its "movi" code, which dataSize leaves out.
    put32(list + 4, static_cast<uint32_t>(body.dataSize + 4));
    unsigned char idx1[8] = {'i', 'd', 'x', '1', 0, 0, 0, 0};
    put32(idx1 + 4, static_cast<uint32_t>(body.indexSize));
    std::string reason;
    const auto writes = [&](const void* data, size_t size) {
        return writeAll(out, data, size) || (reason = std::strerror(errno), false);
    };
    // The order is that of the file, and the first failure stops the rest with its cause in
    // `reason`.
    const bool complete = writes(header.data(), header.size()) && writes(list, sizeof list) &&
                          body.writeData(out, reason) && writes(idx1, sizeof idx1) &&
                          body.writeIndex(out, reason);
    if (!complete)
        return failed("cannot write " + output + ": " + reason);
    // A stop asked for while the last bytes went out still leaves nothing behind.
    if (g_interrupted)
        return failed("cannot write " + output + ": interrupted");
    if (!names(partial, out))
        return failed("cannot write " + output + ": another run took " + partial);
    // Closing can report a late write error. The descriptor is gone afterwards, so failed(), which
    // uses it, cannot serve from here on.
    if (::close(out) != 0) {
        error = "cannot finish " + output + ": " + std::strerror(errno);
        std::remove(partial.c_str());
        return ChunkCopy::Failed;
    }
    // A file that appeared under the name meanwhile is not ours to replace.
    if (!renameNoReplace(partial.c_str(), output.c_str())) {
        // The message is built before the removal, which may change errno.
        error = "cannot name the output " + output + ": " + std::strerror(errno);
        std::remove(partial.c_str());
        return ChunkCopy::Failed;
    }
    return ChunkCopy::Done;
}
