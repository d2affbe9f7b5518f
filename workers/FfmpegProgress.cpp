/*
 * Reads the first "time=" in a chunk as whole seconds, trying the clock form before plain seconds;
 * a chunk without one gives no value.
 */
#include "workers/FfmpegProgress.h"

#include "foundation/TextHelpers.h"

#include <QRegularExpression>

std::optional<qint64> parseFfmpegSeconds(const QString& chunk)
{
    const qsizetype at = chunk.indexOf(QLatin1String("time="));
    if (at < 0)
        return std::nullopt;
    static const QRegularExpression clock(QStringLiteral("^(\\d+):(\\d\\d):(\\d\\d)"));
    const QRegularExpressionMatch match = clock.match(QStringView(chunk).mid(at + 5, 16));
    // 00:01:08.06 gives 0 + 60 + 8 = 68; the pattern stops before the hundredths.
    if (match.hasMatch())
        return match.captured(1).toLongLong() * 3600 + match.captured(2).toLongLong() * 60 +
               match.captured(3).toLongLong();
    return static_cast<qint64>(TextHelpers::leadingNumber(chunk.mid(at + 5, 4)));
}
