/*
 * Collects what the media programs lack and arranges it for the installer. run() tests the
 * programs, then the encoder's codecs, then the font, and gives each gap a package name; rows()
 * sorts the gaps by that name and packagesFor() reduces them to a list without duplicates. The
 * package name thus ties the steps together, and a name changed in one must be changed in the
 * others. Results are not cached: each run looks at the disk again and, if the encoder is there,
 * starts it twice.
 */
#include "platform/EnvironmentCheck.h"

#include "foundation/Localizer.h"
#include "foundation/ResourceFolder.h"
#include "foundation/ScratchFolder.h"
#include "foundation/ToolRun.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString t(const char* key)
{
    return tr_key(QString::fromLatin1(key));
}

// Debian's encoder is built with both; a build without them would make AVIs nobody can play.
const char* const kVideoCodec = "xvid";
const char* const kSoundCodec = "mp3lame";

} // namespace

QList<EnvironmentCheck::Program> EnvironmentCheck::programs()
{
    return {{QStringLiteral("mencoder"), QStringLiteral("mencoder")},
            {QStringLiteral("dmplayer"), QStringLiteral("mplayer")},
            {QStringLiteral("amplayer"), QStringLiteral("mplayer")},
            {QStringLiteral("ffmpeg"), QStringLiteral("ffmpeg")},
            {QStringLiteral("ogmdemux"), QStringLiteral("ogmtools")},
            {QStringLiteral("tcprobe"), {}},
            {QStringLiteral("avimerge"), {}},
            {QStringLiteral("avisplit"), {}},
            {QStringLiteral("avifix"), {}},
            {QStringLiteral("quillet.out"), {}}};
}

// The line "   xvid     - XviD encoding" gives "xvid". The heading gives nothing because it starts
// without a space. Without the multiline option ^ would match only at the start of the whole text.
QStringList EnvironmentCheck::codecNames(const QString& helpOutput)
{
    // "Available codecs:" then lines such as "   xvid     - XviD encoding".
    static const QRegularExpression line(QStringLiteral("^\\s+(\\S+)\\s+-\\s"),
                                         QRegularExpression::MultilineOption);
    QStringList names;
    for (auto match = line.globalMatch(helpOutput); match.hasNext();)
        names << match.next().captured(1);
    return names;
}

QList<EnvironmentCheck::Missing> EnvironmentCheck::encoderCodecs(const QString& mencoder)
{
    QList<Missing> missing;
    // Output that names no codec, even an empty one, makes the codec count as missing.
    const auto listed = [&mencoder](const char* kind) {
        ToolRun::Options options;
        return codecNames(QString::fromUtf8(
            ToolRun::runAndWait(mencoder, {QString::fromLatin1(kind), QStringLiteral("help")},
                                options, 5000)
                .output));
    };
    if (!listed("-ovc").contains(QLatin1String(kVideoCodec)))
        missing.append(
            {t("EnvironmentCheck2").arg(QLatin1String(kVideoCodec)), QStringLiteral("mencoder")});
    if (!listed("-oac").contains(QLatin1String(kSoundCodec)))
        missing.append(
            {t("EnvironmentCheck2").arg(QLatin1String(kSoundCodec)), QStringLiteral("mencoder")});
    return missing;
}

// A static inside a function exists from its first use, whichever caller comes first. The setter
// writes through the reference returned here.
static QStringList& fontOverride()
{
    static QStringList fonts;
    return fonts;
}

void EnvironmentCheck::setSubtitleFontCandidates(const QStringList& fonts)
{
    fontOverride() = fonts;
}

QStringList EnvironmentCheck::subtitleFontCandidates()
{
    // An empty list means no override, so a test for a machine without fonts has to set a path
    // that does not exist.
    if (!fontOverride().isEmpty())
        return fontOverride();
    return {QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
            QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf")};
}

QString EnvironmentCheck::subtitleFont()
{
    for (const QString& font : subtitleFontCandidates()) {
        // The first readable candidate wins; a file that exists but cannot be read is passed over.
        if (QFileInfo(font).isReadable())
            return font;
    }
    return {};
}

QString EnvironmentCheck::encoderMarker()
{
    return ScratchFolder::filePath(QStringLiteral(".tn3nmenc"));
}

QList<EnvironmentCheck::Missing> EnvironmentCheck::run()
{
    // The marker asked the installer for an encoder of its own on one old processor family that
    // Linux machines never report: a marker left by an earlier version is simply dropped.
    QFile::remove(encoderMarker());

    QList<Missing> missing;
    bool encoderPresent = false;
    for (const Program& program : programs()) {
        const QFileInfo file(ResourceFolder::filePath(program.name));
        if (file.isExecutable()) {
            // Remembered because the codecs can be asked for only when the encoder can run. If it
            // is missing, that is reported once and not again for each codec.
            encoderPresent |= program.name == QLatin1String("mencoder");
            continue;
        }
        missing.append({t("EnvironmentCheck1").arg(program.name),
                        program.package.isEmpty() ? QStringLiteral("tevanor3") : program.package});
    }
    if (encoderPresent)
        missing += encoderCodecs(ResourceFolder::filePath(QStringLiteral("mencoder")));
    if (subtitleFont().isEmpty())
        missing.append({t("EnvironmentCheck3"), QStringLiteral("fonts-dejavu-core")});
    return missing;
}

QList<EnvironmentCheck::Row> EnvironmentCheck::rows()
{
    // The three rows are there even when nothing is missing, in the order that the indexes below
    // rely on.
    QList<Row> rows{{QStringLiteral("installer1"), {}},
                    {QStringLiteral("installer2"), {}},
                    {QStringLiteral("installer7"), {}}};
    for (const Missing& missing : run()) {
        // A missing codec carries the package "mencoder" and so joins the encoder in row 0. Any
        // package not named here, such as "mplayer" or "ogmtools", falls into row 2.
        const int row = missing.package == QLatin1String("mencoder")            ? 0
                        : missing.package == QLatin1String("fonts-dejavu-core") ? 1
                                                                                : 2;
        rows[row].missing << missing;
    }
    return rows;
}

QStringList EnvironmentCheck::packagesFor(const QList<Row>& rows)
{
    QStringList packages;
    for (const Row& row : rows) {
        for (const Missing& missing : row.missing) {
            // Packages keep the order in which they first appear: with both dmplayer and amplayer
            // missing, "mplayer" is listed once.
            if (missing.package != QLatin1String("tevanor3") && !packages.contains(missing.package))
                packages << missing.package;
        }
    }
    return packages;
}
