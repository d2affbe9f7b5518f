/*
 * Runs the player for the crop sheet and waits for it in a local event loop, so that the window
 * still answers and a stop can arrive. runPlayer keeps its run and loop on the stack and lends
 * them to m_run and m_loop for as long as it waits; cancelActionInProgress works through these
 * two. A stop is recorded in m_stoppedByUser, which determineCropAt and frameAt read and clear
 * after a run, before they judge its result.
 */
#include "analysis/CropEditor.h"

#include "analysis/EncodeRules.h"
#include "foundation/MediaPrograms.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/ScratchFolder.h"
#include "foundation/TextHelpers.h"
#include "foundation/ToolRun.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>

namespace {

qint64 titleSeconds(const QVariantMap& record)
{
    const QString duree = record.value(QStringLiteral("duree")).toString();
    return duree.startsWith(QLatin1String("--")) ? 0 : TextHelpers::timeTextToSeconds(duree);
}

} // namespace

CropEditor::CropEditor(QObject* parent) : QObject(parent)
{}

CropEditor::~CropEditor()
{
    cancelActionInProgress();
}

QSize CropEditor::displaySize(const QString& dimensions)
{
    if (dimensions.startsWith(QLatin1String("720x576")))
        return {360, 288};
    if (dimensions.startsWith(QLatin1String("720x480")))
        return {360, 240};
    // 1920x1080 becomes 960x540, and 480x576 becomes 480x288. Text without an x gives the invalid
    // size, -1 by -1, which halves to 0 by 0.
    const QSize source = EncodeRules::sourceSize(dimensions);
    // A picture taller than it is wide keeps its full width.
    return {source.height() > source.width() ? source.width() : source.width() / 2,
            source.height() / 2};
}

void CropEditor::affLineCrop(const CropDetection::Margins& m, bool toolsWindow)
{
    NotificationCenter::instance().post(toolsWindow ? NotificationNames::rectHasChanged2
                                                    : NotificationNames::rectHasChanged,
                                        {{QStringLiteral("top"), QString::number(m.top)},
                                         {QStringLiteral("left"), QString::number(m.right)},
                                         {QStringLiteral("right"), QString::number(m.left)},
                                         {QStringLiteral("bottom"), QString::number(m.bottom)}});
}

QString CropEditor::runPlayer(const QStringList& arguments)
{
    // A stop belongs to one run: without this, an earlier one could be taken for a stop of this
    // run.
    m_stoppedByUser = false;
    ToolRun::Options options;
    options.mergeErrors = false;
    options.encoding = ToolRun::Encoding::Ascii;
    options.workingFolder = ScratchFolder::path();
    ToolRun run;
    // Set before the signal, and cleared before the one at the end, so that busy() already agrees
    // with what the signal says.
    m_run = &run;
    emit busyChanged(true);
    QString output;
    connect(&run, &ToolRun::chunkArrived, this, [&](const QString& text) { output += text; });
    QEventLoop loop;
    m_loop = &loop;
    connect(&run, &ToolRun::outputEnded, &loop, &QEventLoop::quit);
    run.startDirect(MediaPrograms::amplayer(), arguments, options);
    // A quit sent before exec() has no effect, so a player that ended during the start would leave
    // the loop waiting for good.
    if (!run.hasEnded())
        loop.exec(); // the stop button and the timers keep working meanwhile
    m_loop = nullptr;
    m_run = nullptr;
    emit busyChanged(false);
    return output;
}

std::optional<CropDetection::Margins> CropEditor::determineCrop(const QVariantMap& record,
                                                                int percent)
{
    return determineCropAt(record, CropDetection::detectionSeconds(titleSeconds(record), percent));
}

std::optional<CropDetection::Margins> CropEditor::determineCropAt(const QVariantMap& record,
                                                                  qint64 at)
{
    const QSize source =
        EncodeRules::sourceSize(record.value(QStringLiteral("dimensions")).toString());
    // Where the player gives no report (past the end of a short title), once more from the start.
    for (const qint64 from : {at, qint64(0)}) {
        const QString output = runPlayer(
            CropDetection::playerArguments(record, from, CropDetection::detectionOptions()));
        if (m_stoppedByUser) {
            m_stoppedByUser = false;
            return std::nullopt; // the margins stay as they were
        }
        if (const auto margins = CropDetection::parseReport(output, source))
            return margins;
        if (from == 0)
            break;
    }
    // Finding no borders is an answer of its own, all margins 0; nothing is returned only for a
    // stop.
    return CropDetection::Margins{};
}

QString CropEditor::forwardInFilm(const QVariantMap& record, int percent)
{
    return frameAt(record, CropDetection::browsingSeconds(titleSeconds(record), percent));
}

QString CropEditor::frameAt(const QVariantMap& record, qint64 at)
{
    const QDir scratch(ScratchFolder::path());
    const auto removeFrames = [&scratch] {
        for (const QString& frame : scratch.entryList({QStringLiteral("000000*.jpg")}, QDir::Files))
            QFile::remove(scratch.filePath(frame));
    };
    // Old frames go first, so that a file found after the run is known to come from it. This also
    // happens for a record without a path.
    removeFrames();
    if (record.value(QStringLiteral("path")).toString().isEmpty())
        return {};
    const QStringList options{QStringLiteral("-frames"), QStringLiteral("10"),
                              QStringLiteral("-v"),      QStringLiteral("-vo"),
                              QStringLiteral("jpeg"),    QStringLiteral("-nosound"),
                              QStringLiteral("-nosub"),  QStringLiteral("-benchmark")};
    const QString frame = ScratchFolder::stillFramePath(1);
    for (const qint64 from : {at, qint64(0)}) {
        // The jpeg output writes numbered files into the working folder, which runPlayer sets to
        // the scratch folder cleared above.
        runPlayer(CropDetection::playerArguments(record, from, options));
        if (m_stoppedByUser) {
            m_stoppedByUser = false;
            return {};
        }
        if (QFile::exists(frame) || from == 0)
            break;
    }
    return QFile::exists(frame) ? frame : QString();
}

void CropEditor::cancelActionInProgress()
{
    if (!m_run)
        return;
    // Set before the loop is left, since the caller of runPlayer reads it as soon as that returns.
    // With no run the flag stays untouched.
    m_stoppedByUser = true;
    m_run->stop(); // a stop reports no end of output: leave the wait here
    if (m_loop)
        m_loop->quit();
}
