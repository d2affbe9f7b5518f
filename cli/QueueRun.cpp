#include "cli/QueueRun.h"

#include "cli/ProgressDisplay.h"
#include "queue/ui/RecapPage.h"

#include <QEventLoop>
#include <QTimer>
#include <unistd.h>

TerminalDesktop::TerminalDesktop(QStringList& produced) : m_produced(produced)
{
    DesktopServices::setInstance(this);
}

TerminalDesktop::~TerminalDesktop()
{
    DesktopServices::setInstance(nullptr);
}

void TerminalDesktop::fileProduced(const QString& path)
{
    if (!m_produced.contains(path))
        m_produced << path;
}

QueueRun::QueueRun(QStringList& produced, int simultaneousTasks,
                   std::function<void(const QString&)> complain)
    : m_desktop(produced), m_recaps(&RecapPage::writePdf)
{
    QObject::connect(&m_controller, &TaskController::runnerLockRefused, &m_controller,
                     [this](const QString& message) { m_refusal = message; });
    m_controller.start();
    // The job is made a moment after this start-up and is to run at once: a second's wait
    // here would only leave the processors idle.
    m_controller.startRightAfterStartUp();
    // A run left overnight is not cut short by the machine's idle sleep.
    m_controller.setSleepInhibitor(&m_sleep);
    if (simultaneousTasks > 0)
        m_controller.setSimultaneousTasks(simultaneousTasks);
    QObject::connect(&m_controller, &TaskController::recapRequested, &m_recaps,
                     &CreateRecapFile::startNow);
    QObject::connect(&m_recaps, &CreateRecapFile::recapWritten, &m_recaps,
                     [&produced](const QString& pdf) { produced << pdf; });
    QObject::connect(&m_recaps, &CreateRecapFile::recapFailed, &m_recaps,
                     [this, complain](const QString& reason) {
                         complain(reason);
                         m_recapFailed = true;
                     });
}

QueueRun::~QueueRun() = default;

void QueueRun::startIfDue()
{
    if (!m_controller.holdsRunnerLock() || m_controller.nextTask().isEmpty() ||
        !m_controller.startGuardPassed() || !m_controller.hasRoom())
        return;
    if (!m_display)
        m_display = std::make_unique<ProgressDisplay>(m_controller, ::isatty(STDOUT_FILENO));
    m_switchedOn = true;
    // The start command, as a user would give it again: the next task starts now rather than
    // at the queue's own repeat, two seconds later.
    m_controller.menuStartQueue();
}

bool QueueRun::moveOn(const std::function<bool()>& stillComing)
{
    // A job still being made when the queue ran out has its tasks waiting: they start again.
    startIfDue();
    // Nor does the queue run out (and its end action run) before the tasks still to come.
    if (stillComing && stillComing())
        return false;
    m_controller.endIfRunOut();
    return m_switchedOn && !m_controller.queueRunning() && m_controller.tYellow() == 0 &&
           m_controller.nextTask().isEmpty();
}

void QueueRun::waitForTheEnd(const std::function<bool()>& stillComing)
{
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (moveOn(stillComing))
            loop.quit();
    });
    // A task that the guard held back starts within a hundredth of a second of its time.
    tick.start(10);
    QTimer::singleShot(24 * 3600 * 1000, &loop, &QEventLoop::quit);
    if (!moveOn(stillComing))
        loop.exec();
    if (m_display)
        m_display->finish();
}
