#include "installer/InstallerModel.h"

#include "foundation/Localizer.h"
#include "foundation/ToolRun.h"
#include "platform/DesktopServices.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString t(const char* key)
{
    return tr_key(QString::fromLatin1(key));
}

QString lastLine(const QString& output)
{
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

} // namespace

InstallerModel::InstallerModel(QObject* parent) : QObject(parent)
{
    refresh();
}

InstallerModel::~InstallerModel() = default;

int InstallerModel::numOk() const
{
    int ok = 0;
    for (const EnvironmentCheck::Row& row : m_rows)
        ok += row.present() ? 1 : 0;
    return ok;
}

void InstallerModel::refresh()
{
    m_rows = EnvironmentCheck::rows();
    emit rowsChanged();
}

namespace {
// The system's, never one found through PATH: the user's environment does not choose what is
// run as the administrator.
QString s_pkexec = QStringLiteral("/usr/bin/pkexec");
} // namespace

QString InstallerModel::pkexecProgram()
{
    return s_pkexec;
}

void InstallerModel::setPkexecProgram(const QString& path)
{
    s_pkexec = path.isEmpty() ? QStringLiteral("/usr/bin/pkexec") : path;
}

QStringList InstallerModel::installCommand(const QStringList& packages)
{
    // One privileged command: the password is asked once, for all of them. apt-get is named by
    // its path, as pkexec runs it with a clean environment.
    // "--no-remove": a package that conflicts with one already installed stops the command
    // instead of having apt remove the other without asking.
    return QStringList{QStringLiteral("/usr/bin/apt-get"), QStringLiteral("install"),
                       QStringLiteral("-y"), QStringLiteral("--no-remove")} +
           packages;
}

bool InstallerModel::install()
{
    if (installing())
        return false;
    refresh();
    const QStringList wanted = packages();
    if (wanted.isEmpty()) {
        // Nothing that a package brings: either all is there, or only our own tools are gone,
        // which reinstalling Tevanor 3 itself mends.
        if (!canLaunch())
            emit installFinished(false, t("installer12"));
        return false;
    }
    const QString pkexec = pkexecProgram();
    if (!QFileInfo(pkexec).isExecutable()) {
        emit installFinished(false, t("installer13").arg(wanted.join(QLatin1Char(' '))));
        return false;
    }
    m_output.clear();
    m_run = std::make_unique<ToolRun>();
    connect(m_run.get(), &ToolRun::chunkArrived, this,
            [this](const QString& text) { m_output += text; });
    connect(m_run.get(), &ToolRun::outputEnded, this, &InstallerModel::onInstallEnded,
            Qt::QueuedConnection);
    ToolRun::Options options;
    options.libraryEnvironment = false;
    m_run->startDirect(pkexec, installCommand(wanted), options);
    emit installStarted();
    return true;
}

void InstallerModel::onInstallEnded()
{
    const std::unique_ptr<ToolRun> run = std::move(m_run);
    const int status = run->startFailed() ? -1 : run->crashed() ? -2 : run->exitCode();
    // A row is present only when a fresh check says so, whatever the command said.
    refresh();
    if (status != 0) {
        emit installFinished(false, failureReason(status, m_output));
        return;
    }
    if (!canLaunch()) {
        emit installFinished(false, t("installer4"));
        return;
    }
    emit installFinished(true, {});
}

QString InstallerModel::failureReason(int exitCode, const QString& output)
{
    const QString last = lastLine(output);
    QString reason;
    if (exitCode == 126)
        reason = t("installer8"); // the password dialog was dismissed
    else if (exitCode == 127)
        reason = t("installer9"); // not authorised, or no agent to ask
    else if (output.contains(QLatin1String("Could not get lock")) ||
             output.contains(QLatin1String("Unable to acquire the dpkg frontend lock")))
        reason = t("installer10");
    else if (output.contains(QLatin1String("Temporary failure resolving")) ||
             output.contains(QLatin1String("Could not resolve")) ||
             output.contains(QLatin1String("Failed to fetch")))
        reason = t("installer11");
    else
        reason = t("installer3");
    return last.isEmpty() ? reason : reason + QStringLiteral("\n\n") + last;
}

QString InstallerModel::applicationProgram()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/tevanor3");
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStandardPaths::findExecutable(QStringLiteral("tevanor3"));
}

bool InstallerModel::launch()
{
    const QString program = applicationProgram();
    if (program.isEmpty() || !DesktopServices::instance().startProgram(program, {}))
        return false;
    emit quitWanted();
    return true;
}
