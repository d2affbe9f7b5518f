/*
 * Reports the progress of queued tasks on standard output, in one of two styles fixed at
 * construction. On a terminal, a block of lines for the running tasks is redrawn in place twice a
 * second; otherwise plain lines are added every 15 seconds. Row changes drive the start and end
 * messages, and the map of start times both detects those changes and feeds the time estimate.
 */
#include "cli/ProgressDisplay.h"

#include "foundation/TextHelpers.h"
#include "queue/TaskController.h"
#include "queue/Tn3TaskView.h"

#include <cstdio>

ProgressDisplay::ProgressDisplay(TaskController& controller, bool terminal, QObject* parent)
    : QObject(parent), m_controller(controller), m_terminal(terminal)
{
    for (Tn3TaskView* item : controller.items())
        watch(item);
    connect(&controller, &TaskController::rowAdded, this, &ProgressDisplay::watch);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_terminal ? redraw() : printPlain(); });
    m_timer.start(m_terminal ? 500 : 15000);
}

void ProgressDisplay::watch(Tn3TaskView* item)
{
    // Row changes also arrive while the state stays the same, so presence in `m_started` marks a
    // task as already announced. That gives one start and one end message per run, and a task that
    // runs again is timed afresh.
    connect(item, &Tn3TaskView::rowChanged, this, [this, item] {
        const QString uid = item->myUid();
        if (item->state() == TaskState::InProgress && !m_started.contains(uid)) {
            m_started[uid].start();
            if (!m_terminal)
                std::printf("started  %s  %s\n", qPrintable(uid), qPrintable(item->title()));
        } else if (item->state() != TaskState::InProgress && m_started.contains(uid)) {
            m_started.remove(uid);
            // The task has left the running state by now, so this redraw removes its line before
            // the end message is printed.
            if (m_terminal)
                redraw();
            std::printf("%s %s  %s%s\n",
                        item->state() == TaskState::Finished ? "finished" : "stopped ",
                        qPrintable(uid), qPrintable(item->title()),
                        item->errorText().isEmpty()
                            ? ""
                            : qPrintable(QStringLiteral("\n         ") + item->errorText()));
            // Forgets the drawn block, so that the next redraw begins below the message instead of
            // erasing it.
            m_drawnLines = 0;
            std::fflush(stdout);
        }
    });
}

QString ProgressDisplay::lineFor(Tn3TaskView* item) const
{
    const double percent =
        item->progressMode() == Tn3TaskView::ProgressMode::Determinate ? item->progressValue() : -1;
    QString bar;
    if (percent >= 0) {
        // Twenty cells of 5 % each, rounded down: 47.3 % fills 9 and leaves 11 dots.
        const int filled = static_cast<int>(percent / 5);
        bar = QStringLiteral("[") + QString(filled, QLatin1Char('#')) +
              QString(20 - filled, QLatin1Char('.')) + QStringLiteral("] ") +
              QString::number(percent, 'f', 1).rightJustified(5) + QStringLiteral(" %");
    } else {
        bar = QStringLiteral("[ working ]");
    }
    QString left;
    const auto it = m_started.constFind(item->myUid());
    // Scales the elapsed time by the share still to do: 60 s at 25 % gives 60 * 75 / 25 = 180 s.
    // Requiring more than 1 % avoids dividing by zero and wild early estimates.
    if (percent > 1 && it != m_started.cend()) {
        const qint64 elapsed = it->elapsed() / 1000;
        left = QStringLiteral("  %1 left")
                   .arg(TextHelpers::secondsToTimeText(
                       static_cast<qint64>(elapsed * (100 - percent) / percent)));
    }
    return QStringLiteral("%1  %2%3  %4")
        .arg(item->title().left(32).leftJustified(32), bar, left, item->statusLine().left(40));
}

void ProgressDisplay::redraw()
{
    // Back over the lines drawn last time, then the running tasks again.
    for (int i = 0; i < m_drawnLines; ++i)
        std::fputs("\x1b[1A\x1b[2K", stdout);
    // Counted again from zero, because the number of running tasks can differ at each redraw.
    m_drawnLines = 0;
    for (Tn3TaskView* item : m_controller.items()) {
        if (item->state() != TaskState::InProgress)
            continue;
        std::printf("%s\n", qPrintable(lineFor(item)));
        ++m_drawnLines;
    }
    std::fflush(stdout);
}

void ProgressDisplay::printPlain()
{
    for (Tn3TaskView* item : m_controller.items()) {
        if (item->state() == TaskState::InProgress)
            std::printf("%s\n", qPrintable(lineFor(item)));
    }
    std::fflush(stdout);
}

// The last redraw clears lines of tasks that have since ended.
void ProgressDisplay::finish()
{
    m_timer.stop();
    if (m_terminal)
        redraw();
}
