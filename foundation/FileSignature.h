#pragma once

#include <QString>
#include <initializer_list>

// What a media file is, from its first bytes: a tool refuses at once a file that is not what it
// takes, instead of leaving a program to search gigabytes of it (a disk image of zeros, a text,
// a film renamed ".mp3").
namespace FileSignature {

enum class Kind
{
    Missing,
    Empty,
    Unknown,
    Avi,
    Wav,
    MpegProgram, // a VOB or an MPEG-1/2 program stream
    MpegVideo,   // an elementary MPEG video stream
    MpegTransport,
    Mp3, // MPEG audio (layer II too) or an ID3 tag before it
    Ac3,
    Ogg,
    Asf, // WMA and WMV
    QuickTime
};

Kind of(const QString& path);

// The localised reason when the file at `path` is not of one of `wanted` (it names the file,
// what was wanted and what it seems to be instead), or when most of a large file holds no data
// at all. Empty when it is of one of them.
QString refusal(const QString& path, std::initializer_list<Kind> wanted);

// The bytes the file really holds on the disk: a sparse file of 20 GB of holes holds almost none.
qint64 realBytes(const QString& path);

} // namespace FileSignature
