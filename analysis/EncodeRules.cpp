/*
 * Holds the arithmetic and checks between the user's settings and an encode: film name, bitrate,
 * length, picture size, crop, and the messages that hold a start back. The functions keep no
 * state; they work on the settings and the source record passed in. Automatic picture sizes are
 * multiples of 16 on both sides. Missing data mostly comes out as 0, an empty value or nothing
 * rather than as an error.
 */
#include "analysis/EncodeRules.h"

#include "analysis/DiscSource.h"
#include "foundation/Localizer.h"
#include "foundation/TextHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <unistd.h>

qint64 SourceDescription::durationSeconds() const
{
    return TextHelpers::timeTextToSeconds(record.value(QStringLiteral("duree")).toString());
}

QString EncodeRules::proposedFilmName(const SourceDescription& source)
{
    const QString path = source.record.value(QStringLiteral("path")).toString();
    if (path.isEmpty())
        return {};
    // /films/Holiday/VIDEO_TS gives Holiday, a.b.vob gives a.b, and a drive without a readable
    // label gives its device name. cleanPath drops a closing slash, which would make fileName()
    // empty.
    const QFileInfo place(QDir::cleanPath(path));
    if (!source.isDvd() || DiscSource::isImage(path))
        return place.completeBaseName();
    if (DiscSource::isDrive(path)) {
        const QString label = DiscSource::volumeLabel(path);
        return label.isEmpty() ? place.fileName() : label;
    }
    const QString name = place.fileName();
    return name.compare(QLatin1String("VIDEO_TS"), Qt::CaseInsensitive) == 0
               ? QFileInfo(place.path()).fileName()
               : name;
}

bool SourceDescription::durationKnown() const
{
    const QString duree = record.value(QStringLiteral("duree")).toString();
    return !duree.isEmpty() && !duree.startsWith(QLatin1String("--"));
}

double SourceDescription::frameRate() const
{
    return TextHelpers::leadingNumber(record.value(QStringLiteral("framerate")).toString());
}

int EncodeRules::videoBitrate(int sizeMb, qint64 lengthSeconds, int audioKbps)
{
    if (lengthSeconds <= 0)
        return 0;
    // 700 MB over 5400 seconds is 5803000 / 5400 = 1074; less 128 for sound, 946 is left for the
    // picture. The sound may use up the whole size, and the result then stops at 0.
    const qint64 bitrate = 8290LL * sizeMb / lengthSeconds - audioKbps;
    return static_cast<int>(qMax<qint64>(0, bitrate));
}

int EncodeRules::audioAllowance(const EncodeSettings& s, const SourceDescription& source)
{
    if (s.audio == EncodeSettings::Audio::None)
        return 0;
    if (s.audio != EncodeSettings::Audio::Copy)
        return s.secondTrack ? 2 * s.abitrate : s.abitrate;
    // A track title starts with its number from 1 ("2-English (ac3)").
    const QStringList kbps = source.record.value(QStringLiteral("audioKbps")).toStringList();
    const auto copied = [&](const QString& title) {
        // Track 2 reads entry 1 of the list. A rate that is missing or 0 falls back to the sound
        // bitrate of the settings.
        const int known = kbps.value(int(TextHelpers::leadingNumber(title)) - 1).toInt();
        return known > 0 ? known : s.abitrate;
    };
    return copied(s.audioTrack) + (s.secondTrack ? copied(s.secondTrackTitle) : 0);
}

qint64 EncodeRules::chapterRangeLength(const QStringList& chapterTimes, int first, int last,
                                       qint64 duration)
{
    if (first < 1 || first > chapterTimes.size())
        return 0;
    // Chapters count from 1, so chapterTimes[last] is the start of the one after the range. With
    // starts at 0, 600 and 1500 seconds, chapter 2 alone lasts 900; a range through the last
    // chapter ends with the title.
    const qint64 start = TextHelpers::timeTextToSeconds(chapterTimes[first - 1]);
    const qint64 end =
        last < chapterTimes.size() ? TextHelpers::timeTextToSeconds(chapterTimes[last]) : duration;
    return qMax<qint64>(0, end - start);
}

qint64 EncodeRules::lengthToEncode(const EncodeSettings& s, const SourceDescription& source)
{
    switch (s.what) {
    case EncodeSettings::What::Time:
        return s.timeSeconds;
    case EncodeSettings::What::Chapters:
        return chapterRangeLength(source.chapterTimes, s.firstChapter, s.lastChapter,
                                  source.durationSeconds());
    case EncodeSettings::What::Whole:
        break;
    }
    return source.durationSeconds();
}

// Dividing before the multiplication by 16 rounds the height down to a multiple of 16: a width of
// 640 gives 480, 352 and 272 for ratios 0, 1 and 2.
int EncodeRules::heightForAspect(int width, int ratioIndex, int height)
{
    switch (ratioIndex) {
    case 0:
        return (3 * width / 64) * 16;
    case 1:
        return (9 * width / 256) * 16;
    case 2:
        return static_cast<int>(std::trunc(width / 2.35 * 0.0625)) * 16;
    default:
        return height;
    }
}

std::optional<QSize> EncodeRules::automaticSize(int dimAuto, int bitrate, double frameRate,
                                                int ratioIndex)
{
    int width = 0;
    int height = 0;
    if (dimAuto == 0) {
        width = bitrate <= 799 ? 512 : bitrate <= 899 ? 576 : bitrate <= 999 ? 640 : 720;
        height = (9 * width / 256) * 16;
    } else if (dimAuto == 1) {
        const int fps = static_cast<int>(frameRate);
        if (fps <= 0)
            return std::nullopt; // no frame rate yet: no size to compute from it
        // 64 bits, as 49999 * 256000 does not fit in 32. With 1000 at 25 frames, x is 204800;
        // ratio 1 makes that an area of 364088, a width of 592 and a height of 320.
        const qint64 x = qint64(bitrate) * 256000 / (qint64(fps) * 50);
        const double area = ratioIndex == 0   ? double(4 * x / 3)
                            : ratioIndex == 2 ? x * 2.35
                                              : double(16 * x / 9);
        width = static_cast<int>(std::trunc(std::sqrt(area) * 0.0625)) * 16;
        if (width < 320) {
            width = 320;
            height = 176;
        } else if (width > 720) {
            width = 720;
            height = 400;
        } else {
            height = (9 * width / 256) * 16;
        }
    } else {
        return std::nullopt;
    }
    // Ratios 0 and 2 replace the height set above, the fixed 176 and 400 included: at a width of
    // 720 they give 528 and 304.
    if (ratioIndex == 0 || ratioIndex == 2)
        height = heightForAspect(width, ratioIndex, height);
    return QSize(width, height);
}

QSize EncodeRules::sourceSize(const QString& dimensions)
{
    if (dimensions.startsWith(QLatin1String("720x576")))
        return {720, 576};
    if (dimensions.startsWith(QLatin1String("720x480")))
        return {720, 480};
    const qsizetype x = dimensions.indexOf(QLatin1Char('x'));
    if (x < 0)
        return {};
    return {static_cast<int>(TextHelpers::leadingNumber(dimensions.left(x))),
            static_cast<int>(TextHelpers::leadingNumber(dimensions.mid(x + 1)))};
}

QSize EncodeRules::cropAdapted(QSize size, const EncodeSettings& s, QSize source)
{
    if (source.width() <= 0 || source.height() <= 0)
        return size;
    // Margins are in source pixels and are scaled to the target size. 72 off the top and bottom of
    // a 576 source take a height of 352 to 264, then down to 256.
    const float width =
        size.width() - size.width() * float(s.left + s.right) / float(source.width());
    const float height =
        size.height() - size.height() * float(s.top + s.bottom) / float(source.height());
    return {static_cast<int>(std::trunc(width * 0.0625f)) * 16,
            static_cast<int>(std::trunc(height * 0.0625f)) * 16};
}

QString EncodeRules::cropFilter(const EncodeSettings& s, QSize source)
{
    return QStringLiteral("crop=%1:%2:%3:%4")
        .arg(source.width() - (s.left + s.right))
        .arg(source.height() - (s.top + s.bottom))
        .arg(s.left)
        .arg(s.top);
}

namespace {

// The messages so far fill the new text's placeholder, so each failed check adds to them; a
// translation without %1 would drop the earlier ones.
void fail(QString& text, const char* key)
{
    text = tr_key(QString::fromLatin1(key)).arg(text);
}

} // namespace

QString EncodeRules::readyToEncode(const EncodeSettings& s, const SourceDescription& source)
{
    QString text;
    if (!source.loaded())
        fail(text, "TevanorControl39");
    if (s.largeur % 2)
        fail(text, "TevanorControl40");
    if (s.hauteur % 2)
        fail(text, "TevanorControl41");
    if (s.left % 2 || s.right % 2 || s.bottom % 2 || s.top % 2)
        fail(text, "TevanorControl42");
    if (s.videoDeb <= 9)
        fail(text, "TevanorControl43");
    if (s.videoDeb > 49999)
        fail(text, "TevanorControl44");
    if (source.audioMenu.isEmpty() && s.audio != EncodeSettings::Audio::None)
        fail(text, "TevanorControl87");
    // A film that has nowhere to go is said now, not when its task fails.
    if (s.destination.isEmpty()) {
        fail(text, "TevanorControl104");
    } else {
        // A bare file name resolves against the current folder. access() asks the system itself,
        // so a read-only mount is refused as well.
        const QString folder = QFileInfo(s.destination).absolutePath();
        if (!QFileInfo(folder).isDir())
            text = tr_key(QStringLiteral("TevanorControl105")).arg(text, folder);
        else if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
            text = tr_key(QStringLiteral("TevanorControl106")).arg(text, folder);
    }
    return text.trimmed();
}

QString EncodeRules::readyToExtractSub(const EncodeSettings& s, const SourceDescription& source)
{
    QString text;
    if (!source.loaded())
        fail(text, "TevanorControl34");
    if (s.subtitles != EncodeSettings::Subtitles::Extract)
        fail(text, "TevanorControl35");
    return text.trimmed();
}

QStringList EncodeRules::secondTrackMenu(const QStringList& audioMenu, const QString& chosen)
{
    QStringList menu = audioMenu;
    // One entry goes, the first match; a choice that is not in the menu leaves it whole.
    menu.removeOne(chosen);
    return menu;
}

int EncodeRules::nearestChapterToMiddle(const QStringList& chapterTimes, qint64 duration)
{
    const qint64 half = duration / 2;
    // The start value is also a limit: chapters 50000 seconds or more from the middle never win.
    // On a tie the earlier chapter stays, and an empty list gives 0, the index counting from 0
    // here.
    qint64 best = 50000;
    int winner = 0;
    for (int i = 0; i < chapterTimes.size(); ++i) {
        const qint64 difference = qAbs(TextHelpers::timeTextToSeconds(chapterTimes[i]) - half);
        if (difference < best) {
            best = difference;
            winner = i;
        }
    }
    return winner;
}
