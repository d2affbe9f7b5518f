#include "workers/MencoderProgress.h"

#include <cmath>

double leadingNumber(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text[start] == QLatin1Char(' '))
        ++start;
    qsizetype end = start;
    if (end < text.size() && (text[end] == QLatin1Char('-') || text[end] == QLatin1Char('+')))
        ++end;
    bool dot = false;
    while (end < text.size() && (text[end].isDigit() || (!dot && text[end] == QLatin1Char('.')))) {
        dot = dot || text[end] == QLatin1Char('.');
        ++end;
    }
    return text.mid(start, end - start).toDouble();
}

std::optional<MencoderProgress> parseMencoderProgress(const QString& chunk, qint64 dureeSec)
{
    const qsizetype pos = chunk.indexOf(QLatin1String("Pos:"), 0, Qt::CaseInsensitive);
    if (pos < 0 || chunk.indexOf(QLatin1String("s "), 0, Qt::CaseInsensitive) < 0)
        return std::nullopt;
    MencoderProgress progress;
    // Fixed-width windows, never outside the chunk.
    progress.position = static_cast<float>(leadingNumber(chunk.mid(pos + 4, 8)));
    progress.percent = progress.position / static_cast<float>(dureeSec) * 100.0f;
    if (std::isnan(progress.percent) || progress.percent < 0)
        progress.percent = 0; // nothing encoded yet of an unknown length
    if (progress.percent > 100)
        progress.percent = 100;
    const qsizetype fps = chunk.indexOf(QLatin1String("fps"));
    if (fps >= 0 && chunk.contains(QLatin1String("%)"))) {
        const qsizetype from = qMax<qsizetype>(0, fps - 6);
        progress.fps = leadingNumber(chunk.mid(from, fps - from));
    }
    return progress;
}
