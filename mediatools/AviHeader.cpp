/*
 * Loads the leading "hdrl" list of an AVI file into memory and turns its chunks into an AviHeader.
 * readAviHeader checks the first 24 bytes of the file, reads the rest of the list and passes it to
 * parseAviHeaderList, whose parser walks the nested lists recursively. Positions are recorded as
 * offsets in the file, not in the buffer. The order of chunks matters: a "strl" list opens a
 * stream, its "strh" gives the type, and that type decides how the "strf" after it is decoded.
 */
#include "AviHeader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kMaxHeaderList = 16u << 20; // a header list larger than this is not a header

// Unprintable bytes become spaces, so the result can be shown as text: 'D' 'I' 'B' 0 gives "DIB ",
// and four zero bytes give four spaces.
std::string fourcc(const unsigned char* p)
{
    std::string code(reinterpret_cast<const char*>(p), 4);
    for (char& c : code) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            c = ' ';
    }
    return code;
}

// Keeps references to the bytes and the header, so both must outlive the parser.
class HeaderParser
{
public:
    HeaderParser(const std::vector<unsigned char>& bytes, uint64_t base, AviHeader& header)
        : m_bytes(bytes), m_base(base), m_header(header)
    {}

    // Walks the chunks of [begin, end) of the header list.
    void parseList(size_t begin, size_t end)
    {
        size_t at = begin;
        while (at + 8 <= end) {
            const std::string id = fourcc(&m_bytes[at]);
            const uint32_t size = le32(&m_bytes[at + 4]);
            const size_t body = at + 8;
            // A chunk that claims more than its list holds is cut at the list's end, so its body
            // can be read without leaving the buffer.
            const size_t bodyEnd = std::min<size_t>(end, body + static_cast<size_t>(size));
            if (id == "LIST" && body + 4 <= bodyEnd) {
                const std::string kind = fourcc(&m_bytes[body]);
                // The stream is added before the list is entered, because the chunks inside fill
                // in streams.back().
                if (kind == "strl")
                    m_header.streams.emplace_back();
                if (kind == "odml")
                    m_header.openDml = true;
                parseList(body + 4, bodyEnd);
            } else {
                parseChunk(id, body, bodyEnd - body);
            }
            // Bodies are padded to an even length: one of 5 bytes puts the next chunk at body + 6.
            // The stated size is used here, not the cut one, so an overlong chunk ends the walk.
            at = body + size + (size & 1);
            if (at < body) // overflow of a corrupt size
                break;
        }
    }

private:
    // Each size test covers the last field read in its branch: the sample size at 44 needs a
    // "strh" of 48 bytes. Chunks that are shorter or unknown are passed over, as are stream chunks
    // that come before any "strl".
    void parseChunk(const std::string& id, size_t body, size_t size)
    {
        const unsigned char* p = m_bytes.data() + body; // an empty chunk may end the list
        if (id == "avih" && size >= 20) {
            m_header.totalFrames = le32(p + 16);
            if (size >= 32) // its totals are all there: a copy may rewrite them
                m_header.avihAt = m_base + body - 8;
        } else if (id == "dmlh" && size >= 4) {
            m_header.odmlTotalFrames = le32(p);
            m_header.dmlhAt = m_base + body - 8;
        } else if (id == "indx") {
            m_header.superIndex = true;
        } else if (id == "strh" && size >= 48 && !m_header.streams.empty()) {
            AviStream& s = m_header.streams.back();
            s.type = fourcc(p);
            s.handler = fourcc(p + 4);
            s.headerAt = m_base + body - 8;
            // Points at the field itself, 4 bytes into the body, whereas headerAt points at the
            // chunk's head.
            s.handlerOffset = m_base + body + 4;
            s.initialFrames = le32(p + 16);
            s.scale = le32(p + 20);
            s.rate = le32(p + 24);
            s.start = le32(p + 28);
            s.length = le32(p + 32);
            s.suggestedBuffer = le32(p + 36);
            s.sampleSize = le32(p + 44);
        } else if (id == "vprp" && size >= 36 && !m_header.streams.empty()) {
            m_header.streams.back().propertiesOffset = m_base + body;
        } else if (id == "strf" && !m_header.streams.empty()) {
            AviStream& s = m_header.streams.back();
            // The whole body is kept, even when it is too short for the fields decoded below.
            s.format.assign(p, p + size);
            if (s.type == "vids" && size >= 20) {
                s.width = static_cast<int32_t>(le32(p + 4));
                // Signed, since a bitmap stored top-down has a negative height.
                s.height = static_cast<int32_t>(le32(p + 8));
                s.compression = fourcc(p + 16);
                s.compressionOffset = m_base + body + 16;
            } else if (s.type == "auds" && size >= 16) {
                s.formatTag = le16(p);
                s.channels = le16(p + 2);
                s.samplesPerSecond = le32(p + 4);
                s.averageBytesPerSecond = le32(p + 8);
                s.bitsPerSample = le16(p + 14);
            }
        }
    }

    const std::vector<unsigned char>& m_bytes;
    uint64_t m_base;
    AviHeader& m_header;
};

} // namespace

uint16_t le16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t le32(const unsigned char* p)
{
    // The top byte is made unsigned before the shift: 0x80 or more moved up by 24 would not fit a
    // signed int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Uses pread, so the descriptor's own position neither matters nor moves. Short reads are
// continued until `size` bytes are in; a size of 0 succeeds without reading.
bool readAt(int fd, uint64_t at, void* buffer, size_t size)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes + done, size - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The first video stream, as a pointer into `streams`: it is valid only until that vector changes.
const AviStream* AviHeader::video() const
{
    const int index = videoIndex();
    return index < 0 ? nullptr : &streams[static_cast<size_t>(index)];
}

int AviHeader::videoIndex() const
{
    for (size_t s = 0; s < streams.size(); ++s) {
        if (streams[s].type == "vids")
            return static_cast<int>(s);
    }
    return -1;
}

FileDescriptor::~FileDescriptor()
{
    if (fd >= 0)
        ::close(fd);
}

std::vector<const AviStream*> AviHeader::audio() const
{
    std::vector<const AviStream*> tracks;
    for (const AviStream& s : streams) {
        if (s.type == "auds")
            tracks.push_back(&s);
    }
    return tracks;
}

// Takes the largest count given. In an OpenDML file the "avih" total may cover the first RIFF
// only, so it is left out: with "avih" 1000, "dmlh" 5000 and a stream length of 5000 the result is
// 5000.
uint32_t AviHeader::videoFrames() const
{
    const AviStream* v = video();
    return std::max({odmlTotalFrames, v ? v->length : 0u, openDml ? 0u : totalFrames});
}

void parseAviHeaderList(const std::vector<unsigned char>& bytes, uint64_t base, AviHeader& header)
{
    HeaderParser(bytes, base, header).parseList(0, bytes.size());
}

// Streams are appended to `header`, so it should come in empty. A failure found after parsing
// leaves in it what was read.
bool readAviHeader(const std::string& path, AviHeader& header, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    const FileDescriptor closer(fd);
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = path + " is not a file";
        return false;
    }
    unsigned char riff[12];
    if (!readAt(fd, 0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "AVI ", 4) != 0) {
        error = path + " is not an AVI file";
        return false;
    }
    // The first chunk of the RIFF is the "hdrl" list.
    unsigned char list[12];
    if (!readAt(fd, 12, list, sizeof list) || std::memcmp(list, "LIST", 4) != 0 ||
        std::memcmp(list + 8, "hdrl", 4) != 0) {
        error = path + " has no AVI header list";
        return false;
    }
    const uint32_t size = le32(list + 4);
    // The size counts the "hdrl" code already read, hence at least 4.
    if (size < 4 || size > kMaxHeaderList) {
        error = path + " has a damaged AVI header";
        return false;
    }
    // The body starts at 24, after two heads of 12 bytes. Of a 1000-byte file at most 976 bytes
    // are asked for, whatever the list claims, so a header cut short is still parsed as far as it
    // goes.
    const uint64_t available =
        static_cast<uint64_t>(info.st_size) > 24 ? static_cast<uint64_t>(info.st_size) - 24 : 0;
    std::vector<unsigned char> bytes(std::min<uint64_t>(size - 4, available));
    if (!readAt(fd, 24, bytes.data(), bytes.size())) {
        error = "cannot read the header of " + path;
        return false;
    }
    parseAviHeaderList(bytes, 24, header);
    if (header.streams.empty()) {
        error = path + " has no stream in its AVI header";
        return false;
    }
    return true;
}
