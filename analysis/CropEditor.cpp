#include "analysis/CropEditor.h"

#include "analysis/EncodeRules.h"
#include "foundation/MediaPrograms.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/ScratchFolder.h"
#include "foundation/ToolRun.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>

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
    m_stoppedByUser = false;
    ToolRun::Options options;
    options.mergeErrors = false;
    options.encoding = ToolRun::Encoding::Ascii;
    options.workingFolder = ScratchFolder::path();
    ToolRun run;
    m_run = &run;
    emit busyChanged(true);
    QString output;
    connect(&run, &ToolRun::chunkArrived, this, [&](const QString& text) { output += text; });
    QEventLoop loop;
    m_loop = &loop;
    connect(&run, &ToolRun::outputEnded, &loop, &QEventLoop::quit);
    run.startDirect(MediaPrograms::amplayer(), arguments, options);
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
    const QString path = record.value(QStringLiteral("path")).toString();
    QStringList arguments;
    const bool dvd = record.value(QStringLiteral("type")).toString() == QLatin1String("VIDEO_TS");
    if (dvd)
        arguments << QStringLiteral("dvd://") +
                         record.value(QStringLiteral("angleSelected")).toString()
                  << QStringLiteral("-dvd-device") << path;
    arguments << QStringLiteral("-vo") << QStringLiteral("null") << QStringLiteral("-ao")
              << QStringLiteral("null") << QStringLiteral("-frames") << QStringLiteral("20")
              << QStringLiteral("-sb")
              << QString::number(
                     CropDetection::detectionOffset(CropDetection::giveSize(path), percent))
              << QStringLiteral("-vf") << QStringLiteral("cropdetect")
              << QStringLiteral("-benchmark");
    if (!dvd)
        arguments << path;
    const QString output = runPlayer(arguments);
    if (m_stoppedByUser) {
        m_stoppedByUser = false;
        return std::nullopt; // the margins stay as they were
    }
    return CropDetection::parseReport(output);
}

QString CropEditor::forwardInFilm(const QVariantMap& record, int percent)
{
    const QDir scratch(ScratchFolder::path());
    for (const QString& frame : scratch.entryList({QStringLiteral("000000*.jpg")}, QDir::Files))
        QFile::remove(scratch.filePath(frame));
    const QString path = record.value(QStringLiteral("path")).toString();
    if (path.isEmpty())
        return {};
    QStringList arguments;
    const bool dvd = record.value(QStringLiteral("type")).toString() == QLatin1String("VIDEO_TS");
    if (dvd)
        arguments << QStringLiteral("dvd://") +
                         record.value(QStringLiteral("angleSelected")).toString()
                  << QStringLiteral("-dvd-device") << path;
    else
        arguments << path;
    arguments << QStringLiteral("-sb")
              << QString::number(
                     CropDetection::browsingOffset(CropDetection::giveSize(path), percent))
              << QStringLiteral("-frames") << QStringLiteral("10") << QStringLiteral("-v")
              << QStringLiteral("-vo") << QStringLiteral("jpeg") << QStringLiteral("-nosound")
              << QStringLiteral("-benchmark");
    runPlayer(arguments);
    if (m_stoppedByUser) {
        m_stoppedByUser = false;
        return {};
    }
    const QString frame = ScratchFolder::stillFramePath(1);
    return QFile::exists(frame) ? frame : QString();
}

void CropEditor::cancelActionInProgress()
{
    if (!m_run)
        return;
    m_stoppedByUser = true;
    m_run->stop(); // a stop reports no end of output: leave the wait here
    if (m_loop)
        m_loop->quit();
}
