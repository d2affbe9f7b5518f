/*
 * Turns failures and the end of the queue into desktop notices, and a click on a notice back into
 * a signal for the windows. A notice carries a key, and the click is understood from that key. The
 * set of failed uids keeps a failure from being told twice; the last film is chosen when the queue
 * runs out and used at a later click.
 */
#include "queue/QueueNotices.h"

#include "foundation/Localizer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Settings.h"
#include "foundation/SettingsKeys.h"
#include "foundation/TaskStore.h"
#include "platform/DesktopNotifier.h"
#include "queue/TaskController.h"
#include "queue/Tn3TaskView.h"

#include <QFileInfo>

namespace {

// The task's uid follows this prefix, so onAction() gets it back by cutting the prefix off.
const QString kTaskKey = QStringLiteral("task:");
const QString kQueueKey = QStringLiteral("queue");

} // namespace

QueueNotices::QueueNotices(TaskController& controller, DesktopNotifier& notifier, QObject* parent)
    : QObject(parent), m_controller(controller), m_notifier(notifier)
{
    for (const Tn3TaskView* item : controller.items()) {
        if (item->hasFailed())
            m_failed.insert(item->myUid());
    }
    connect(&controller, &TaskController::countersChanged, this, &QueueNotices::sayFailures);
    NotificationCenter::instance().observe(this, NotificationNames::lastTaskEnding,
                                           [this](const Notification&) { sayQueueRanOut(); });
    connect(&notifier, &DesktopNotifier::actionInvoked, this, &QueueNotices::onAction);
}

bool QueueNotices::quiet() const
{
    return Settings::integer(SettingsKeys::desktopNoticesOff) == 1 || (m_watching && m_watching());
}

void QueueNotices::sayFailures()
{
    for (const Tn3TaskView* item : m_controller.items()) {
        if (!item->hasFailed() || m_failed.contains(item->myUid()))
            continue;
        // Marked before quiet() is asked: a failure that came while the user was watching counts
        // as seen and is not told later.
        m_failed.insert(item->myUid());
        if (!quiet())
            m_notifier.notify(kTaskKey + item->myUid(),
                              tr_key(QStringLiteral("QueueNotices1")).arg(item->title()),
                              item->errorText(), tr_key(QStringLiteral("QueueNotices2")));
    }
}

void QueueNotices::sayQueueRanOut()
{
    int done = 0, failures = 0;
    // Worked out afresh at each end, so that a click cannot reveal a film chosen at an earlier
    // one. Among the finished rows still listed, the last whose film exists wins.
    m_lastFilm.clear();
    for (const Tn3TaskView* item : m_controller.items()) {
        if (item->hasFailed())
            ++failures;
        if (item->state() != TaskState::Finished)
            continue;
        ++done;
        const QString film = TaskStore::readPreview(item->myUid());
        if (!film.isEmpty() && QFileInfo::exists(film))
            m_lastFilm = film;
    }
    if (quiet())
        return;
    // The action's label follows m_lastFilm, and onAction() makes the same choice: the film when
    // there is one, else the details with an empty uid.
    m_notifier.notify(kQueueKey, tr_key(QStringLiteral("QueueNotices3")),
                      tr_key(QStringLiteral("QueueNotices4")).arg(done).arg(failures),
                      tr_key(m_lastFilm.isEmpty() ? QStringLiteral("QueueNotices6")
                                                  : QStringLiteral("QueueNotices5")));
}

void QueueNotices::onAction(const QString& key)
{
    if (key.startsWith(kTaskKey))
        emit detailsRequested(key.mid(kTaskKey.size()));
    else if (key == kQueueKey && !m_lastFilm.isEmpty())
        emit filmRevealRequested(m_lastFilm);
    else if (key == kQueueKey)
        emit detailsRequested(QString());
}
