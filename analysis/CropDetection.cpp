#include "analysis/CropDetection.h"

#include "foundation/MediaPrograms.h"
#include "foundation/ScratchFolder.h"
#include "foundation/TextHelpers.h"
#include "foundation/ToolRun.h"

#include <QDirIterator>
#include <QFileInfo>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 kMaxOffset = std::numeric_limits<qint32>::max();
constexpr qint64 kBrowsingCapKb = 2040000;

} // namespace

qint64 CropDetection::giveSize(const QString& path)
{
    const QFileInfo info(path);
    if (info.isFile())
        return info.size() / 1024;
    qint64 bytes = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes / 1024;
}

qint64 CropDetection::detectionOffset(qint64 sizeKb, int percent)
{
    const double offset = percent <= 0 ? std::trunc(sizeKb * 0.1 * 1024 / 3)
                                       : std::trunc(1024.0 * sizeKb * percent / 100);
    return qMin<qint64>(static_cast<qint64>(offset), kMaxOffset);
}

qint64 CropDetection::browsingOffset(qint64 sizeKb, int percent)
{
    const qint64 capped = qMin(sizeKb, kBrowsingCapKb);
    return qMin<qint64>(static_cast<qint64>(std::trunc(capped * percent / 100.0 * 1024)),
                        kMaxOffset);
}

CropDetection::Margins CropDetection::parseReport(const QString& output)
{
    qsizetype at = output.indexOf(QLatin1String("(-vop crop="));
    qsizetype marker = 11;
    if (at < 0) {
        at = output.indexOf(QLatin1String("(-vf crop="));
        marker = 10;
    }
    if (at < 0)
        return {};
    const QStringList parts = output.mid(at + marker, 16).split(QLatin1Char(':'));
    if (parts.size() < 4)
        return {};
    const int x = static_cast<int>(TextHelpers::leadingNumber(parts[2]));
    const int y = static_cast<int>(TextHelpers::leadingNumber(parts[3]));
    if (x < 0 || x > 700 || y < 0 || y > 400)
        return {};
    return {x, x, y, y};
}

CropDetection::Margins CropDetection::detect(const QVariantMap& record, int percent)
{
    const QString path = record.value(QStringLiteral("path")).toString();
    const QString offset = QString::number(detectionOffset(giveSize(path), percent));
    QStringList arguments;
    if (record.value(QStringLiteral("type")).toString() == QLatin1String("VIDEO_TS"))
        arguments << QStringLiteral("dvd://") +
                         record.value(QStringLiteral("angleSelected")).toString()
                  << QStringLiteral("-dvd-device") << path;
    // "-vop" is gone from today's player: "-vf".
    arguments << QStringLiteral("-vo") << QStringLiteral("null") << QStringLiteral("-ao")
              << QStringLiteral("null") << QStringLiteral("-frames") << QStringLiteral("20")
              << QStringLiteral("-sb") << offset << QStringLiteral("-vf")
              << QStringLiteral("cropdetect") << QStringLiteral("-benchmark");
    if (record.value(QStringLiteral("type")).toString() != QLatin1String("VIDEO_TS"))
        arguments << path;
    ToolRun::Options options;
    options.mergeErrors = false;
    options.encoding = ToolRun::Encoding::Ascii;
    options.workingFolder = ScratchFolder::path();
    const ToolRun::Result result =
        ToolRun::runAndWait(MediaPrograms::amplayer(), arguments, options, 60000);
    return parseReport(QString::fromLatin1(result.output));
}
