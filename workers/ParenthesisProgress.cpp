/*
 * Finds a bracketed percentage in a chunk of tool output by position alone; the characters are not
 * checked to be a number.
 */
#include "workers/ParenthesisProgress.h"

std::optional<QString> parenthesisPercent(const QString& chunk)
{
    const qsizetype open = chunk.indexOf(QLatin1Char('('));
    if (open < 0 || !chunk.contains(QLatin1Char(')')))
        return std::nullopt;
    return chunk.mid(open + 1, 3);
}
