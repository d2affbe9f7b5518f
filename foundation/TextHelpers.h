#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Small text rules shared by every subsystem.
class TextHelpers
{
public:
    // "hh:mm:ss": each field with a leading "0" when at most 9, hours may have three digits.
    // Negative times are shown as "00:00:00".
    static QString secondsToTimeText(qint64 seconds);
    // Three integers separated by ":" (a missing or unreadable field counts 0): h*3600 + m*60 + s.
    static qint64 timeTextToSeconds(const QString& text);

    // The leading decimal number of a text, spaces skipped ("  123.4s" -> 123.4, " 3%" -> 3);
    // 0 when there is none.
    static double leadingNumber(const QString& text);

    // "%d/%m/%Y à %H:%M:%S", e.g. "24/12/2007 à 18:30:05".
    static QString dateText(const QDateTime& dateTime);
    // Reads a date text by character position (day 0-1, month 3-4, year 6-9, hours 13-14,
    // minutes 16-17, seconds 19-20) in local time; invalid when the text is too short or wrong.
    static QDateTime parseDateText(const QString& text);

    // The first of "{base}.{ext}", "{base} 2.{ext}", "{base} 3.{ext}" … that does not exist.
    // `extension` is given without its dot.
    static QString nextFreeName(const QString& base, const QString& extension);
    // Same rule for a full file path: "/a/film.avi" -> "/a/film 2.avi" when it exists.
    static QString nextFreePath(const QString& path);

    // The title of a created task: the format of `titleKey` applied to `name`; when that is longer
    // than 36 characters and a short-title key is given, its format applied to the first
    // `headLength` and the last `tailLength` characters of `name`.
    static QString taskTitle(const QString& name, const QString& titleKey,
                             const QString& shortTitleKey = {}, int headLength = 0,
                             int tailLength = 0);

    // The one quoting of a path for a "/bin/sh -c" command line. Ordinary names are put between
    // double quotes, as the command texts expect; a name holding a character that is special
    // between double quotes (" $ ` \) is put between single quotes instead, so that no character
    // of a file name can end the quoting.
    static QString shellQuote(const QString& text);
    // A program and its arguments as one such command line, each word quoted.
    static QString shellCommand(const QString& program, const QStringList& arguments);
};
