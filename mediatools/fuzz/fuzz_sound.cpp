// libFuzzer harness for the sound-file reader behind "avimerge -p".
#include "SoundFrames.h"

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/dev/shm/fuzz-sound-" + std::to_string(::getpid());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return 0;
    SoundTrack track;
    std::string why;
    if (readSoundTrack(fd, track, why)) {
        // What the writer does with a track: its format, its length, when its units start.
        volatile size_t bytes = track.format().size() + track.length();
        for (size_t i = 0; i < track.units.size(); ++i)
            bytes += static_cast<size_t>(track.startOf(i)) + track.units[i].size;
        (void)bytes;
    }
    ::close(fd);
    return 0;
}
