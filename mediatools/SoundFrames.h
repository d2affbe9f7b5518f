#pragma once

// A sound file read as the chunks of an AVI audio stream: its frames (MPEG layer III, AC3) or
// blocks of its samples (PCM WAV), and the stream header and format that describe them, as
// libavformat's AVI writer describes the same sound (but for the block of MP3 frames larger than
// a block, see mp3BlockAlign). Only the frame headers are read, never the sound itself.

#include <cstdint>
#include <string>
#include <vector>

struct SoundTrack
{
    struct Unit
    {
        uint64_t at = 0; // in the sound file
        uint32_t size = 0;
    };

    // WAVEFORMATEX
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t bytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    bool withExtraSize = true;        // cbSize is written (PCM's format has none)
    std::vector<unsigned char> extra; // the bytes after cbSize
    // the stream header
    uint32_t scale = 0;
    uint32_t rate = 0;
    uint32_t sampleSize = 0; // 0: a chunk is a frame
    uint32_t samplesPerUnit = 0;
    std::vector<Unit> units; // the chunks, in their order
    uint64_t bytes = 0;
    uint32_t largestUnit = 0;

    void addUnit(uint64_t at, uint32_t size)
    {
        units.push_back({at, size});
        bytes += size;
        largestUnit = size > largestUnit ? size : largestUnit;
    }
    // The "strf" chunk's body.
    std::vector<unsigned char> format() const;
    // The stream's length as its header counts it.
    uint32_t length() const;
    // When a unit starts, in seconds from the start of the sound.
    double startOf(size_t unit) const
    {
        return static_cast<double>(unit) * samplesPerUnit / sampleRate;
    }
};

// The block size of an MP3 stream in AVI: a frame's samples, as libavformat writes it, unless a
// frame is larger in bytes. Then a player that counts the blocks in a chunk would count two
// frames in one and play the sound twice as fast: the block is as large as the largest frame.
inline uint16_t mp3BlockAlign(uint32_t samplesPerFrame, uint32_t largestFrame)
{
    return static_cast<uint16_t>(samplesPerFrame > largestFrame ? samplesPerFrame : largestFrame);
}

// Makes the MP3 stream `stream` of the AVI at `path` (a file being written) say blocks of
// `blockAlign` bytes; false when its format cannot be found or written.
bool widenMp3Block(const std::string& path, size_t stream, uint16_t blockAlign);

// Reads the frames of the file open as `fd`, an MP3 (MPEG layer III), AC3 or PCM WAV file; false
// with the reason when it is none of them or does not read as a clean run of frames.
bool readSoundTrack(int fd, SoundTrack& track, std::string& why);
