#include "foundation/ScratchFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString s_fallback; // used when /tmp/tevanor-<uid> is held by someone else

bool isOurPrivateFolder(const QByteArray& path)
{
    struct stat info
    {
    };
    if (::lstat(path.constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0777) == 0700;
}

bool makePrivateFolder(const QByteArray& path)
{
    struct stat info
    {
    };
    if (::lstat(path.constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode) && info.st_uid == ::getuid()) {
            // Ours but open to others: close it (files there may be read, not trusted: empty it).
            QDir(QString::fromLocal8Bit(path)).removeRecursively();
        } else if (!S_ISDIR(info.st_mode)) {
            ::unlink(path.constData()); // a file or a symbolic link planted in our place
        }
    }
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isOurPrivateFolder(path);
}

} // namespace

QString ScratchFolder::path()
{
    // The system's temporary folder ($TMPDIR, else /tmp), as every program of the user sees it.
    const QByteArray preferred =
        QFile::encodeName(QDir::tempPath()) + "/tevanor-" + QByteArray::number(::getuid());
    if (isOurPrivateFolder(preferred) || makePrivateFolder(preferred))
        return QString::fromLocal8Bit(preferred);
    if (!s_fallback.isEmpty() && isOurPrivateFolder(s_fallback.toLocal8Bit()))
        return s_fallback;
    QByteArray pattern = preferred + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    s_fallback = QString::fromLocal8Bit(pattern);
    return s_fallback;
}

QString ScratchFolder::filePath(const QString& name)
{
    return path() + QLatin1Char('/') + name;
}

QString ScratchFolder::pipePath()
{
    return filePath(QStringLiteral("tevanorPipe"));
}

QString ScratchFolder::stillFramePath(int n)
{
    return filePath(QStringLiteral("%1.jpg").arg(n, 8, 10, QLatin1Char('0')));
}
