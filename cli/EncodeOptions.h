#pragma once

#include "analysis/EncodeSettings.h"

#include <QString>
#include <QStringList>
#include <optional>

// The options of "encode", "audio" and "subtitles": every choice of the main window, as
// conventional long options. Applied to the settings after the analysis, since several choices
// refer to what it found (tracks, chapters, picture size).
struct EncodeOptions
{
    QString source;
    QString output;
    int title = 0;
    std::optional<int> angle;
    std::optional<int> codec, quality, passes, sizeMb, bitrate, width, height, channels, gain,
        track, secondTrack, subTrack, audioBitrate;
    QString aspect;                        // 4:3 16:9 2.35 free
    QString crop = QStringLiteral("auto"); // auto, none, L:R:T:B
    bool adapt = false, deinterlace = false, denoise = false, abr = false, cutInTwo = false,
         twoHalves = false, recap = false, keepSource = false, perChapter = false, run = false,
         json = false;
    std::optional<double> sharpen;
    QString fps, fourcc;
    QString audio = QStringLiteral("encode"); // encode copy none
    QString audioCodec = QStringLiteral("mp3");
    QString subtitles = QStringLiteral("none"); // none burn extract
    QString srt;
    QString chapters; // A-B
    std::optional<qint64> length;
    std::optional<int> tasks; // simultaneous tasks of this run (1 or 2); the setting otherwise

    // Reads the arguments after the command's name; false with a message on a bad option.
    bool parse(const QStringList& arguments, QString& error);
};
