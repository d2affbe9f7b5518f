#pragma once

#include <QList>
#include <QString>

// The discs a user may mean by "open the disc": the optical drives (as UDisks2 knows them on the
// system bus, or the /dev/sr* devices where it does not answer) and the video discs mounted
// anywhere (a folder holding VIDEO_TS on an iso9660 or udf file system).
class OpticalDrives
{
public:
    struct Place
    {
        QString label; // what the menu shows
        QString path;  // what the analysis opens: a drive's device or a mounted disc's folder
        bool operator==(const Place& other) const
        {
            return label == other.label && path == other.path;
        }
    };

    // Where the lists are read; tests point them at their own.
    struct Sources
    {
        QString devFolder = QStringLiteral("/dev");
        QString mounts = QStringLiteral("/proc/self/mounts");
    };

    static QList<Place> list();
    static QList<Place> list(const Sources& sources);

    // The mounted video discs of a mounts table (the text of /proc/self/mounts).
    static QList<Place> mountedVideoDiscs(const QByteArray& mounts);
};
