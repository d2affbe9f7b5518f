/*
 * Converts times and dates to and from text, picks file names not yet taken, shortens long titles
 * and quotes words for a shell line. The functions keep no state between calls. Unreadable input
 * raises no error: times and numbers fall back to 0, dates to an invalid QDateTime. nextFreePath()
 * only splits its path and leaves the search to nextFreeName(), while shellCommand() joins words
 * that shellQuote() has quoted one by one.
 */
#include "foundation/TextHelpers.h"

#include "foundation/Localizer.h"

#include <QFileInfo>
#include <algorithm>

namespace {

QString timeField(qint64 value)
{
    return value <= 9 ? QStringLiteral("0") + QString::number(value) : QString::number(value);
}

// The leading integer of a field, as a scanner reads it; 0 when there is none.
qint64 leadingInteger(const QString& field)
{
    const QString text = field.trimmed();
    qsizetype end = 0;
    if (end < text.size() && (text[end] == u'-' || text[end] == u'+'))
        ++end;
    while (end < text.size() && text[end].isDigit())
        ++end;
    // Text after the digits is ignored ("12abc" gives 12); a lone sign or a number too large for
    // 64 bits fails to convert and gives 0.
    return text.left(end).toLongLong();
}

int digitsAt(const QString& text, int position, int count, bool* ok)
{
    bool fieldOk = false;
    const int value = text.mid(position, count).toInt(&fieldOk);
    // `ok` is cleared here but never set, so one flag can gather the failures of several calls in
    // whatever order they run.
    if (!fieldOk)
        *ok = false;
    return value;
}

} // namespace

QString TextHelpers::secondsToTimeText(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds % 3600 / 60;
    // 3725 gives 1, 2 and 5, shown as "01:02:05".
    return QStringLiteral("%1:%2:%3")
        .arg(timeField(hours), timeField(minutes), timeField(seconds % 60));
}

qint64 TextHelpers::timeTextToSeconds(const QString& text)
{
    const QStringList fields = text.split(QLatin1Char(':'));
    const qint64 h = fields.size() > 0 ? leadingInteger(fields[0]) : 0;
    const qint64 m = fields.size() > 1 ? leadingInteger(fields[1]) : 0;
    const qint64 s = fields.size() > 2 ? leadingInteger(fields[2]) : 0;
    // A sign counts for its own field only: "-1:30:00" gives -3600 + 1800 = -1800.
    return h * 3600 + m * 60 + s;
}

double TextHelpers::leadingNumber(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text[start] == QLatin1Char(' '))
        ++start;
    qsizetype end = start;
    if (end < text.size() && (text[end] == QLatin1Char('-') || text[end] == QLatin1Char('+')))
        ++end;
    bool dot = false;
    // A second dot ends the number: "1.2.3" gives 1.2.
    while (end < text.size() && (text[end].isDigit() || (!dot && text[end] == QLatin1Char('.')))) {
        dot = dot || text[end] == QLatin1Char('.');
        ++end;
    }
    return text.mid(start, end - start).toDouble();
}

QString TextHelpers::dateText(const QDateTime& dateTime)
{
    // parseDateText() relies on these widths: 10 characters of date and 3 of separator put the
    // hours at 13.
    return dateTime.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" à ") +
           dateTime.toString(QStringLiteral("HH:mm:ss"));
}

QDateTime TextHelpers::parseDateText(const QString& text)
{
    // 21 is 10 + 3 + 8; longer text passes and its end is ignored, as are the separators.
    if (text.size() < 21)
        return {};
    bool ok = true;
    const QDate date(digitsAt(text, 6, 4, &ok), digitsAt(text, 3, 2, &ok),
                     digitsAt(text, 0, 2, &ok));
    const QTime time(digitsAt(text, 13, 2, &ok), digitsAt(text, 16, 2, &ok),
                     digitsAt(text, 19, 2, &ok));
    if (!ok || !date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::LocalTime);
}

QString TextHelpers::nextFreeName(const QString& base, const QString& extension)
{
    const QString suffix = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    QString candidate = base + suffix;
    // exists() follows links, so a link whose target is gone needs the second test to count as
    // taken.
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = QStringLiteral("%1 %2%3").arg(base, QString::number(n), suffix);
    return candidate;
}

QString TextHelpers::nextFreePath(const QString& path)
{
    const QFileInfo info(path);
    const QString extension = info.suffix();
    // Only the last suffix is split off, with its dot: "/a/film.tar.gz" continues as "/a/film.tar
    // 2.gz".
    const QString base = extension.isEmpty() ? path : path.left(path.size() - extension.size() - 1);
    return nextFreeName(base, extension);
}

QString TextHelpers::taskTitle(const QString& name, const QString& titleKey,
                               const QString& shortTitleKey, int headLength, int tailLength)
{
    const QString title = tr_key(titleKey).arg(name);
    // The limit applies to the formatted title, not to `name` alone.
    if (title.size() <= 36 || shortTitleKey.isEmpty())
        return title;
    return tr_key(shortTitleKey).arg(name.left(headLength), name.right(tailLength));
}

QString TextHelpers::shellCommand(const QString& program, const QStringList& arguments)
{
    QStringList words{shellQuote(program)};
    for (const QString& argument : arguments)
        words << shellQuote(argument);
    return words.join(QLatin1Char(' '));
}

QString TextHelpers::shellQuote(const QString& text)
{
    static const QString specialInDoubleQuotes = QStringLiteral("\"$`\\");
    const bool ordinary = std::none_of(text.cbegin(), text.cend(),
                                       [](QChar c) { return specialInDoubleQuotes.contains(c); });
    // An apostrophe alone stays on this path; empty text becomes "" and remains a word.
    if (ordinary)
        return QLatin1Char('"') + text + QLatin1Char('"');
    QString quoted = text;
    // Nothing can be escaped between single quotes, so each apostrophe closes them, adds \' and
    // reopens them: it's $5 becomes 'it'\''s $5'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
