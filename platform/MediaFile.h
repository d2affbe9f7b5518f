#pragma once

#include <QString>
#include <optional>

// What libavformat tells of a media file without decoding it.
class MediaFile
{
public:
    struct KeyFrame
    {
        double time = 0;          // seconds
        double frameDuration = 0; // seconds
    };
    // The first video key frame at or after `seconds`, from the file's index.
    static std::optional<KeyFrame> keyFrameAtOrAfter(const QString& path, double seconds);
};
