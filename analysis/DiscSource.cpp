/*
 * Tells the kinds of DVD source apart by path and file type, and fetches two things from a disc: a
 * title's IFO through tcprobe, and the volume name by reading the device directly. The tests build
 * on each other, isDisc being the widest. Both fetches report failure by an empty string.
 */
#include "analysis/DiscSource.h"

#include "foundation/MediaPrograms.h"
#include "foundation/ToolRun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

constexpr int kProbeTimeoutMs = 60000; // a drive may have to spin up first

} // namespace

bool DiscSource::isImage(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.suffix().compare(QLatin1String("iso"), Qt::CaseInsensitive) == 0;
}

bool DiscSource::isDrive(const QString& path)
{
    struct stat info
    {
    };
    // stat follows links, so a link to a block device counts as a drive too.
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0 &&
           S_ISBLK(info.st_mode);
}

bool DiscSource::isImageOrDrive(const QString& path)
{
    return isImage(path) || isDrive(path);
}

bool DiscSource::isDisc(const QString& path)
{
    // The folder is matched by the end of its path, in upper case and with no slash after it; the
    // disk is not consulted.
    return path.endsWith(QLatin1String("VIDEO_TS")) || isImageOrDrive(path);
}

QString DiscSource::copyTitleIfo(const QString& disc, const QString& title, const QString& folder)
{
    bool number = false;
    const int t = title.toInt(&number);
    if (!number || t < 1 || !QDir().mkpath(folder))
        return {};
    // One file per disc and title: a later analysis of the same one refreshes it, and a task
    // queued earlier still finds it.
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(QFile::encodeName(QFileInfo(disc).absoluteFilePath()),
                                 QCryptographicHash::Sha1)
            .toHex()
            .left(16));
    const QString ifo = QDir(folder).filePath(QStringLiteral("%1-title%2.IFO").arg(key).arg(t));
    ToolRun::Options options;
    options.libraryEnvironment = false;
    const ToolRun::Result result =
        ToolRun::runAndWait(MediaPrograms::tcprobe(),
                            {QStringLiteral("-i"), disc, QStringLiteral("-T"), QString::number(t),
                             QStringLiteral("-x"), ifo},
                            options, kProbeTimeoutMs);
    // An exit code of 0 is not enough: an empty file is refused too.
    return result.exitCode == 0 && QFileInfo(ifo).size() > 0 ? ifo : QString();
}

QString DiscSource::volumeLabel(const QString& drive)
{
    // The primary volume descriptor is the 17th sector; its name, 32 characters, at 40.
    constexpr qint64 kDescriptor = 16 * 2048;
    QFile disc(drive);
    if (!disc.open(QIODevice::ReadOnly) || !disc.seek(kDescriptor))
        return {};
    const QByteArray sector = disc.read(2048);
    // Bytes 1 to 5 carry the standard's mark, and 72 is 40 + 32, the end of the name.
    if (sector.size() < 72 || sector.mid(1, 5) != "CD001")
        return {};
    return QString::fromLatin1(sector.mid(40, 32)).trimmed();
}
