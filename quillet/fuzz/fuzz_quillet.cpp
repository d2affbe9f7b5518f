// libFuzzer harness for the SRT parser. The first byte picks the options, the rest is the file.
#include "Quillet.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    QuilletOptions options;
    options.fps = (data[0] & 1) ? 23.976f : 25.0f;
    options.reindexMs = (data[0] & 2) ? 10000 : 0;
    std::FILE* in = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "rb");
    if (size == 1)
        in = fmemopen(const_cast<char*>(""), 1, "rb");
    std::FILE* out = std::fopen("/dev/null", "wb");
    std::FILE* messages = std::fopen("/dev/null", "wb");
    if (in && out && messages)
        convertSrt(in, out, options, messages);
    if (in)
        std::fclose(in);
    if (out)
        std::fclose(out);
    if (messages)
        std::fclose(messages);
    return 0;
}
