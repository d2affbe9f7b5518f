/*
 * Computes the numbers and option texts of a re-encoding; nothing is kept between calls. Sizes are
 * rounded to multiples of 16, and the texts are pieces that filterChain and the callers join into
 * mencoder or player arguments.
 */
#include "tools/ReencodeRules.h"

#include "tools/MediaFacts.h"

#include <algorithm>
#include <cmath>

namespace ReencodeRules {

std::optional<int> bitrateForSize(qint64 sizeMB, qint64 seconds, int audioKbps)
{
    if (seconds <= 0 || sizeMB <= 0)
        return std::nullopt;
    // 8290: kilobits in a megabyte, less what the AVI container takes.
    const qint64 bitrate = sizeMB * 8290 / seconds - audioKbps;
    // Clamped in 64 bits before the narrowing to int. 700 MB over 5400 seconds with 128 kbit/s of
    // sound gives 1074 - 128 = 946.
    return int(std::clamp<qint64>(bitrate, 0, kMaxBitrate));
}

int heightFollowingRatio(const QSize& source, int width)
{
    if (source.isEmpty() || width <= 0)
        return 0;
    const double ratio = double(source.width()) / double(source.height());
    // For 1920 x 1080 at width 640 the exact height is 360, so h0 is 352; 368 has the smaller
    // error and is returned.
    const int h0 = int(double(width) / ratio) / 16 * 16;
    const auto error = [ratio, width](int h) {
        // A height of 0 or less can't win: when h0 is 0, the answer is 16.
        return h > 0 ? std::fabs(ratio - double(width) / double(h)) : INFINITY;
    };
    const double below = error(h0 - 16), here = error(h0), above = error(h0 + 16);
    if (below < here && below < above)
        return h0 - 16;
    if (above < here && above < below)
        return h0 + 16;
    return h0;
}

int adaptedSide(int target, int cropped, int sourceSide)
{
    if (sourceSide <= 0)
        return target;
    const double kept = double(target) - double(target) * double(cropped) / double(sourceSide);
    // A target of 640 with 16 of 720 pixels cropped keeps 625.8, which becomes 624.
    return int(kept / 16) * 16;
}

QString blackBands(int band)
{
    return band > 0 ? QStringLiteral(",expand=0:-%1:0:%2").arg(2 * band).arg(band) : QString();
}

QString cropFilter(const QSize& source, int left, int top, int right, int bottom)
{
    return QStringLiteral("crop=%1:%2:%3:%4")
        .arg(source.width() - left - right)
        .arg(source.height() - top - bottom)
        .arg(left)
        .arg(top);
}

QString filterChain(bool deinterlace, const QString& crop, const QString& dimensions,
                    const QString& bands)
{
    // The bands' text brings its own leading comma, so an empty one leaves none behind.
    return QStringLiteral("%1%2,scale=%3%4")
        .arg(deinterlace ? QStringLiteral("pp=md,") : QString(), crop, dimensions, bands);
}

QStringList subtitleOptions(const QString& srt, int position, const QString& characterSet)
{
    // A font that fontconfig finds on this machine: the player's own bitmap fonts are gone.
    return {QStringLiteral("-sub"),        srt,
            QStringLiteral("-subpos"),     QString::number(qBound(0, position, 100)),
            QStringLiteral("-subcp"),      characterSet,
            QStringLiteral("-fontconfig"), QStringLiteral("-font"),
            QStringLiteral("Sans")};
}

QStringList subtitleCharacterSets()
{
    return {
        QStringLiteral("UTF-8"),      QStringLiteral("ISO-8859-1"), QStringLiteral("ISO-8859-15"),
        QStringLiteral("CP1252"),     QStringLiteral("ISO-8859-2"), QStringLiteral("CP1250"),
        QStringLiteral("ISO-8859-7"), QStringLiteral("CP1251"),     QStringLiteral("KOI8-R"),
        QStringLiteral("ISO-8859-9"), QStringLiteral("CP1256"),     QStringLiteral("CP1255"),
        QStringLiteral("SHIFT-JIS"),  QStringLiteral("GB18030"),    QStringLiteral("BIG5"),
        QStringLiteral("EUC-KR")};
}

bool isSubtitleCharacterSet(const QString& name)
{
    return subtitleCharacterSets().contains(name);
}

QStringList sourceReading(const QString& source)
{
    QStringList options;
    if (source.endsWith(QLatin1String(".avi"), Qt::CaseInsensitive))
        options << QStringLiteral("-demuxer") << QStringLiteral("lavf");
    // The trailing comma lets the player fall back on its other decoders when the sound is not
    // AC3.
    options << QStringLiteral("-ac") << QStringLiteral("a52,");
    return options;
}

QStringList trackSelection(const QString& ffmpegOutput, int track, bool* known)
{
    const QList<int> ids = MediaFacts::playerAudioIds(ffmpegOutput);
    const bool found = track >= 1 && track <= ids.size();
    if (known)
        *known = found;
    if (!found || ids.size() == 1)
        return {};
    return {QStringLiteral("-aid"), QString::number(ids.at(track - 1))};
}

} // namespace ReencodeRules
