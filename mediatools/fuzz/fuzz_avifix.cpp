// libFuzzer harness for the AVI header reader behind "avifix -i".
#include "AviHeader.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

// Puts each input into a file because readAviHeader takes a path, then, if the header parses,
// reads the frame count and audio fields too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The process id keeps parallel fuzzing processes off each other's file; within one process
    // every run overwrites the same one.
    static const std::string path = "/dev/shm/fuzz-avifix-" + std::to_string(::getpid()) + ".avi";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    AviHeader header;
    std::string error;
    if (readAviHeader(path, header, error)) {
        // Volatile, so the compiler must keep the sums although nothing uses them.
        volatile uint32_t frames = header.videoFrames();
        for (const AviStream* audio : header.audio())
            frames += audio->channels + audio->formatTag;
        (void)frames;
    }
    return 0;
}
