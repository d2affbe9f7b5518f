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

struct AviInfo
{
    std::optional<double> fps;
    std::optional<QSize> size;
    QStringList audioFormats; // "0x55", "0x2000" … one per sound track, in order
};
AviInfo parseAvifix(const QString& output);

// The player's stream ids of the sound tracks of an MPEG file, from its
// "==> Found audio stream: 128" lines, in order of appearance (each once).
QList<int> foundAudioStreams(const QString& playerOutput);

// The file extension a track's AVI format code asks for when it is copied out as it is:
// MP3 0x55, MP2 0x50, PCM 0x1, AC3 0x2000, DTS 0x2001, Vorbis 0xfffe, WMA 0x161; else "???".
QString extensionForFormat(const QString& code);

} // namespace MediaFacts
