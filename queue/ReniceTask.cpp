#include "queue/ReniceTask.h"

#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/ToolRun.h"

#include <QStandardPaths>

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace {

int run(const QString& program, const QStringList& arguments)
{
    ToolRun::Options options;
    options.libraryEnvironment = false;
    const ToolRun::Result result = ToolRun::runAndWait(program, arguments, options, 120000);
    return result.startFailed || result.timedOut ? -1 : result.exitCode;
}

} // namespace

ReniceTask& ReniceTask::instance()
{
    static ReniceTask changer;
    return changer;
}

bool ReniceTask::isAuthenticated() const
{
    return m_authenticated || ::geteuid() == 0;
}

bool ReniceTask::authenticate()
{
    if (isAuthenticated())
        return true;
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty() || run(pkexec, {QStringLiteral("/bin/true")}) != 0)
        return false;
    m_authenticated = true;
    NotificationCenter::instance().post(NotificationNames::sysctlAuthenticated, {}, this);
    return true;
}

void ReniceTask::deauthenticate()
{
    if (!m_authenticated)
        return;
    m_authenticated = false;
    NotificationCenter::instance().post(NotificationNames::sysctlDeauthenticated, {}, this);
}

bool ReniceTask::renicePID(const QString& pid, const QString& priority)
{
    bool ok = false;
    const int process = pid.toInt(&ok);
    if (!ok || process <= 0)
        return false;
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(process));
    const bool needsRights = (errno == 0 && priority.toInt() < current) && ::geteuid() != 0;
    if (!needsRights)
        return run(QStringLiteral("renice"), {priority, QStringLiteral("-p"), pid}) == 0;
    if (!authenticate())
        return false;
    return run(QStringLiteral("pkexec"), {QStringLiteral("renice"), priority, QStringLiteral("-p"), pid}) == 0;
}

int ReniceTask::menuEntryOf(int niceValue)
{
    return niceValue >= 20 ? 0 : (niceValue <= -20 ? 2 : 1);
}

int ReniceTask::niceValueOf(int menuEntry)
{
    return menuEntry == 0 ? 20 : (menuEntry == 2 ? -20 : 0);
}
