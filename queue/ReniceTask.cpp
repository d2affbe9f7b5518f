/*
 * Changes the nice value of a process group, with the renice command when the rights suffice and
 * through a privileged helper when they do not. A request is checked, the group's present value is
 * read, and only a raise by an ordinary user goes to the helper, which is started at the first
 * need and kept for later ones. The helper gets one line and answers with one line, a nested event
 * loop turning during the wait. Failures pass through fail(), which keeps the reason, emits it and
 * returns false.
 */
#include "queue/ReniceTask.h"

#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/ResourceFolder.h"
#include "foundation/ToolRun.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The helper run as the administrator, and the one pkexec: never found through PATH, which the
// user's environment could change.
const QString kHelper = QStringLiteral("tevanor3-renice");
const QString kPkexec = QStringLiteral("/usr/bin/pkexec");

// Five minutes for a person to type a password, ten seconds for the helper to answer a request.
constexpr int kPasswordWaitMs = 300000;
constexpr int kAnswerWaitMs = 10000;

// Reads one answer line of the helper, the event loop turning meanwhile.
QByteArray readLine(QProcess& helper, int timeoutMs)
{
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&helper, &QProcess::readyReadStandardOutput, &loop, [&] {
        if (helper.canReadLine())
            loop.quit();
    });
    QObject::connect(&helper, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(timeoutMs);
    // The line may have come, or the helper ended, before the connections were made. Their signals
    // would not come again, and the loop would last until the timeout.
    if (!helper.canReadLine() && helper.state() != QProcess::NotRunning)
        loop.exec();
    // Empty after a timeout or when the helper ended without a whole line; the callers take that
    // as a failure.
    return helper.canReadLine() ? helper.readLine().trimmed() : QByteArray();
}

} // namespace

ReniceTask& ReniceTask::instance()
{
    static ReniceTask changer;
    return changer;
}

ReniceTask::~ReniceTask()
{
    deauthenticate();
}

void ReniceTask::setPkexecProgram(const QString& path)
{
    m_pkexec = path;
}

void ReniceTask::setPrivilegedCheck(std::function<bool()> check)
{
    m_privileged = std::move(check);
}

bool ReniceTask::privileged() const
{
    return m_privileged ? m_privileged() : ::geteuid() == 0;
}

bool ReniceTask::helperRunning() const
{
    return m_helper && m_helper->state() == QProcess::Running;
}

bool ReniceTask::isAuthenticated() const
{
    return privileged() || helperRunning();
}

bool ReniceTask::fail(const QString& reason)
{
    m_lastError = reason;
    emit reniceFailed(reason);
    return false;
}

bool ReniceTask::authenticate()
{
    if (isAuthenticated())
        return true;
    const QString pkexec = m_pkexec.isEmpty() ? kPkexec : m_pkexec;
    if (!QFileInfo(pkexec).isExecutable())
        return fail(tr_key(QStringLiteral("ReniceTask1")));
    const QString helper = ResourceFolder::filePath(kHelper);
    if (!QFileInfo(helper).isExecutable())
        return fail(tr_key(QStringLiteral("ReniceTask5")).arg(helper));
    // May still be the object of a helper that has ended, since its end does not clear the
    // pointer. Deleting null does nothing.
    delete m_helper;
    m_helper = new QProcess(this);
    m_helper->setProcessChannelMode(QProcess::SeparateChannels);
    m_helper->start(pkexec, {helper});
    // The password dialog is the user's: wait as long as it stays open.
    const QByteArray answer =
        m_helper->waitForStarted(10000) ? readLine(*m_helper, kPasswordWaitMs) : QByteArray();
    if (answer != "ready") {
        // Also reached after a failed start or a timeout, so the process may still be alive. Its
        // exit code and error text are read before the object is deleted, because the messages
        // below need them.
        m_helper->kill();
        m_helper->waitForFinished(2000);
        const int status = m_helper->exitCode();
        const QString said = QString::fromLocal8Bit(m_helper->readAllStandardError()).trimmed();
        delete m_helper;
        m_helper = nullptr;
        // 126: the dialog was dismissed; 127: not allowed, or no agent to ask.
        if (status == 126)
            return fail(tr_key(QStringLiteral("ReniceTask2")));
        return fail(tr_key(QStringLiteral("ReniceTask3"))
                        .arg(said.isEmpty() ? QString::number(status) : said));
    }
    // Connected only once the helper is ready, so that a failed attempt does not announce the loss
    // of a right never gained.
    connect(m_helper, &QProcess::finished, this, [this] {
        NotificationCenter::instance().post(NotificationNames::sysctlDeauthenticated, {}, this);
    });
    NotificationCenter::instance().post(NotificationNames::sysctlAuthenticated, {}, this);
    return true;
}

void ReniceTask::deauthenticate()
{
    if (!m_helper)
        return;
    // The pointer is cleared and the signal cut before the wait. Otherwise the handler of
    // finished() would run during it, and the loss would be posted twice.
    QProcess* helper = m_helper;
    m_helper = nullptr;
    helper->disconnect(this);
    // Told to end: another writer to its input could keep it from seeing the end of it.
    helper->write("quit\n");
    helper->closeWriteChannel();
    if (!helper->waitForFinished(2000))
        helper->kill();
    // After a kill, gives the process time to be gone before its object is deleted.
    helper->waitForFinished(1000);
    delete helper;
    NotificationCenter::instance().post(NotificationNames::sysctlDeauthenticated, {}, this);
}

bool ReniceTask::askHelper(int nice, qint64 group)
{
    // Needs a running helper: renicePID() comes here only after authenticate() and never when
    // privileged, the case where m_helper may be null. Priority -20 for group 4321 is sent as "-20
    // 4321".
    m_helper->write(QStringLiteral("%1 %2\n").arg(nice).arg(group).toLatin1());
    const QByteArray answer = readLine(*m_helper, kAnswerWaitMs);
    if (answer == "ok")
        return true;
    return fail(tr_key(QStringLiteral("ReniceTask4"))
                    .arg(QString::number(nice), QString::number(group),
                         answer.isEmpty() ? QStringLiteral("?") : QString::fromLatin1(answer)));
}

bool ReniceTask::runRenice(int nice, qint64 group)
{
    ToolRun::Options options;
    options.libraryEnvironment = false;
    const ToolRun::Result result = ToolRun::runAndWait(
        QStringLiteral("renice"),
        {QStringLiteral("-n"), QString::number(nice), QStringLiteral("-g"), QString::number(group)},
        options, 10000);
    if (!result.startFailed && !result.timedOut && result.exitCode == 0)
        return true;
    return fail(tr_key(QStringLiteral("ReniceTask4"))
                    .arg(QString::number(nice), QString::number(group),
                         result.startFailed ? QStringLiteral("renice")
                                            : QString::fromLocal8Bit(result.output).trimmed()));
}

bool ReniceTask::renicePID(const QString& pid, const QString& priority)
{
    bool ok = false;
    const qint64 group = pid.toLongLong(&ok);
    bool niceOk = false;
    const int nice = priority.toInt(&niceOk);
    // 20 is let through although the kernel's scale ends at 19; the kernel lowers it to that.
    if (!ok || group <= 0 || !niceOk || nice < -20 || nice > 20)
        return fail(tr_key(QStringLiteral("ReniceTask4")).arg(priority, pid, QStringLiteral("?")));
    // getpriority() can return -1 as a real nice value, so errno, cleared first, tells an error
    // from it. After an error the change does not count as raising: renice is run and its own
    // message becomes the reason.
    errno = 0;
    const int current = ::getpriority(PRIO_PGRP, static_cast<id_t>(group));
    const bool raising = errno == 0 && nice < current;
    if (!raising || privileged())
        return runRenice(nice, group);
    if (!authenticate())
        return false;
    return askHelper(nice, group);
}

int ReniceTask::menuEntryOf(int niceValue)
{
    // Values between the ends share the middle entry: 10 gives 1, and niceValueOf(1) gives 0. Only
    // 20, 0 and -20 survive the way there and back.
    return niceValue >= 20 ? 0 : (niceValue <= -20 ? 2 : 1);
}

int ReniceTask::niceValueOf(int menuEntry)
{
    return menuEntry == 0 ? 20 : (menuEntry == 2 ? -20 : 0);
}
