#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the media programs need on this machine, checked at each start of the application and by
// the installer: the encoder with its video and sound codecs, the subtitle font, and every
// program of the resource folder. Each thing missing names the Debian package that brings it.
class EnvironmentCheck
{
public:
    struct Missing
    {
        QString what;    // in words, for the alert
        QString package; // the Debian package to install
    };

    // Everything missing; empty when the environment is complete.
    static QList<Missing> run();

    // The same check as the installer's three rows: the encoder with its codecs, the subtitle
    // font, the other media programs. A row is present when nothing of it is missing.
    struct Row
    {
        QString descriptionKey;
        QList<Missing> missing;
        bool present() const { return missing.isEmpty(); }
    };
    static QList<Row> rows();
    // The Debian packages that bring what the rows miss (our own tools come with ours).
    static QStringList packagesFor(const QList<Row>& rows);

    // The programs of the resource folder, with the package of the ones the system provides.
    struct Program
    {
        QString name;
        QString package; // empty for ours: the application's own package brings them
    };
    static QList<Program> programs();
    // The encoder's lists of codecs ("mencoder -ovc help", "-oac help") name xvid and mp3lame?
    static QList<Missing> encoderCodecs(const QString& mencoder);
    // The font that subtitles are drawn with; empty when none is installed.
    static QString subtitleFont();
    static QStringList subtitleFontCandidates();
    static void setSubtitleFontCandidates(const QStringList& fonts); // tests; empty: the system's
    // Reads the codec names of "-ovc help" / "-oac help" (one "   name     - text" per line).
    static QStringList codecNames(const QString& helpOutput);
    // The installer's marker of an encoder to replace; never needed here (see the .cpp).
    static QString encoderMarker();
};
