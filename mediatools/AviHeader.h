#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The header of an AVI file (RIFF "AVI " and its "hdrl" list), read without touching the rest
// of the file: the stream headers and formats, and where the video code is stored.
struct AviStream
{
    std::string type;      // "vids", "auds" …
    std::string handler;   // fccHandler of the stream header
    uint64_t headerAt = 0; // where its "strh" chunk lies in the file
    uint32_t initialFrames = 0;
    uint32_t scale = 0;
    uint32_t rate = 0;
    uint32_t start = 0;
    uint32_t length = 0;
    uint32_t suggestedBuffer = 0;
    uint32_t sampleSize = 0;
    std::vector<unsigned char> format; // the "strf" chunk's body
    // video (BITMAPINFOHEADER)
    int32_t width = 0;
    int32_t height = 0;
    std::string compression;
    // audio (WAVEFORMATEX)
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint32_t averageBytesPerSecond = 0;
    uint16_t bitsPerSample = 0;
    // where the two copies of the video code lie in the file (0: not found)
    uint64_t handlerOffset = 0;
    uint64_t compressionOffset = 0;
    // where the body of the video properties ("vprp") lies, whose frame aspect players take for
    // the shape of the picture (0: the stream has none)
    uint64_t propertiesOffset = 0;
};

struct AviHeader
{
    uint32_t totalFrames = 0;     // avih
    uint32_t odmlTotalFrames = 0; // dmlh, OpenDML files only
    bool openDml = false;
    uint64_t avihAt = 0;     // where the "avih" chunk lies in the file
    uint64_t dmlhAt = 0;     // where the "dmlh" chunk lies; 0 without one
    bool superIndex = false; // an OpenDML index ("indx") of chunks outside "idx1"
    std::vector<AviStream> streams;

    const AviStream* video() const;
    int videoIndex() const; // -1 without a video stream
    std::vector<const AviStream*> audio() const;
    uint32_t videoFrames() const;
};

// A file open for reading or writing, closed with its holder.
struct FileDescriptor
{
    int fd = -1;
    FileDescriptor() = default;
    explicit FileDescriptor(int open) : fd(open) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();
};

// Little-endian 16- and 32-bit values, as RIFF stores them.
uint16_t le16(const unsigned char* p);
uint32_t le32(const unsigned char* p);
// Reads `size` bytes at `at`; false when the file ends first or cannot be read.
bool readAt(int fd, uint64_t at, void* buffer, size_t size);

// Reads the chunks of a header list whose bytes start at the file's offset `base`.
void parseAviHeaderList(const std::vector<unsigned char>& bytes, uint64_t base, AviHeader& header);
// Reads the header of `path`; on failure returns false with a message in `error`.
bool readAviHeader(const std::string& path, AviHeader& header, std::string& error);
