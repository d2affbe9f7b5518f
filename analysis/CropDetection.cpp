/*
 * Turns a title's length and a slider percentage into a start time, builds the player's command
 * line for it and reads the margins out of what the player prints. detect ties these together: it
 * computes the place, runs the player there, parses the output, and tries the start of the source
 * if nothing usable came. firstArguments and playerOptions give a caller the same first run, whose
 * output can be handed to detect so that it is not done twice.
 */
#include "analysis/CropDetection.h"

#include "analysis/EncodeRules.h"
#include "foundation/MediaPrograms.h"
#include "foundation/ScratchFolder.h"
#include "foundation/TextHelpers.h"
#include "foundation/ToolRun.h"

namespace {

// A length written with dashes is unknown and counts as 0, which puts the computed place at the
// start.
qint64 titleSeconds(const QVariantMap& record)
{
    const QString duree = record.value(QStringLiteral("duree")).toString();
    return duree.startsWith(QLatin1String("--")) ? 0 : TextHelpers::timeTextToSeconds(duree);
}

} // namespace

qint64 CropDetection::detectionSeconds(qint64 titleSeconds, int percent)
{
    if (titleSeconds <= 0)
        return 0;
    // For 5400 seconds, 0 percent gives 180 and 50 percent gives 2700; 100 percent is held to
    // 5399, as a start at the very end would leave no frame to read.
    const qint64 at = percent <= 0 ? titleSeconds / 30 : titleSeconds * percent / 100;
    return qBound<qint64>(0, at, titleSeconds - 1);
}

qint64 CropDetection::browsingSeconds(qint64 titleSeconds, int percent)
{
    if (titleSeconds <= 0)
        return 0;
    return qBound<qint64>(0, titleSeconds * qBound(0, percent, 100) / 100, titleSeconds - 1);
}

QStringList CropDetection::playerArguments(const QVariantMap& record, qint64 seconds,
                                           const QStringList& options)
{
    QStringList arguments;
    const QString path = record.value(QStringLiteral("path")).toString();
    if (record.value(QStringLiteral("type")).toString() == QLatin1String("VIDEO_TS"))
        arguments << QStringLiteral("dvd://") +
                         QString::number(record.value(QStringLiteral("angleSelected")).toInt())
                  << QStringLiteral("-dvd-device") << path;
    else
        arguments << path;
    if (seconds > 0)
        arguments << QStringLiteral("-ss") << QString::number(seconds);
    return arguments + options;
}

QStringList CropDetection::detectionOptions()
{
    // "-vop" is gone from today's player: "-vf". No sound at all rather than a null output:
    // opening one keeps the player waiting for most of a second, and the borders are in the
    // picture.
    return {QStringLiteral("-vo"),        QStringLiteral("null"),   QStringLiteral("-nosound"),
            QStringLiteral("-frames"),    QStringLiteral("20"),     QStringLiteral("-vf"),
            QStringLiteral("cropdetect"), QStringLiteral("-nosub"), QStringLiteral("-benchmark")};
}

std::optional<CropDetection::Margins> CropDetection::parseReport(const QString& output,
                                                                 QSize source)
{
    // The last report counts, and the "-vop" spelling is looked for first. marker is the length of
    // the text found, so that the numbers start right after it.
    qsizetype at = output.lastIndexOf(QLatin1String("(-vop crop="));
    qsizetype marker = 11;
    if (at < 0) {
        at = output.lastIndexOf(QLatin1String("(-vf crop="));
        marker = 10;
    }
    if (at < 0)
        return std::nullopt;
    const QStringList parts = output.mid(at + marker, 16).split(QLatin1Char(':'));
    if (parts.size() < 4)
        return std::nullopt;
    const int x = static_cast<int>(TextHelpers::leadingNumber(parts[2]));
    const int y = static_cast<int>(TextHelpers::leadingNumber(parts[3]));
    if (x < 0 || y < 0)
        return std::nullopt;
    const bool known = source.isValid() && !source.isEmpty();
    // Only the offsets are used, each for both sides: 688:560:16:8 gives 16 left and right, 8 top
    // and bottom. Uneven borders thus come out as even ones.
    if (known ? !EncodeRules::leavesAPicture(x, x, y, y, source) : (x > 700 || y > 400))
        return std::nullopt;
    return Margins{x, x, y, y};
}

ToolRun::Options CropDetection::playerOptions()
{
    ToolRun::Options options;
    options.mergeErrors = false;
    options.encoding = ToolRun::Encoding::Ascii;
    options.workingFolder = ScratchFolder::path();
    return options;
}

QStringList CropDetection::firstArguments(const QVariantMap& record, int percent)
{
    return playerArguments(record, detectionSeconds(titleSeconds(record), percent),
                           detectionOptions());
}

CropDetection::Margins CropDetection::detect(const QVariantMap& record, int percent,
                                             const QString& firstOutput)
{
    const QSize source =
        EncodeRules::sourceSize(record.value(QStringLiteral("dimensions")).toString());
    const qint64 at = detectionSeconds(titleSeconds(record), percent);
    for (const qint64 from : {at, qint64(0)}) {
        // Null and empty differ here: an empty output that is not null means the player ran and
        // reported nothing, so the first place is not tried again.
        const bool ranBeside = from == at && !firstOutput.isNull();
        const QString output =
            ranBeside ? firstOutput
                      : QString::fromLatin1(
                            ToolRun::runAndWait(MediaPrograms::amplayer(),
                                                playerArguments(record, from, detectionOptions()),
                                                playerOptions(), 60000)
                                .output);
        if (const auto margins = parseReport(output, source))
            return *margins;
        if (from == 0)
            break;
    }
    return {};
}
