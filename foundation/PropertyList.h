#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// Reading and writing property lists through libplist. Records and the settings store are
// property lists; old preferences files copied from a Mac are binary, ours are written as XML.
//
// Values map to QVariant as follows: string -> QString, integer -> qlonglong, real -> double,
// boolean -> bool, data -> QByteArray, date -> QDateTime (UTC), array -> QVariantList,
// dictionary -> QVariantMap.
class PropertyList
{
public:
    // Why a file gave no value.
    enum class Problem
    {
        None,
        Missing,
        Unreadable,
        Empty,
        TooLarge, // over kMaxBytes: no record or setting is near that
        NotAPropertyList,
        TooDeep, // nested more than 64 levels deep
        NotADictionary
    };
    static constexpr qsizetype kMaxBytes = 64 * 1024 * 1024;

    // Parses XML or binary property-list bytes; nothing when the bytes are not a property list
    // we can read, and `problem` says why.
    static std::optional<QVariant> fromBytes(const QByteArray& bytes, Problem* problem = nullptr);
    static std::optional<QVariant> readFile(const QString& path, Problem* problem = nullptr);

    static QByteArray toXml(const QVariant& value);

    // Replaces the file atomically, its bytes forced to the disk first: a failed write leaves
    // the previous file untouched, and lastWriteError() says why (an errno value).
    static bool writeFile(const QString& path, const QVariant& value);
    static int lastWriteError();

    // A record is a dictionary at the root; a missing, unreadable or malformed file, or one whose
    // root is not a dictionary, reads as an empty dictionary.
    static QVariantMap readDictionary(const QString& path, Problem* problem = nullptr);
    static bool writeDictionary(const QString& path, const QVariantMap& dictionary);
};
