#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What libavformat tells of a media file without decoding it.
class MediaFile
{
public:
    struct Description
    {
        double duration = 0; // seconds, the longest stream
        QStringList streams; // "video mpeg4 704x432", "audio ac3 48000 Hz 2 ch" …
        QList<double> streamDurations;
    };
    static std::optional<Description> describe(const QString& path);
};
