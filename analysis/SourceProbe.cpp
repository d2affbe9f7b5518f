/*
 * Turns the text that tcprobe and the player print about a DVD or VOB file into durations, title
 * reports, picture facts and track menus. It starts no tool itself: each function works only on
 * the text it is given and finds its values by fixed markers and character offsets, so a change in
 * a tool's wording shows up as an unknown, zero or missing value. The track lists come first, and
 * the chooser functions then search them for a language. Between calls nothing is kept but
 * constant patterns and tables.
 */
#include "analysis/SourceProbe.h"

#include "foundation/Localizer.h"
#include "foundation/TextHelpers.h"

#include <QRegularExpression>

namespace SourceProbe {

namespace {

// Has no digits, so readsAsDuration rejects it and longestTitle passes over a title whose time is
// unknown.
const QString kUnknown = QStringLiteral("--:--:--");

// The integer a scanner reads at the start of a text; 0 when none.
int leadingInt(const QString& text)
{
    return static_cast<int>(TextHelpers::leadingNumber(text));
}

// Splits at carriage returns as well as newlines, because a player redraws its status line with a
// bare "\r". A "\r\n" pair only adds an empty piece, which matches no prefix.
QStringList linesStartingWith(const QString& text, const QStringList& prefixes)
{
    QStringList lines;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]")))) {
        const QString trimmed = line.trimmed();
        for (const QString& prefix : prefixes) {
            if (trimmed.startsWith(prefix)) {
                lines << trimmed;
                // Without this a line that fits two prefixes would be listed twice.
                break;
            }
        }
    }
    return lines;
}

// Gives at most length characters after the first marker, blanks included, or an empty string when
// the marker is absent.
QString after(const QString& line, const QString& marker, int length)
{
    const qsizetype at = line.indexOf(marker);
    return at < 0 ? QString() : line.mid(at + marker.size(), length);
}

// Anchored at the start only, so a fraction after the seconds is tolerated: "01:30:05.2" gives
// 5405. On failure *seconds is left untouched.
bool readsAsDuration(const QString& text, qint64* seconds)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d+):(\\d+):(\\d+)"));
    const auto match = form.match(text);
    if (!match.hasMatch())
        return false;
    *seconds = match.captured(1).toLongLong() * 3600 + match.captured(2).toLongLong() * 60 +
               match.captured(3).toLongLong();
    return true;
}

} // namespace

QString vobDuration(const QString& output)
{
    const qsizetype at = output.indexOf(QLatin1String("Duration: "));
    if (at < 0)
        return kUnknown;
    // The marker is 10 characters long and each field is two digits and a colon: "Duration:
    // 01:42:07.52" yields 01, 42 and 07. The hours decide whether the value is believed; "N/A"
    // fails there.
    const QString h = output.mid(at + 10, 2), m = output.mid(at + 13, 2),
                  s = output.mid(at + 16, 2);
    bool ok = false;
    const int hours = h.toInt(&ok);
    if (!ok || hours > 50)
        return kUnknown;
    return QStringLiteral("%1:%2:%3").arg(h, m, s);
}

TitleReport tcprobeReport(const QString& report)
{
    TitleReport result;
    // Only the block of title 1 carries this marker, so the title count keeps its default in the
    // reports of the other titles.
    const qsizetype title = report.indexOf(QLatin1String("DVD title 1/"));
    if (title >= 0)
        result.titleCount = leadingInt(report.mid(title + 12, 2));
    const qsizetype time = report.indexOf(QLatin1String("title playback time: "));
    result.duration = time < 0 ? kUnknown : report.mid(time + 21, 8);
    const qsizetype angles = report.indexOf(QLatin1String(" angle(s)"));
    if (angles > 0)
        result.angleCount = report.mid(angles - 1, 1);
    for (const QString& line : report.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("[Chapter"), Qt::CaseInsensitive)) {
            // The start time is the eight characters after the bracket: "[Chapter 01]
            // 00:04:10.120" gives "00:04:10".
            const qsizetype close = line.indexOf(QLatin1String("] "));
            if (close >= 0)
                result.chapterStarts << line.mid(close + 2, 8);
        } else if (line.startsWith(QLatin1String("audio "))) {
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const qsizetype unit = words.indexOf(QStringLiteral("kbit/s"));
            // The rate is the word before the unit. A line without one still adds "0", so that
            // position n in the list remains the nth audio line.
            result.audioKbps << (unit > 0 ? QString::number(words.at(unit - 1).toInt())
                                          : QStringLiteral("0"));
        }
    }
    return result;
}

QList<TitleReport> tcprobeTitles(const QString& report)
{
    QList<TitleReport> titles;
    qsizetype start = report.indexOf(QLatin1String("DVD title "));
    while (start >= 0) {
        // The newline in the marker means that only a heading at the start of a line opens a new
        // block, and that the search cannot find the current heading again. Each block runs up to
        // the next heading; a length of -1 takes the rest.
        const qsizetype next = report.indexOf(QLatin1String("\nDVD title "), start);
        titles << tcprobeReport(report.mid(start, next < 0 ? -1 : next + 1 - start));
        start = next < 0 ? -1 : next + 1;
    }
    return titles;
}

// Returns a title number counted from 1, or 0 when no duration can be read. A tie goes to the
// earlier title.
int longestTitle(const QStringList& durations)
{
    int best = 0;
    // Below zero, so that a title of 00:00:00 can still be chosen.
    qint64 longest = -1;
    for (int i = 0; i < durations.size(); ++i) {
        qint64 seconds = 0;
        if (readsAsDuration(durations[i], &seconds) && seconds > longest) {
            longest = seconds;
            best = i + 1;
        }
    }
    return best;
}

namespace {

// Where the size the player's output was opened with begins ("VO: [jpeg] 720x576 => …", or
// "[null]" when no still is written), -1 when no frame reached it.
qsizetype outputSizeAt(const QString& text)
{
    // The closing blank belongs to the match, so its end is the first character of the size.
    static const QRegularExpression opened(QStringLiteral("VO: \\[(jpeg|null)\\] "));
    const QRegularExpressionMatch match = opened.match(text);
    return match.hasMatch() ? match.capturedEnd() : -1;
}

} // namespace

bool framesWereShown(const QString& text)
{
    return outputSizeAt(text) >= 0;
}

// When ok is false the other fields hold their defaults. Success needs both an opened output and a
// frame rate, which is more than framesWereShown asks.
PictureReport pictureReport(const QString& text, int title)
{
    PictureReport report;
    const qsizetype sizeAt = outputSizeAt(text);
    const qsizetype fps = text.indexOf(QLatin1String("fps:"));
    report.ok = sizeAt >= 0 && fps >= 0;
    if (!report.ok)
        return report;
    const QString size = text.mid(sizeAt, 7);
    if (size == QLatin1String("720x576")) {
        report.dimensions = QStringLiteral("720x576 (PAL)");
    } else if (size == QLatin1String("720x480")) {
        report.dimensions = QStringLiteral("720x480 (NTSC)");
    } else {
        const qsizetype x = size.indexOf(QLatin1Char('x'));
        report.dimensions =
            QStringLiteral("%1x%2").arg(leadingInt(size.left(x))).arg(leadingInt(size.mid(x + 1)));
    }
    report.framerate = text.mid(fps + 4, 5) + QStringLiteral(" fps");
    // Today's mplayer prints the chapter count with -identify; older builds printed a sentence.
    const QRegularExpression identify(QStringLiteral("ID_DVD_TITLE_%1_CHAPTERS=(\\d+)").arg(title));
    const auto match = identify.match(text);
    const qsizetype sentence = text.indexOf(QLatin1String("chapters in this DVD title."));
    if (match.hasMatch())
        report.chapterCount = match.captured(1).toInt();
    else if (sentence >= 4)
        report.chapterCount = text.mid(sentence - 4, 4).trimmed().toInt();
    // A VOB file first says "Movie-Aspect is undefined", then gives its aspect: the first value
    // counts, not the first mention.
    static const QRegularExpression aspectLine(QStringLiteral("Movie-Aspect is (\\d[^ ]{0,5})"));
    const auto aspect = aspectLine.match(text);
    // A missing aspect counts as 16:9, and a value other than 1.78:1 is reported as 4:3.
    report.ratio = !aspect.hasMatch() || aspect.captured(1) == QLatin1String("1.78:1")
                       ? QStringLiteral("16:9")
                       : QStringLiteral("4:3");
    return report;
}

// Only "(inc)" titles are renamed, by id: "-127-fr (inc)" is id 0 and becomes "1-fr (MPEG)",
// "33-en (inc)" is id 160 and becomes "1-en (LPCM)". The rest come back unchanged.
QString trackLabel(const QString& title)
{
    static const QRegularExpression form(QStringLiteral("^(-?\\d+)-(.*) \\(inc\\)$"));
    const auto match = form.match(title);
    if (!match.hasMatch())
        return title;
    // The title's number is the player's id less 127: MPEG audio has ids 0 to 7, LPCM 160 to 167.
    const int aid = match.captured(1).toInt() + 127;
    const QString language = match.captured(2);
    if (aid >= 0 && aid <= 7)
        return QStringLiteral("%1-%2 (MPEG)").arg(aid + 1).arg(language);
    if (aid >= 160 && aid <= 167)
        return QStringLiteral("%1-%2 (LPCM)").arg(aid - 159).arg(language);
    return title;
}

// Keeps order and size, so an index into the labels is also an index into the titles.
QStringList trackLabels(const QStringList& titles)
{
    QStringList labels;
    for (const QString& title : titles)
        labels << trackLabel(title);
    return labels;
}

// A code outside the table is returned as it stands.
QString languageName(const QString& code)
{
    static const QHash<QString, int> keys = {{"fr", 61}, {"en", 62}, {"de", 63}, {"un", 64},
                                             {"es", 65}, {"it", 66}, {"ru", 67}, {"ja", 68},
                                             {"nl", 69}, {"ar", 70}, {"br", 71}, {"co", 72}};
    const auto it = keys.constFind(code);
    return it == keys.cend() ? code : tr_key(QStringLiteral("TevanorControl%1").arg(*it));
}

Tracks dvdTracks(const QString& pictureText, const QString& audioProbeText)
{
    Tracks tracks;
    const QStringList subtitles = linesStartingWith(
        pictureText, {QStringLiteral("subtitle ( sid ):"), QStringLiteral("[open] subtitle")});
    for (const QString& line : subtitles) {
        const int id = leadingInt(after(line, QStringLiteral("( sid ):"), 3));
        tracks.subtitleMenu << QStringLiteral("%1 - %2").arg(id).arg(
            languageName(after(line, QStringLiteral("language: "), 2)));
    }
    // The menu therefore has at least one entry, even when the disc showed no subtitles.
    if (tracks.subtitleMenu.isEmpty())
        tracks.subtitleMenu << tr_key(QStringLiteral("TevanorControl48"));

    const QStringList audio = linesStartingWith(pictureText, {QStringLiteral("audio stream:"),
                                                              QStringLiteral("[open] audio")})
                                  .mid(0, 10);
    const int foundLines =
        linesStartingWith(audioProbeText, {QStringLiteral("==> Found audio stream:")}).size();
    auto found = [&](int id) {
        // The word boundary stops id 12 from matching "128".
        return QRegularExpression(QStringLiteral("==> Found audio stream: %1\\b").arg(id))
            .match(audioProbeText)
            .hasMatch();
    };
    QList<int> numbers;
    for (const QString& line : audio) {
        QString format = after(line, QStringLiteral("format: "), 3);
        // Other formats become "inc", the mark by which trackLabel knows to work out the format
        // from the id.
        if (format != QLatin1String("ac3") && format != QLatin1String("dts"))
            format = QStringLiteral("inc");
        const QString language = languageName(after(line, QStringLiteral("language: "), 2));
        const int aid = leadingInt(line.mid(line.indexOf(QLatin1String("aid: ")) + 5));
        // Id 128 is normally number 1. If the probe saw as many streams as there are audio lines
        // here, but has 129 and not 128, its ids are taken to run one higher and the number
        // becomes 2.
        int number = aid - 127;
        if (!found(aid) && audio.size() == foundLines && found(aid + 1))
            number = aid - 126;
        const QString title = QStringLiteral("%1-%2 (%3)").arg(number).arg(language, format);
        // The record takes every line in printed order, before duplicates are dropped. The menu
        // has each number once, ascending: 3, 1, 3 gives three records but a menu of 1, 3.
        tracks.audioRecord << title;
        if (numbers.contains(number))
            continue;
        int at = 0;
        while (at < numbers.size() && numbers[at] < number)
            ++at;
        // Numbers and menu must be inserted at the same place, since the position found in one is
        // used for the other.
        numbers.insert(at, number);
        tracks.audioMenu.insert(at, title);
    }
    return tracks;
}

Tracks vobTracks(const QString& pictureText)
{
    Tracks tracks;
    auto found = [&](int id) {
        return QRegularExpression(QStringLiteral("==> Found audio stream: %1\\b").arg(id))
            .match(pictureText)
            .hasMatch();
    };
    if (found(0)) {
        // The same id less 127 as in dvdTracks: MPEG ids 0 and 1 give -127 and -126, while 128
        // below gives 1. These entries are bare numbers with no language.
        tracks.audioMenu << QStringLiteral("-127");
        tracks.audioRecord << QStringLiteral("1");
    }
    if (found(1)) {
        tracks.audioMenu << QStringLiteral("-126");
        tracks.audioRecord << QStringLiteral("1");
    }
    for (int k = 0; k < 10; ++k) {
        if (found(128 + k)) {
            tracks.audioMenu << QString::number(k + 1);
            tracks.audioRecord << QString::number(k + 1);
        }
    }
    return tracks;
}

// Returns the first entry naming the language that is not DTS, or -1, even if a DTS track in that
// language exists. An empty language matches the first entry that is not DTS.
int chooseAudio(const QStringList& audioMenu, const QString& language)
{
    for (int i = 0; i < audioMenu.size(); ++i) {
        if (audioMenu[i].contains(language, Qt::CaseInsensitive) &&
            !audioMenu[i].contains(QLatin1String("dts"), Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

int chooseSubtitle(const QStringList& subtitleMenu, const QString& language)
{
    for (int i = 0; i < subtitleMenu.size(); ++i) {
        if (subtitleMenu[i].contains(language, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

} // namespace SourceProbe
