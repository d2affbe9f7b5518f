#pragma once

// How the copy by chunks reads its inputs and writes a plain AVI: shared by the join, the split
// and the added track.

#include "AviChunks.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Past this a writer starts an OpenDML extension, and players expect one.
constexpr uint64_t kPlainAviLimit = 1ull << 30;
constexpr size_t kIndexEntry = 16;
constexpr size_t kIndexBlock = 4096; // entries read, shifted and written at a time

void put32(unsigned char* p, uint32_t value);
// What a chunk of `size` bytes takes in the file: its header, its data, its padding.
inline uint64_t chunkBytes(uint32_t size)
{
    return 8ull + size + (size & 1);
}
// Is the four-character code at `p` `code`?
bool is(const unsigned char* p, const char* code);
bool writeAll(int fd, const void* data, size_t size);
// The stream of an index entry ("01wb" is stream 1); -1 for chunks of no stream.
int streamOf(const unsigned char* entry);

// An input opened for the copy, with its layout.
struct OpenFile : FileDescriptor
{
    AviLayout layout;
};

// Where the chunk of an index entry lies, from the "movi" code.
uint64_t chunkOffset(const AviLayout& layout, const unsigned char* entry);
// Each entry of the index of `file` in turn, with where its chunk lies and its stream, when every
// chunk follows the one before it with nothing but whole chunks of no list between them: a cut
// before any of them is a cut between chunks. False when the index cannot be read, when an entry
// overlaps the one before, lies after a list (a film interleaved in "rec " lists) or belongs to
// no stream, or when `visit` says so.
bool forEachChunkInOrder(const OpenFile& file,
                         const std::function<bool(size_t entry, const unsigned char* e, uint64_t at,
                                                  size_t stream)>& visit);

// Opens `path` and reads its layout; false when it is not a plain AVI a copy can move.
bool openPlain(const std::string& path, OpenFile& file);

// What an AVI's data and index are written through. Runs of the input's data go through a pipe
// of our own, in the kernel: one copy of each page, without copy_file_range's setting up of a
// pipe at every call, which is dear when the data is cut into many runs. Where the files do not
// splice, the runs are read into the buffer. The rest (sound chunks, index entries) is gathered
// in that small buffer, kept for the whole file so that its memory is faulted in once.
class BlockWriter
{
public:
    BlockWriter();
    ~BlockWriter();
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;
    void setOutput(int out) { m_out = out; }

    // Appends [from, from + size) of `in`.
    bool copy(int in, uint64_t from, uint64_t size, std::string& reason);
    bool put(const void* data, size_t size, std::string& reason);
    bool flush(std::string& reason);

private:
    static constexpr size_t kBlock = 64u << 10;
    static constexpr int kPipe = 1 << 20;

    // Moves what it can of the run through the pipe, `from` and `size` following; what is left
    // when the input turns out not to splice is for the buffer.
    bool splice(int in, uint64_t& from, uint64_t& size, std::string& reason);
    // Writes the `size` bytes in the pipe to the output.
    bool drainPipe(size_t size, std::string& reason);

    int m_out = -1;
    std::unique_ptr<unsigned char[]> m_buffer;
    size_t m_used = 0;
    int m_pipe[2] = {-1, -1};
    bool m_spliceIn = false;  // the inputs so far could be spliced
    bool m_spliceOut = false; // the output could
    size_t m_pipeSize = 0;
};

// What goes into the "movi" list and the index of an AVI being written: their sizes, known
// before, and the two steps that write them; each gives the reason when it fails.
struct AviBody
{
    std::vector<int> inputs; // the files read: the output's partial name is none of them
    uint64_t dataSize = 0;
    uint64_t indexSize = 0;
    std::function<bool(int out, std::string& reason)> writeData;
    std::function<bool(int out, std::string& reason)> writeIndex;
};

// Writes `header` (the RIFF size set here), the data list and the index of `body` under
// "<output>.part", then gives it its name, never replacing a file.
ChunkCopy writeAvi(const std::string& output, std::vector<unsigned char> header,
                   const AviBody& body, std::string& error);
