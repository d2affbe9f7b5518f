#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// The values of one task record as a worker puts them on a command line.
//
// Records are files that a user or another program can edit, so nothing is taken as written:
// a number is parsed and given back as the text of the parsed number, a choice must be one of its
// codes, a pattern must match whole, a path must be absolute (so that it can never be read as an
// option). The first value that does not pass is remembered with its key; the worker then fails
// its task with problem() and runs nothing.
class RecordFields
{
public:
    RecordFields(const QVariantMap& record, const QString& recordName);

    bool has(const QString& key) const { return m_record.contains(key); }
    // Any text, as written: for titles and other values that never reach a command unquoted.
    QString text(const QString& key) const;
    // An absolute path (no NUL); `optional` lets an absent or empty value through as "".
    QString path(const QString& key, bool optional = false);
    QStringList paths(const QString& key);
    // A whole number in [min, max]; `absent` is what a missing key reads as (none: an error).
    qint64 integer(const QString& key, qint64 min, qint64 max,
                   std::optional<qint64> absent = std::nullopt);
    // A decimal number in [min, max] ("25", "23.976"): digits and at most one dot, nothing else.
    QString decimal(const QString& key, double min, double max);
    // One of `codes`; `absent` is what a missing key reads as (none: an error).
    QString choice(const QString& key, const QStringList& codes,
                   std::optional<QString> absent = std::nullopt);
    // A text matching `pattern` whole; an empty text is accepted when `optional`.
    QString matching(const QString& key, const QRegularExpression& pattern, bool optional = false);
    // "hh:mm:ss" (hours of one to three digits), as seconds.
    qint64 timeText(const QString& key);
    // Four printable ASCII characters, or "**" (leave the encoder's code).
    QString fourcc(const QString& key);
    // The leading number of a track title ("2-English (ac3)" -> 2, "-127-German (inc)" -> -127,
    // the number of a DVD's MPEG track on stream 0), in [min, max].
    int leadingNumber(const QString& key, int min, int max);

    bool ok() const { return m_problemKey.isEmpty(); }
    QString problemKey() const { return m_problemKey; }
    // The localised reason: the record, the key and the value refused.
    QString problem() const;

    static bool isFourcc(const QString& code);
    // A frame rate as a settings field or a record holds it: a decimal number of frames per
    // second between 1 and 240.
    static std::optional<double> frameRate(const QString& text);

private:
    void refuse(const QString& key);

    QVariantMap m_record;
    QString m_recordName;
    QString m_problemKey;
    QString m_problemValue;
};
