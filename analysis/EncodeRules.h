#pragma once

#include "analysis/EncodeSettings.h"

#include <QSize>
#include <optional>

// The rules and calculations of the encode settings, as pure functions.
class EncodeRules
{
public:
    // (8290 × target MB) ÷ length − audio, truncated toward zero, never below 0.
    static int videoBitrate(int sizeMb, qint64 lengthSeconds, int audioKbps);
    // The film's name a save dialog proposes for a source: the disc's folder name (the one
    // holding VIDEO_TS), or the VOB file's name; empty without a source.
    static QString proposedFilmName(const SourceDescription& source);
    // The sound's share of the target: the chosen bitrate of an encoded track, the real one of a
    // copied track where the analysis read it.
    static int audioAllowance(const EncodeSettings& s, const SourceDescription& source = {});
    static qint64 lengthToEncode(const EncodeSettings& s, const SourceDescription& source);
    // From the start of the first chapter to the start of the one after the last, or the end.
    static qint64 chapterRangeLength(const QStringList& chapterTimes, int first, int last,
                                     qint64 duration);
    static bool lowBitrate(int bitrate) { return bitrate <= 799; }

    // The height that follows the width for an aspect index; the free ratio keeps `height`.
    static int heightForAspect(int width, int ratioIndex, int height);
    // The automatic picture size by `dimAuto` (0 bitrate steps, 1 bits per pixel, 2 manual: none).
    static std::optional<QSize> automaticSize(int dimAuto, int bitrate, double frameRate,
                                              int ratioIndex);
    // The size reduced in proportion to the crop, each side rounded down to a multiple of 16.
    static QSize cropAdapted(QSize size, const EncodeSettings& s, QSize source);
    static QSize sourceSize(const QString& dimensions); // "720x576 (PAL)" -> 720x576
    static int evenMargin(int value) { return value < 0 ? 0 : value + (value & 1); }
    // Do the margins leave some of the picture? (Not known: yes.)
    static bool leavesAPicture(int left, int right, int top, int bottom, QSize source)
    {
        return !source.isValid() || source.isEmpty() ||
               (left + right < source.width() && top + bottom < source.height());
    }
    static QString cropFilter(const EncodeSettings& s, QSize source); // "crop=w:h:left:top"

    // The accumulated messages of the checks before a job; empty when the job may be created.
    static QString readyToEncode(const EncodeSettings& s, const SourceDescription& source);
    static QString readyToExtractSub(const EncodeSettings& s, const SourceDescription& source);
    // A length typed in the time sheet: not 0 and shorter than the source.
    static bool validTime(qint64 seconds, qint64 duration)
    {
        return seconds != 0 && seconds < duration;
    }
    // The second-track menu: every track but the chosen one, in order.
    static QStringList secondTrackMenu(const QStringList& audioMenu, const QString& chosen);

    // The chapter whose start is nearest the middle of the source (from 0; the first on a tie).
    static int nearestChapterToMiddle(const QStringList& chapterTimes, qint64 duration);
};
