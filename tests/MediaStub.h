#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// A file that begins as a media file of its extension does (the tools refuse a file whose first
// bytes are no film's or no sound's), the rest of its `size` a hole: for tests where fake
// programs stand in for the real ones and only the name, the kind and the size count.
inline QString mediaStub(const QString& path, qint64 size = 1024)
{
    QDir().mkpath(QFileInfo(path).path());
    const QString suffix = QFileInfo(path).suffix().toLower();
    QByteArray head;
    if (suffix == "avi")
        head = QByteArray("RIFF\0\0\0\0AVI LIST", 16);
    else if (suffix == "wav")
        head = QByteArray("RIFF\0\0\0\0WAVEfmt ", 16);
    else if (suffix == "mpg" || suffix == "mpeg" || suffix == "vob")
        head = QByteArray("\0\0\1\xba", 4);
    else if (suffix == "mp3" || suffix == "mp2")
        head = QByteArray("ID3\4\0\0\0\0\0\0", 10);
    else if (suffix == "ac3")
        head = QByteArray("\x0b\x77", 2);
    else if (suffix == "ogg" || suffix == "ogm")
        head = QByteArray("OggS", 4);
    else if (suffix == "mov")
        head = QByteArray("\0\0\0\x14"
                          "ftypqt  ",
                          12);
    else if (suffix == "wma")
        head = QByteArray("\x30\x26\xb2\x75\x8e\x66\xcf\x11", 8);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return path;
    file.write(head);
    file.resize(qMax<qint64>(size, head.size()));
    return path;
}
