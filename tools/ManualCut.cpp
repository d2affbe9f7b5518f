#include "tools/ManualCut.h"

#include "foundation/MediaPrograms.h"
#include "foundation/ScratchFolder.h"
#include "foundation/TextHelpers.h"
#include "foundation/ToolRun.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace ManualCut {

QString middle(const QString& duree)
{
    return TextHelpers::secondsToTimeText(TextHelpers::timeTextToSeconds(duree) / 2);
}

std::optional<QString> typed(int hours, int minutes, int seconds, const QString& duree)
{
    if (hours < 0 || minutes < 0 || seconds < 0)
        return std::nullopt;
    const qint64 t = qint64(hours) * 3600 + qint64(minutes) * 60 + seconds;
    if (t > TextHelpers::timeTextToSeconds(duree))
        return std::nullopt;
    return TextHelpers::secondsToTimeText(t);
}

QString markerFromFrame(qint64 n, double fps)
{
    const qint64 whole = qint64(fps);
    // The whole frames per second, as the marker has always been counted; below one frame per
    // second the rate itself.
    const qint64 s = whole >= 1 ? std::llabs(n) / whole
                     : fps > 0  ? qint64(double(std::llabs(n)) / fps)
                                : 0;
    return QStringLiteral("%1%2:%3:%4")
        .arg(n < 0 ? QStringLiteral("-") : QString())
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString markerAt(double seconds)
{
    // The slider counts seconds of the film itself; going through whole frames a second, as
    // the frame number does, would run 3% ahead at 29.97 and pass the end of the film.
    return TextHelpers::secondsToTimeText(qint64(std::max(0.0, seconds)));
}

bool scrubbable(double durationSeconds)
{
    return durationSeconds >= 1;
}

void drawFrameAt(const QString& file, double seconds, QObject* owner,
                 std::function<void(const QString&)> done)
{
    // One picture at a time: a newer place asked for replaces the one still being drawn.
    const QString name = QStringLiteral("cutPreviewRun");
    delete owner->findChild<ToolRun*>(name, Qt::FindDirectChildrenOnly);
    const QString folder = ScratchFolder::filePath(QStringLiteral("cutpreview"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    auto* run = new ToolRun(owner);
    run->setObjectName(name);
    QObject::connect(run, &ToolRun::outputEnded, owner, [folder, done] {
        const QString frame = folder + QStringLiteral("/00000001.jpg");
        done(QFileInfo(frame).isFile() ? frame : QString());
    });
    ToolRun::Options options;
    options.workingFolder = folder;
    run->startDirect(MediaPrograms::amplayer(),
                     {QStringLiteral("-ss"), QString::number(std::max(0.0, seconds), 'f', 2),
                      QStringLiteral("-frames"), QStringLiteral("1"), QStringLiteral("-nosound"),
                      QStringLiteral("-nosub"), QStringLiteral("-vo"),
                      QStringLiteral("jpeg:outdir=") + folder, file},
                     options);
}

} // namespace ManualCut
