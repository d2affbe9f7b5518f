#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The sound of a DVD title made apart from its picture, then laid beside it.
//
// mencoder writes a title's sound into the film from the first sound packet it reads, which a
// DVD muxes a fraction of a second ahead of its picture, and its decoders start unevenly (the
// AC3 one drops the title's first frame, the MPEG one inserts a silence, LAME adds its delay):
// the sound of every film was a tenth to a third of a second late. So the picture is encoded
// without sound, our tcprobe cuts the track's own frames from the one heard with the first
// picture, as long as the picture lasts, and ffmpeg encodes them (or copies them) beside the
// picture, taking off the encoder's own delay. Where tcprobe cannot cut a track (LPCM, a title
// of several angles) the players' sound is used as before.
namespace SoundApart {

struct Track
{
    QString source;    // a VIDEO_TS folder, a DVD image or drive, or a VOB file
    bool disc = true;  // false: a VOB file, read from its start
    int title = 1;     // on a disc
    int chapter = 1;   // where the picture starts
    int playerId = -1; // the players' id of the track: 128 the first AC3, 0 the first MPEG
    // When the film's picture starts against the first picture of the title or chapter: a
    // frame before it when the player showed one more first (see extraFirstPicture).
    double pictureShiftMs = 0;
};

// Whether tcprobe can cut the track: it finds its first frame, writing nothing (a moment: it
// reads no further than the range's first megabytes).
bool canCut(const Track& track);
// tcprobe's arguments that write the track's frames to `output` for `seconds` of picture (0:
// to the end of the title). `toDecode`: the frames are to be decoded, and may start a little
// before the picture (cut to the sample then); otherwise, copied, they start nearest it.
QStringList cutArguments(const Track& track, const QString& output, double seconds,
                         bool toDecode = true);
// Removes a cut's `output`, and what tcprobe was writing of it when it was stopped.
void removeCut(const QString& output);
// Whether the encoder's output says it began with a picture made of half a picture's data
// (which the player decodes first when it starts on a disc without seeking: the first picture
// then comes twice, once damaged). `beforeProgress`: its output before its first progress line.
bool extraFirstPicture(const QString& beforeProgress);
// The name of the raw frames' format, as ffmpeg's -f takes it, and a suffix for their file.
QString rawFormat(int playerId);
QString rawSuffix(int playerId);

// tcprobe's report: "sound start: -10.667 ms, 48000 Hz" (when the first frame is heard against
// the first picture, and its sampling rate), "sound: 40.0 s" and "sound written: 1875 frames,
// 60.000 s" (how much is written).
struct CutStart
{
    double offsetMs = 0;
    int rate = 48000;
};
std::optional<CutStart> cutStart(const QString& output);
std::optional<double> secondsWritten(const QString& chunk);

// What the frames become.
struct Encoding
{
    enum class Codec
    {
        Copy,
        Mp3,
        Ac3
    };
    Codec codec = Codec::Mp3;
    int kbps = 128;
    bool averageBitrate = false; // MP3: an average bitrate rather than a constant one
    bool jointStereo = true;     // MP3 of two channels
    int channels = 2;
    double gain = 0;        // a factor of the volume; 0 or 1: as it is
    bool normalise = false; // the volume made even
    // Decoded out of an AVI: players do not know the encoder's delay there, while an MP3 file
    // tells them.
    bool inAvi = true;
};

// ffmpeg's options for the sound of input `input`: its codec, and the filter that lays its
// first sample on the first picture (its frames start `offsetMs` after it) and ends it after
// `seconds` (0: where the frames end). `rate`: the frames' sampling rate.
QStringList soundOptions(const Encoding& encoding, int input, double offsetMs, int rate,
                         double seconds);
// How many samples the encoder's output lags its input, as a player decodes it.
int encoderDelay(const Encoding& encoding);

} // namespace SoundApart
