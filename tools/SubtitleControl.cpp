#include "tools/SubtitleControl.h"

#include "foundation/FinishedFile.h"
#include "foundation/Localizer.h"
#include "foundation/RenameNoReplace.h"
#include "foundation/ResourceFolder.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/ToolRun.h"
#include "platform/DesktopServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

constexpr int kVersionTimeoutMs = 5000;

// Two names of one file: the same path, or the same once links and dots are resolved.
bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.absoluteFilePath() == second.absoluteFilePath())
        return true;
    if (!first.exists() || !second.exists())
        return false;
    return first.canonicalFilePath() == second.canonicalFilePath();
}

QString banner()
{
    return QStringLiteral("QUILLET ");
}

} // namespace

SubtitleControl::SubtitleControl(QObject* parent) : QObject(parent)
{
    m_announced = QStringLiteral("N/A");
}

SubtitleControl::~SubtitleControl()
{
    // A conversion cut short leaves no half-written file behind.
    if (m_run) {
        delete m_run;
        QFile::remove(m_temporary);
    }
}

// --- The subtitle editor ---

QString SubtitleControl::editorProgram()
{
    return DesktopServices::application(editorName());
}

// The version is asked in the background: an editor that answers slowly, or opens a window
// instead, never holds the tools window up.
void SubtitleControl::refreshEditor()
{
    delete m_versionRun;
    m_editor = editorProgram();
    m_installed.clear();
    m_versionText.clear();
    if (m_editor.isEmpty()) {
        emit editorChanged();
        return;
    }
    ToolRun* run = new ToolRun(this);
    m_versionRun = run;
    connect(run, &ToolRun::chunkArrived, this, [this](const QString& text) {
        if (m_versionText.size() < 4096)
            m_versionText += text;
    });
    connect(run, &ToolRun::outputEnded, this, &SubtitleControl::onVersionRead);
    ToolRun::Options options;
    options.libraryEnvironment = false;
    run->startDirect(m_editor, {QStringLiteral("--version")}, options);
    QTimer::singleShot(kVersionTimeoutMs, run, [this, run] {
        run->stop(500);
        if (run == m_versionRun)
            onVersionRead();
    });
}

void SubtitleControl::onVersionRead()
{
    if (!m_versionRun)
        return;
    m_versionRun->deleteLater();
    m_versionRun = nullptr;
    for (const QString& line : m_versionText.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty()) {
            m_installed = line.trimmed();
            break;
        }
    }
    emit editorChanged();
}

QString SubtitleControl::installedText() const
{
    if (m_editor.isEmpty())
        return tr_key(QStringLiteral("ToolsWindow56"));
    return m_installed.isEmpty() ? tr_key(QStringLiteral("ToolsWindow57")) : m_installed;
}

void SubtitleControl::verifyVersion(int timeoutSeconds)
{
    // The server is asked once while the window lives, not each time the panel is shown; an
    // answer that does not come is shown as "N/A", without a beep: being offline is no fault.
    if (m_record)
        return;
    m_record = new UpdateRecord(this);
    connect(m_record, &UpdateRecord::fetchFinished, this,
            [this](const UpdateDescription& description) {
                m_announced = description.readable && !description.lastVersion.isEmpty()
                                  ? description.lastVersion
                                  : QStringLiteral("N/A");
                emit editorChanged();
            });
    m_record->fetch(UpdateRecord::SubtitleEditor, timeoutSeconds);
}

bool SubtitleControl::downloadOffered() const
{
    // Texts, not numbers: "1.10" after "1.9" is a new version all the same.
    return m_announced != QLatin1String("N/A") && m_announced != installedText();
}

bool SubtitleControl::launchEditor()
{
    const QString program = editorProgram();
    if (program.isEmpty() || !DesktopServices::instance().startProgram(program, {})) {
        DesktopServices::instance().beep();
        return false;
    }
    return true;
}

// --- SRT conversion ---

QString SubtitleControl::srtStart()
{
    const QString last = Settings::string(SettingsKeys::subChoice);
    return last.isEmpty() ? QString() : QFileInfo(last).path();
}

bool SubtitleControl::setSrtFile(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) {
        DesktopServices::instance().beep();
        return false;
    }
    m_srt = info.absoluteFilePath();
    Settings::setString(SettingsKeys::subChoice, m_srt);
    emit srtFileChanged();
    return true;
}

QString SubtitleControl::suggestedOutput(const QString& format) const
{
    if (m_srt.isEmpty())
        return {};
    const QFileInfo srt(m_srt);
    return QDir(srt.path()).filePath(srt.completeBaseName() + format);
}

QString SubtitleControl::converterProgram()
{
    return ResourceFolder::filePath(QStringLiteral("quillet.out"));
}

SubtitleControl::Convert SubtitleControl::convert(const QString& output)
{
    if (isConverting())
        return Convert::Busy;
    if (m_srt.isEmpty()) {
        DesktopServices::instance().beep();
        return Convert::NoSrt;
    }
    const QString srt = m_srt;
    // Forgotten after each conversion, whatever comes of it.
    m_srt.clear();
    emit srtFileChanged();
    const QFileInfo target(output);
    if (sameFile(srt, output))
        return Convert::SameFile;
    if (!target.absoluteDir().exists())
        return Convert::NoFolder;
    const QString program = converterProgram();
    if (!QFileInfo(program).isExecutable())
        return Convert::NoConverter;

    // quillet writes into a name of our own in the output's folder; the chosen name is only
    // given to a complete file, so a failure never leaves a partial file under it.
    QTemporaryFile reserved(
        target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX.part").arg(target.fileName())));
    reserved.setAutoRemove(false);
    if (!reserved.open())
        return Convert::NoFolder;
    m_temporary = reserved.fileName();
    reserved.close();
    m_output = target.absoluteFilePath();

    m_messages.clear();
    m_run = new ToolRun(this);
    connect(m_run, &ToolRun::chunkArrived, this,
            [this](const QString& text) { m_messages += text; });
    connect(m_run, &ToolRun::outputEnded, this, &SubtitleControl::onConverted);
    ToolRun::Options options;
    options.libraryEnvironment = false;
    // Absolute paths: a file named "-f30.srt" is a file, not one of quillet's switches.
    m_run->startDirect(program, {srt, m_temporary}, options);
    return Convert::Started;
}

void SubtitleControl::onConverted()
{
    ToolRun* run = m_run;
    m_run = nullptr;
    if (!run)
        return;
    Conversion conversion;
    conversion.output = m_output;
    conversion.exitCode = run->startFailed() ? -1 : run->exitCode();
    QStringList lines;
    for (const QString& line : m_messages.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty() && !line.startsWith(banner()))
            lines << line.trimmed();
    }
    conversion.messages = lines.join(QLatin1Char('\n'));
    if (conversion.messages.isEmpty() && run->failed())
        conversion.messages = run->failureReason();
    conversion.succeeded = !run->failed() && QFileInfo(m_temporary).isFile();
    run->deleteLater();

    if (conversion.succeeded) {
        // The save dialog asked before an existing file is replaced; rename(2) replaces it in
        // one step, so the earlier file stays whole if the new one cannot take its place.
        conversion.succeeded = std::rename(QFile::encodeName(m_temporary).constData(),
                                           QFile::encodeName(m_output).constData()) == 0;
        if (!conversion.succeeded)
            conversion.messages = tr_key(QStringLiteral("ToolsWindow58")).arg(m_output);
        else
            giveUsualMode(QFile::encodeName(m_output).constData());
    }
    if (!conversion.succeeded)
        QFile::remove(m_temporary);
    m_temporary.clear();
    m_last = conversion;
    emit conversionFinished(conversion.succeeded);
}
