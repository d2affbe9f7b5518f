#pragma once

#include <QString>
#include <optional>

// The seconds done, read from one chunk of ffmpeg's output after "time=":
//   size=     188kB time=00:00:08.06 bitrate= 191.2kbits/s speed= 395x
// Today's ffmpeg writes hh:mm:ss.cc; an older form writes seconds ("time=12.3" reads 12).
std::optional<qint64> parseFfmpegSeconds(const QString& chunk);
