#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <optional>

// What the tools window reads from `ffmpeg -i` and `avifix -i`. Today's ffmpeg prints
//   Duration: 00:00:03.03, start: 0.025057, bitrate: 129 kb/s
//   Stream #0:0: Audio: mp3, 44100 Hz, mono, fltp, 128 kb/s
//   Stream #0:2[0x80]: Audio: ac3, 48000 Hz, stereo, fltp, 192 kb/s
//   Duration: N/A, bitrate: N/A                                         (a raw stream)
// and avifix
//   [avilib] V: 25.000 fps, codec=XVID, frames=75, width=320, height=240
//   [avilib] A: 44100 Hz, format=0x2000, bits=16, channels=1, bitrate=192 kbps,
// Both are read by tokens, never by character positions.
namespace MediaFacts {

struct FfmpegInfo
{
    std::optional<qint64> seconds; // whole seconds of "Duration: hh:mm:ss"
    QString duration;              // "hh:mm:ss" as printed, or empty
    QString frequency;             // of the first sound stream, "44100", or empty
    std::optional<int> bitrate;    // kb/s of the first sound stream, else of the whole file
    int audioStreams = 0;
};
FfmpegInfo parseFfmpeg(const QString& output);

// One stream line of `ffmpeg -i`: "Stream #0:1[0x1e0]: Video: mpeg2video (Main), …, 720x576 …".
struct FfmpegStream
{
    QString type;  // "Video", "Audio", "Subtitle", "Data"
    QString codec; // the first word after the type: "mpeg2video", "mp3", "ac3"
    std::optional<QSize> size;
    std::optional<double> fps;
    std::optional<int> bitrate; // kb/s
    std::optional<int> frequency;
    QString channels;      // "stereo", "mono", "5.1(side)"
    std::optional<int> id; // the container's own id, "[0x80]" -> 0x80, where ffmpeg shows it
};
QList<FfmpegStream> ffmpegStreams(const QString& output);
// The whole file's "bitrate: N kb/s" of the Duration line.
std::optional<int> ffmpegFileBitrate(const QString& output);

// One sound track of `avifix -i`: its "A:" line and the line after it.
struct AviTrack
{
    QString format; // "0x55"
    std::optional<int> frequency;
    std::optional<int> channels;
    std::optional<int> bitrate; // kb/s
    QString rateType;           // "VBR", "CBR" or empty
};

struct AviInfo
{
    std::optional<double> fps;
    std::optional<QSize> size;
    QString codec; // the FourCC, "XVID"
    std::optional<qint64> frames;
    QStringList audioFormats; // "0x55", "0x2000" … one per sound track, in order
    QList<AviTrack> tracks;   // the same tracks, in the same order
};
AviInfo parseAvifix(const QString& output);

// The ids the player's -aid takes for the sound tracks that `ffmpeg -i` lists, in its order (the
// order in which the workshop numbers them). In an MPEG program stream the player names a track
// by its stream id: AC3 0x80 is 128, DTS 0x88 136, LPCM 0xa0 160, MPEG audio 0x1c0 is 0. Any
// other file is read through libavformat (an AVI with "-demuxer lavf"), which numbers its sound
// tracks from 0. The order in which the player happens to meet them plays no part.
QList<int> playerAudioIds(const QString& ffmpegOutput);
// What `ffmpeg -i` says of the file at `path`, run to its end or for at most `timeoutMs`.
QString ffmpegDescription(const QString& path, int timeoutMs = 60000);

// The file extension a track's AVI format code asks for when it is copied out as it is:
// MP3 0x55, MP2 0x50, PCM 0x1, AC3 0x2000, DTS 0x2001, Vorbis 0xfffe, WMA 0x161; else "???".
QString extensionForFormat(const QString& code);
// The name of a track's AVI format code: "MP3" for 0x55 …; empty when the code is unknown.
QString formatName(const QString& code);

} // namespace MediaFacts
