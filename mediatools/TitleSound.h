#pragma once

// One sound track of a DVD title, cut out of the title's program stream as whole frames that
// start with its first picture.
//
// The players write a title's sound into a film from the first sound packet that they read,
// which a DVD muxes a fraction of a second before the picture it goes with, and each of their
// sound decoders starts a little differently (one drops its first frame, one inserts a silence).
// The program stream itself says when every frame is to be heard: here the frame nearest the
// first picture is found by those times, and the frames from it on are written one after the
// other, as many as the picture lasts. The frames are copied, never decoded.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace TitleSound {

enum class Codec
{
    None,
    Ac3,
    Dts,
    Mpeg // MPEG audio, layers I to III
};

// The codec of a sound track by the players' own id of it (128-135 AC3, 136-143 DTS, 0-7 MPEG);
// None for the others (LPCM among them), which are not cut here.
Codec codecOfPlayerId(int id);
// The name of its raw stream, as ffmpeg names the format ("ac3", "dts", "mp3").
const char* formatName(Codec codec);

struct Frame
{
    uint32_t size = 0;    // bytes, header included
    uint32_t samples = 0; // per channel
    uint32_t rate = 0;    // samples per second
    uint32_t kbps = 0;    // its bitrate; 0 where the header does not say it (DTS)
};
// The frame whose header starts at `p` (`available` bytes can be read there); false when `p`
// holds no header of `codec`.
bool readFrame(Codec codec, const unsigned char* p, size_t available, Frame& frame);

class Cutter
{
public:
    // Takes the frames in order; false when they could not be written.
    using Sink = std::function<bool(const unsigned char* bytes, size_t size)>;

    // `playerId`: the track; `seconds`: how long the picture lasts, which the frames written
    // cover from the one nearest the first picture (0: every frame to the end of the stream).
    // `pictureShiftMs`: when the film's picture starts against the stream's first picture (a
    // player that shows one frame more before it starts a frame earlier: minus a frame).
    // `atOrBefore`: the first frame is the one heard at or before the picture rather than the
    // nearest (for a sound to be decoded, whose excess is then cut to the sample).
    Cutter(int playerId, double seconds, Sink sink, double pictureShiftMs = 0,
           bool atOrBefore = false);

    // Bytes of the program stream, in playback order, in pieces of any size. False once the
    // sink has failed or the stream cannot be cut (see error()).
    bool feed(const unsigned char* bytes, size_t size);
    // The end of the stream: false when no frame was written, with why.
    bool finish();

    bool done() const { return m_done; }       // every frame wanted is written
    bool started() const { return m_started; } // the first frame is chosen
    // When the first frame written is heard against the film's first picture, in milliseconds
    // (negative: before it).
    double startOffsetMs() const { return m_startOffsetMs; }
    uint64_t framesWritten() const { return m_written; }
    double secondsWritten() const;
    uint32_t sampleRate() const { return m_rate; }
    const std::string& error() const { return m_error; }

private:
    struct Mark
    {
        uint64_t at = 0; // in the track's bytes
        int64_t pts = 0; // 90 kHz
    };

    size_t parseUnit(const unsigned char* p, size_t available);
    void takePes(const unsigned char* p, size_t size);
    void addSound(const unsigned char* data, size_t size, long firstFrame, bool hasPts,
                  int64_t pts);
    bool cut();
    // On past the frame at `from` in m_track, which starts at m_next.
    void skip(const Frame& frame, size_t from);
    static int64_t duration(const Frame& frame); // 90 kHz
    bool chooseStart(const Frame& frame, int64_t pts);
    bool fail(const std::string& why);

    Codec m_codec = Codec::None;
    int m_stream = 0;     // PES stream id
    int m_substream = -1; // private stream 1's sub-stream, or -1
    double m_seconds = 0;
    Sink m_sink;

    std::vector<unsigned char> m_pending; // program stream bytes not yet parsed
    int64_t m_pictureShift = 0;           // 90 kHz
    bool m_atOrBefore = false;
    bool m_havePicture = false;
    int64_t m_firstPicture = 0; // when the film's picture starts, 90 kHz

    std::vector<unsigned char> m_track; // the track's bytes not yet cut, from m_trackBase
    uint64_t m_trackBase = 0;
    uint64_t m_trackEnd = 0;
    std::deque<Mark> m_marks;
    bool m_haveNext = false; // m_next is a frame boundary
    uint64_t m_next = 0;
    bool m_haveNextPts = false;
    int64_t m_nextPts = 0;

    bool m_started = false;
    bool m_done = false;
    bool m_failed = false;
    double m_startOffsetMs = 0;
    uint64_t m_wanted = 0; // 0: no end
    uint64_t m_written = 0;
    uint64_t m_samplesWritten = 0;
    uint32_t m_rate = 0;
    std::string m_error;
};

} // namespace TitleSound
