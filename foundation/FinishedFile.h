#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryFile>
#include <cstdio>
#include <sys/stat.h>

// A file written under a temporary name beside its destination, then put in place whole.
namespace FinishedFile {

// A new, unused name beside `destination` ("<name>.XXXXXX.part"), created empty; empty when the
// folder cannot be written. Never the name of a file that is already there.
inline QString reserveBeside(const QString& destination)
{
    QTemporaryFile reserved(destination + QStringLiteral(".XXXXXX.part"));
    reserved.setAutoRemove(false);
    if (!reserved.open())
        return {};
    return reserved.fileName();
}

// The finished file takes the destination's name, replacing a file the user agreed to replace:
// in one step, so that the earlier file stays whole if the new one cannot take its place. It gets
// the permissions of any new file (the umask's), not the private ones of a temporary file.
inline bool putInPlace(const QString& finished, const QString& destination)
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(finished).constData(), 0666 & ~mask);
    return std::rename(QFile::encodeName(finished).constData(),
                       QFile::encodeName(destination).constData()) == 0;
}

} // namespace FinishedFile
