// avifix: describes an AVI file from its header, or changes its video code in place.
//
//   avifix -i FILE            the description (below)
//   avifix -i FILE -F CODE    writes CODE as the video code (stream handler and bitmap
//                             compression), without rewriting the file
//   avifix -i FILE -a         declares square pixels: the frame aspect of the video properties
//                             becomes the picture's width to its height, in place
//
// The description, as the tools window reads it (the audio lines close the output, two lines
// per track in track order, the last one ended by a line feed):
//   [avilib] V: 25.000 fps, codec=XVID, frames=203, width=720, height=576
//   [avilib] A: 48000 Hz, format=0x55, bits=0, channels=2, bitrate=128 kbps,
//   [avilib]    length=8016, scale=1152, rate=48000, CBR
#include "AviHeader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: avifix -i FILE [-F FOURCC | -a]\n");
    return 2;
}

void describe(const AviHeader& header)
{
    if (const AviStream* v = header.video()) {
        const double fps = v->scale ? static_cast<double>(v->rate) / v->scale : 0.0;
        std::printf("[avilib] V: %.3f fps, codec=%s, frames=%u, width=%d, height=%d\n", fps,
                    v->handler.c_str(), header.videoFrames(), v->width,
                    v->height < 0 ? -v->height : v->height);
    } else {
        std::printf("[avilib] V: no video stream\n");
    }
    for (const AviStream* a : header.audio()) {
        std::printf("[avilib] A: %u Hz, format=0x%x, bits=%u, channels=%u, bitrate=%u kbps,\n",
                    a->samplesPerSecond, a->formatTag, a->bitsPerSample, a->channels,
                    a->averageBytesPerSecond * 8 / 1000);
        std::printf("[avilib]    length=%u, scale=%u, rate=%u, %s\n", a->length, a->scale, a->rate,
                    a->sampleSize == 0 ? "VBR" : "CBR");
    }
}

bool writeAt(int fd, uint64_t offset, const char* bytes)
{
    return ::pwrite(fd, bytes, 4, static_cast<off_t>(offset)) == 4;
}

int setVideoCode(const std::string& path, const AviHeader& header, const std::string& code)
{
    const AviStream* v = header.video();
    if (!v || !v->handlerOffset || !v->compressionOffset) {
        std::fprintf(stderr, "avifix: %s has no video stream whose code could be changed\n",
                     path.c_str());
        return 1;
    }
    char bytes[5] = "    ";
    std::memcpy(bytes, code.data(), code.size());
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) {
        std::fprintf(stderr, "avifix: cannot open %s for writing: %s\n", path.c_str(),
                     std::strerror(errno));
        return 1;
    }
    const bool written =
        writeAt(fd, v->handlerOffset, bytes) && writeAt(fd, v->compressionOffset, bytes);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "avifix: cannot write the video code into %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return 1;
    }
    return 0;
}

uint32_t greatestDivisor(uint32_t a, uint32_t b)
{
    while (b) {
        const uint32_t rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

void putLe32(unsigned char* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The encoder wrote the aspect it was told by the player's filters (a DVD's 16:9 of the
// unscaled picture, or a rounding of the scaled one): the picture is made of square pixels, so
// the frame aspect is its own width to its height. A file without video properties has no
// aspect to mend.
int declareSquarePixels(const std::string& path, const AviHeader& header)
{
    const AviStream* v = header.video();
    if (!v) {
        std::fprintf(stderr, "avifix: %s has no video stream\n", path.c_str());
        return 1;
    }
    if (!v->propertiesOffset)
        return 0;
    const uint32_t width = static_cast<uint32_t>(v->width);
    const uint32_t height = static_cast<uint32_t>(v->height < 0 ? -v->height : v->height);
    const uint32_t divisor = greatestDivisor(width, height);
    if (width == 0 || height == 0 || width / divisor > 0xffff || height / divisor > 0xffff) {
        std::fprintf(stderr, "avifix: %s has a picture of %ux%u\n", path.c_str(), width, height);
        return 1;
    }
    // dwFrameAspectRatio (width in the high word), then the active frame's width and height.
    unsigned char bytes[12];
    putLe32(bytes, (width / divisor) << 16 | height / divisor);
    putLe32(bytes + 4, width);
    putLe32(bytes + 8, height);
    const int fd = ::open(path.c_str(), O_WRONLY);
    const bool written = fd >= 0 && ::pwrite(fd, bytes, sizeof bytes,
                                             static_cast<off_t>(v->propertiesOffset + 20)) ==
                                        static_cast<ssize_t>(sizeof bytes);
    const bool closed = fd >= 0 && ::close(fd) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "avifix: cannot write the aspect into %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    std::string input;
    std::string code;
    bool changeCode = false;
    bool squarePixels = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-i") == 0 && i + 1 < argc) {
            input = argv[++i];
        } else if (std::strcmp(argv[i], "-F") == 0 && i + 1 < argc) {
            code = argv[++i];
            changeCode = true;
        } else if (std::strcmp(argv[i], "-a") == 0) {
            squarePixels = true;
        } else {
            return usage();
        }
    }
    if (input.empty())
        return usage();
    if (changeCode && (code.empty() || code.size() > 4)) {
        std::fprintf(stderr, "avifix: a video code has one to four characters, not \"%s\"\n",
                     code.c_str());
        return 2;
    }
    AviHeader header;
    std::string error;
    if (!readAviHeader(input, header, error)) {
        std::fprintf(stderr, "avifix: %s\n", error.c_str());
        return 1;
    }
    if (changeCode && squarePixels)
        return usage();
    if (changeCode)
        return setVideoCode(input, header, code);
    if (squarePixels)
        return declareSquarePixels(input, header);
    describe(header);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
