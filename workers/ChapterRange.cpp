#include "workers/ChapterRange.h"

#include "foundation/MediaPrograms.h"
#include "foundation/TextHelpers.h"
#include "foundation/ToolRun.h"

#include <QFile>
#include <QRegularExpression>

namespace ChapterRange {

namespace {

qint64 clockMs(const QString& hours, const QString& minutes, const QString& seconds,
               const QString& millis)
{
    return ((hours.toLongLong() * 60 + minutes.toLongLong()) * 60 + seconds.toLongLong()) * 1000 +
           millis.toLongLong();
}

// Less than half a frame, PAL or NTSC; a frame and that.
constexpr qint64 kBeforeEnd = 15;
constexpr qint64 kFrameBeforeEnd = 55;

QString secondsText(qint64 ms)
{
    return QStringLiteral("%1.%2").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

} // namespace

QString lengthBeforeEnd(qint64 ms)
{
    return secondsText(ms - kBeforeEnd);
}

Marks parse(const QString& report)
{
    static const QRegularExpression chapter(
        QStringLiteral("^\\[Chapter \\d+\\] (\\d{2}):(\\d{2}):(\\d{2})\\.(\\d{3})"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression title(
        QStringLiteral("^title playback time: \\S+\\s+(\\d+)\\.(\\d{3}) s"),
        QRegularExpression::MultilineOption);
    Marks marks;
    for (auto it = chapter.globalMatch(report); it.hasNext();) {
        const auto m = it.next();
        marks.startsMs << clockMs(m.captured(1), m.captured(2), m.captured(3), m.captured(4));
    }
    if (const auto m = title.match(report); m.hasMatch())
        marks.titleMs = m.captured(1).toLongLong() * 1000 + m.captured(2).toLongLong();
    return marks;
}

Marks read(const QString& folder, int title)
{
    ToolRun::Options options;
    options.libraryEnvironment = false;
    // The IFO files and, on an NTSC disc, two navigation packs of its longest cell: a moment.
    const ToolRun::Result run = ToolRun::runAndWait(
        MediaPrograms::tcprobe(),
        {QStringLiteral("-i"), folder, QStringLiteral("-T"), QString::number(title)}, options,
        20000);
    if (run.exitCode != 0)
        return {};
    return parse(QString::fromUtf8(run.output));
}

Range range(const Marks& marks, int first, int last)
{
    const qsizetype count = marks.startsMs.size();
    if (!marks.isValid() || first < 1 || last < first || last > count)
        return {};
    const qint64 start = marks.startsMs.at(first - 1);
    const qint64 end = last < count ? marks.startsMs.at(last) : marks.titleMs;
    if (end <= start)
        return {};
    Range r;
    r.lengthMs = end - start;
    // To the end of the next chapter, so that the sound of this one is all there, and cut at
    // the range's length. The last chapter ends with the title: told an end the title does not
    // reach, the player would wait for it forever while it skips with an edit list.
    if (last < count)
        r.options = QStringLiteral(" -chapter %1-%2 -endpos ").arg(first).arg(last + 1) +
                    secondsText(r.lengthMs);
    else {
        r.options = QStringLiteral(" -chapter %1").arg(first);
        r.endsWithTitle = true;
    }
    if (start > 0)
        r.editList = QStringLiteral("0.000 %1 0\n").arg(secondsText(start));
    return r;
}

Range pictureRange(const Marks& marks, int first, int last, bool editList)
{
    Range r = range(marks, first, last);
    if (r.options.isEmpty())
        return r;
    r.editList.clear();
    r.startsFrameLate = editList && first > 1;
    if (r.startsFrameLate) {
        // Anywhere before the mark: the player skips to the chapter, and drops the made-up
        // picture and the chapter's first. The end comes a frame earlier for it.
        r.editList = QStringLiteral("0.000 %1 0\n")
                         .arg(secondsText(qMax<qint64>(0, marks.startsMs.at(first - 1) - 20)));
        r.options = QStringLiteral(" -chapter %1").arg(first);
        if (last < marks.startsMs.size())
            r.options = QStringLiteral(" -chapter %1-%2 -endpos ").arg(first).arg(last + 1) +
                        secondsText(r.lengthMs - kFrameBeforeEnd);
        return r;
    }
    // Ten milliseconds in: at 0 the player would not seek at all.
    const QString seek = first == 1 ? QStringLiteral(" -ss 0.010") : QString();
    const qsizetype count = marks.startsMs.size();
    // The player ends after the picture at its end position: the range's last is the one
    // before. Without the seek it gives the made-up picture first, which goes (see SoundApart).
    const qint64 end = first == 1 ? r.lengthMs - kBeforeEnd : r.lengthMs;
    if (last < count)
        r.options = QStringLiteral(" -chapter %1-%2").arg(first).arg(last + 1) + seek +
                    QStringLiteral(" -endpos ") + secondsText(end);
    else
        r.options = QStringLiteral(" -chapter %1").arg(first) + seek;
    return r;
}

bool writeEditList(const QString& path, const QString& text)
{
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

QString editListOptions(const QString& path)
{
    return QStringLiteral(" -edl ") + TextHelpers::shellQuote(path) +
           QStringLiteral(" -hr-edl-seek");
}

} // namespace ChapterRange
