#pragma once

// AVI files handled as their chunks, without decoding a packet: a join of files of the same
// streams is their headers' totals added up, their "movi" data copied as it is (in the kernel,
// where the files splice) and their indexes shifted and written once; an added track is
// the sound file's frames laid as chunks among the film's. This is as fast as a copy of the
// bytes; what it cannot do (OpenDML files, streams that differ, an output past the size of a
// plain AVI, a sound it does not frame) is left to the stream copy through libavformat.

#include "AviHeader.h"

#include <cstdint>
#include <string>
#include <vector>

// The layout of a plain (single RIFF) AVI file.
struct AviLayout
{
    std::string path;
    uint64_t fileSize = 0;
    AviHeader header;
    uint64_t hdrlAt = 0; // the "LIST" of the header
    uint32_t hdrlSize = 0;
    uint64_t moviAt = 0;   // the "LIST" of the data
    uint32_t moviSize = 0; // that list's size ("movi" and the chunks)
    uint64_t idx1At = 0;   // 0 without an index
    uint32_t idx1Size = 0;
    bool relativeIndex = true; // index offsets from the "movi" code, else from the file's start
    // What the index holds of each stream: chunks, and bytes of data.
    std::vector<uint32_t> chunks;
    std::vector<uint64_t> bytes;

    const std::vector<AviStream>& streams() const { return header.streams; }
    uint64_t dataBegin() const { return moviAt + 12; }
    uint64_t dataSize() const { return moviSize - 4; }
    // A stream's length as its header counts it: in samples of a fixed size, else in chunks.
    static uint32_t length(const AviStream& stream, uint32_t chunks, uint64_t bytes)
    {
        return static_cast<uint32_t>(stream.sampleSize ? bytes / stream.sampleSize : chunks);
    }
};

// Reads the layout of `path`; false with the reason when it is not a plain AVI with an index
// whose chunks a copy can move.
bool readAviLayout(int fd, const std::string& path, AviLayout& layout, std::string& why);

// Can `other` follow `first` in a join by chunks? Same streams of the same formats and rates,
// each starting as late as in the first (a writer's constant delay of the sound, which a stream
// copy does not keep at a join either); otherwise false with the reason.
bool joinableByChunks(const AviLayout& first, const AviLayout& other, std::string& why);

enum class ChunkCopy
{
    Done,
    NotSuitable, // nothing written: the stream copy is to be used
    Failed       // `error` says why; nothing is left behind
};

// Joins `inputs` into `output` (written under "<output>.part", renamed when complete, never
// replacing a file). With `soundEndsWithPicture`, the sound of each input but the last that
// begins once its picture has ended is left out, so that the next one's sound starts with its
// picture.
ChunkCopy joinByChunks(const std::string& output, const std::vector<std::string>& inputs,
                       bool soundEndsWithPicture, std::string& error);

// Writes `input` with the sound of `sound` (MP3, AC3 or PCM WAV) as a further audio track
// starting with the film, its chunks laid among the film's by their time.
ChunkCopy addTrackByChunks(const std::string& output, const std::string& input,
                           const std::string& sound, std::string& error);

// How a split by size groups the key-frame intervals into pieces: a group goes whole into the
// current piece, or starts the next one. A group too large for any piece makes one piece too
// large whatever is done: it joins the current piece while that is less than half full, rather
// than leave behind a piece of almost nothing.
class PiecePlan
{
public:
    // `reserve`: what a piece costs before its first chunk (its header).
    PiecePlan(int64_t limit, int64_t reserve) : m_limit(limit), m_reserve(reserve) {}
    // Places a group of `groupBytes` (its chunks with their headers and index entries); true
    // when it starts a new piece.
    bool startsAPiece(int64_t groupBytes);
    // Is the piece that took the last group larger than the limit?
    bool tooLarge() const { return m_tooLarge; }

private:
    int64_t m_limit;
    int64_t m_reserve;
    int64_t m_pieceBytes = 0; // 0 before the first piece
    bool m_tooLarge = false;
};

// "BASE-0000.avi" for the first piece.
std::string pieceName(const std::string& base, int number);

// Cuts `input` into pieces of at most `limit` bytes named BASE-0000.avi …, each starting on a key
// frame, as the stream copy would; `pieces` counts those written.
ChunkCopy splitByChunks(const std::string& input, const std::string& base, int64_t limit,
                        int& pieces, std::string& error);
