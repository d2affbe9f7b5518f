#pragma once

#include <QString>

// Where each media program of the resource folder is, by the name the command lines use:
// "mencoder", "/mencoder", "dmplayer", "/dmplayer.app//Contents/MacOS/dmplayer", "ffmpeg",
// "tcprobe", "avimerge", "avisplit", "avifix", "ogmdemux", "quillet.out" … Both player builds are
// the system's mplayer; the build name still travels so that callers can tell them apart.
class MediaPrograms
{
public:
    static QString path(const QString& name);
    static QString mencoder() { return path(QStringLiteral("mencoder")); }
    static QString dmplayer() { return path(QStringLiteral("dmplayer")); }
    static QString amplayer() { return path(QStringLiteral("amplayer")); }
    static QString ffmpeg() { return path(QStringLiteral("ffmpeg")); }
    static QString tcprobe() { return path(QStringLiteral("tcprobe")); }
    static QString avimerge() { return path(QStringLiteral("avimerge")); }
    static QString avisplit() { return path(QStringLiteral("avisplit")); }
    static QString avifix() { return path(QStringLiteral("avifix")); }
    static QString ogmdemux() { return path(QStringLiteral("ogmdemux")); }
    static QString quillet() { return path(QStringLiteral("quillet.out")); }
};
