/*
 * Checks the fields of one record, copied at construction, and hands back values fit for a command
 * line. On a bad value a getter calls refuse() and returns a fallback such as an empty text or
 * min. That fallback can look like a real value, so a worker may read its fields in a row but must
 * test ok() before using them. refuse() keeps the first failure, which problem() turns into a
 * message; text(), isFourcc() and frameRate() record nothing.
 */
#include "foundation/RecordFields.h"

#include "foundation/Localizer.h"

#include <algorithm>

namespace {

const QRegularExpression& decimalPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9})?$"));
    return pattern;
}

// Eighteen digits stay below the qint64 limit of about 9.2e18. A leading plus sign, which
// toLongLong() accepts, does not match.
const QRegularExpression& integerPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^-?[0-9]{1,18}$"));
    return pattern;
}

} // namespace

RecordFields::RecordFields(const QVariantMap& record, const QString& recordName)
    : m_record(record), m_recordName(recordName)
{}

void RecordFields::refuse(const QString& key)
{
    if (!m_problemKey.isEmpty())
        return;
    m_problemKey = key;
    m_problemValue = m_record.value(key).toString();
}

QString RecordFields::text(const QString& key) const
{
    return m_record.value(key).toString();
}

QString RecordFields::path(const QString& key, bool optional)
{
    const QString value = text(key);
    if (value.isEmpty() && optional)
        return value;
    if (!value.startsWith(QLatin1Char('/')) || value.contains(QChar(0))) {
        refuse(key);
        return {};
    }
    return value;
}

QStringList RecordFields::paths(const QString& key)
{
    const QStringList values = m_record.value(key).toStringList();
    for (const QString& value : values) {
        // One bad entry drops the whole list; a missing key gives an empty list and is not
        // refused.
        if (!value.startsWith(QLatin1Char('/')) || value.contains(QChar(0))) {
            refuse(key);
            return {};
        }
    }
    return values;
}

qint64 RecordFields::integer(const QString& key, qint64 min, qint64 max,
                             std::optional<qint64> absent)
{
    if (!m_record.contains(key)) {
        // Given back without the range test, so a caller may pass a value outside [min, max] to
        // mark absence.
        if (absent)
            return *absent;
        refuse(key);
        return min;
    }
    const QString value = text(key);
    bool read = false;
    const qint64 number = value.toLongLong(&read);
    if (!integerPattern().match(value).hasMatch() || !read || number < min || number > max) {
        refuse(key);
        return min;
    }
    return number;
}

QString RecordFields::decimal(const QString& key, double min, double max)
{
    const QString value = text(key);
    bool read = false;
    const double number = value.toDouble(&read);
    if (!decimalPattern().match(value).hasMatch() || !read || number < min || number > max) {
        refuse(key);
        return QString::number(min);
    }
    return value;
}

QString RecordFields::choice(const QString& key, const QStringList& codes,
                             std::optional<QString> absent)
{
    if (!m_record.contains(key) && absent)
        return *absent;
    const QString value = text(key);
    if (!codes.contains(value)) {
        refuse(key);
        return codes.value(0);
    }
    return value;
}

QString RecordFields::matching(const QString& key, const QRegularExpression& pattern, bool optional)
{
    const QString value = text(key);
    if (value.isEmpty() && optional)
        return value;
    const QRegularExpression whole(QRegularExpression::anchoredPattern(pattern.pattern()));
    if (!whole.match(value).hasMatch()) {
        refuse(key);
        return {};
    }
    return value;
}

qint64 RecordFields::timeText(const QString& key)
{
    static const QRegularExpression time(
        QStringLiteral("^([0-9]{1,3}):([0-5][0-9]):([0-5][0-9])$"));
    const QRegularExpressionMatch match = time.match(text(key));
    if (!match.hasMatch()) {
        refuse(key);
        return 0;
    }
    // "01:02:03" gives 3600 + 120 + 3 = 3723. A refused text gives 0, the same as "00:00:00", so
    // only ok() tells them apart.
    return match.captured(1).toLongLong() * 3600 + match.captured(2).toLongLong() * 60 +
           match.captured(3).toLongLong();
}

// The range 0x21 to 0x7e leaves out the space, so "DX50" passes and "DX5 " does not.
bool RecordFields::isFourcc(const QString& code)
{
    return code.size() == 4 && std::all_of(code.cbegin(), code.cend(), [](QChar c) {
               return c.unicode() >= 0x21 && c.unicode() <= 0x7e;
           });
}

QString RecordFields::fourcc(const QString& key)
{
    if (!m_record.contains(key))
        return QStringLiteral("**");
    const QString value = text(key);
    // "**" has two characters and would fail isFourcc(), so it is compared first. An empty text
    // under a present key is refused.
    if (value == QLatin1String("**") || isFourcc(value))
        return value;
    refuse(key);
    return QStringLiteral("**");
}

int RecordFields::leadingNumber(const QString& key, int min, int max)
{
    static const QRegularExpression leading(QStringLiteral("^(-?[0-9]{1,4})(?:[^0-9]|$)"));
    const QRegularExpressionMatch match = leading.match(text(key));
    // No match yields min - 1, which the range test below refuses. A run of five digits does not
    // match, since at most four may stand before a non-digit or the end.
    const int number = match.hasMatch() ? match.captured(1).toInt() : min - 1;
    if (number < min || number > max) {
        refuse(key);
        return min;
    }
    return number;
}

std::optional<double> RecordFields::frameRate(const QString& text)
{
    const QString value = text.trimmed();
    if (!decimalPattern().match(value).hasMatch())
        return std::nullopt;
    const double rate = value.toDouble();
    if (rate < 1 || rate > 240)
        return std::nullopt;
    return rate;
}

QString RecordFields::problem() const
{
    if (ok())
        return {};
    QString shown = m_problemValue;
    shown.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    if (shown.size() > 60)
        shown = shown.left(57) + QStringLiteral("...");
    // This arg() fills its three places in one pass, so a "%1" inside the refused value stays
    // plain text.
    return tr_key(QStringLiteral("RecordFields1")).arg(m_recordName, m_problemKey, shown);
}
