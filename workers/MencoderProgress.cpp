/*
 * Finds the first position in a chunk and turns it into seconds, a clamped percentage and, where
 * present, a frame rate.
 */
#include "workers/MencoderProgress.h"

#include "foundation/TextHelpers.h"

#include <cmath>

std::optional<MencoderProgress> parseMencoderProgress(const QString& chunk, qint64 dureeSec)
{
    const qsizetype pos = chunk.indexOf(QLatin1String("Pos:"), 0, Qt::CaseInsensitive);
    if (pos < 0 || chunk.indexOf(QLatin1String("s "), 0, Qt::CaseInsensitive) < 0)
        return std::nullopt;
    MencoderProgress progress;
    // Fixed-width windows, never outside the chunk.
    progress.position = static_cast<float>(TextHelpers::leadingNumber(chunk.mid(pos + 4, 8)));
    progress.percent = progress.position / static_cast<float>(dureeSec) * 100.0f;
    // Position 0 over length 0 gives NaN, shown as 0; a later position over 0 gives infinity, cut
    // to 100 below.
    if (std::isnan(progress.percent) || progress.percent < 0)
        progress.percent = 0; // nothing encoded yet of an unknown length
    if (progress.percent > 100)
        progress.percent = 100;
    const qsizetype fps = chunk.indexOf(QLatin1String("fps"));
    if (fps >= 0 && chunk.contains(QLatin1String("%)"))) {
        // The six characters before "fps" hold a rate such as "372.39".
        const qsizetype from = qMax<qsizetype>(0, fps - 6);
        progress.fps = TextHelpers::leadingNumber(chunk.mid(from, fps - from));
    }
    return progress;
}
