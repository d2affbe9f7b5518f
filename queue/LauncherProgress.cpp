/*
 * Turns the state of the task list into one D-Bus signal for the launcher icon. Counter changes
 * and row changes both feed a single-shot timer; when it expires, the state is computed afresh
 * from the controller's items and broadcast. No earlier state is kept, so a burst of changes costs
 * one message.
 */
#include "queue/LauncherProgress.h"

#include "queue/TaskController.h"
#include "queue/Tn3TaskView.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

LauncherProgress::LauncherProgress(TaskController& controller, QObject* parent)
    : QObject(parent), m_controller(controller)
{
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(500);
    connect(&m_coalesce, &ClockTimer::timeout, this, &LauncherProgress::send);
    // A timer already running is left alone: steady progress would otherwise keep putting the
    // signal off.
    const auto later = [this] {
        if (!m_coalesce.isActive())
            m_coalesce.start();
    };
    connect(&controller, &TaskController::countersChanged, this, later);
    connect(&controller, &TaskController::rowAdded, this, [this, later](Tn3TaskView* item) {
        connect(item, &Tn3TaskView::rowChanged, this, later);
    });
    // Rows listed before this object existed were never announced to it by rowAdded.
    for (Tn3TaskView* item : controller.items())
        connect(item, &Tn3TaskView::rowChanged, this, later);
}

LauncherProgress::State LauncherProgress::state() const
{
    State s;
    double sum = 0;
    int running = 0;
    for (const Tn3TaskView* item : m_controller.items()) {
        switch (item->state()) {
        case TaskState::Waiting:
            ++s.waiting;
            break;
        case TaskState::InProgress:
            ++running;
            sum += qBound(0.0, item->progressValue(), 100.0) / 100.0;
            break;
        case TaskState::Deactivated:
            s.urgent = s.urgent || item->hasFailed();
            break;
        default:
            break;
        }
    }
    // The mean over running tasks only: two at 50 and 100 give (0.5 + 1.0) / 2 = 0.75. With none,
    // progress stays at -1.
    if (running > 0)
        s.progress = sum / running;
    return s;
}

void LauncherProgress::send()
{
    const State s = state();
    QDBusMessage update = QDBusMessage::createSignal(
        QStringLiteral("/com/ostrevan/tevanor3/launcher"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    // The -1 of an idle queue is sent as 0 with the bar hidden.
    update << QStringLiteral("application://tevanor3.desktop")
           << QVariantMap{{QStringLiteral("count"), qint64(s.waiting)},
                          {QStringLiteral("count-visible"), s.waiting > 0},
                          {QStringLiteral("progress"), qMax(0.0, s.progress)},
                          {QStringLiteral("progress-visible"), s.progress >= 0},
                          {QStringLiteral("urgent"), s.urgent}};
    QDBusConnection::sessionBus().send(update);
}
