/*
 * Passes named notifications from posters to handlers through one list of registrations, kept in
 * the order they were made. post() delivers at once on the centre's own thread and otherwise
 * queues the delivery there; deliver() picks the matching registrations and calls them in turn.
 * The list has no lock, so registering, removing and counting belong on the centre's thread.
 */
#include "foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

NotificationCenter::NotificationCenter(QObject* parent) : QObject(parent)
{}

NotificationCenter& NotificationCenter::instance()
{
    // Created once and never deleted, so it is still there during static destruction. The
    // application object must exist before the first call, or the centre stays on the thread that
    // made that call.
    static NotificationCenter* center = [] {
        auto* created = new NotificationCenter;
        // Live on the main thread so that queued posts from workers are delivered there.
        if (QCoreApplication* app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        return created;
    }();
    return *center;
}

void NotificationCenter::observe(QObject* observer, const QString& name, Handler handler,
                                 QObject* sender)
{
    const bool known =
        std::any_of(m_registrations.begin(), m_registrations.end(),
                    [observer](const Registration& r) { return r.observer == observer; });
    if (!known) {
        // One connection serves all the names of an observer. It is direct so that the
        // registrations are gone before the observer's destruction ends; a queued one would leave
        // handlers callable on a dead object.
        connect(
            observer, &QObject::destroyed, this, [this, observer] { remove(observer); },
            Qt::DirectConnection);
    }
    // The flag records that a sender was asked for: the QPointer goes null when that sender dies,
    // and the registration would otherwise look like one for every sender.
    m_registrations.push_back(
        {m_nextId++, observer, name, sender, sender != nullptr, std::move(handler)});
}

void NotificationCenter::remove(QObject* observer)
{
    m_registrations.erase(
        std::remove_if(m_registrations.begin(), m_registrations.end(),
                       [observer](const Registration& r) { return r.observer == observer; }),
        m_registrations.end());
    disconnect(observer, &QObject::destroyed, this, nullptr);
}

void NotificationCenter::remove(QObject* observer, const QString& name)
{
    // The destroyed connection stays, as the observer may have other names registered.
    m_registrations.erase(std::remove_if(m_registrations.begin(), m_registrations.end(),
                                         [&](const Registration& r) {
                                             return r.observer == observer && r.name == name;
                                         }),
                          m_registrations.end());
}

void NotificationCenter::post(const QString& name, const QVariantMap& payload, QObject* sender)
{
    Notification notification{name, sender, payload};
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, notification] { deliver(notification); }, Qt::QueuedConnection);
        return;
    }
    deliver(notification);
}

void NotificationCenter::deliver(const Notification& notification)
{
    // Ids are taken first: handlers may change the registrations while we deliver.
    std::vector<quint64> ids;
    for (const Registration& r : m_registrations) {
        if (r.name == notification.name && (!r.filterBySender || r.sender == notification.sender))
            ids.push_back(r.id);
    }
    for (quint64 id : ids) {
        // Each id is looked up again because a handler may have erased entries or made the vector
        // reallocate. If handler 1 of 1, 2 and 3 removes 2, then 2 is skipped and 3 is still
        // called.
        auto it = std::find_if(m_registrations.begin(), m_registrations.end(),
                               [id](const Registration& r) { return r.id == id; });
        if (it == m_registrations.end())
            continue;
        const Handler handler = it->handler; // the registration may go away during the call
        handler(notification);
    }
}

// Counts registrations, so an observer registered twice for a name counts twice.
int NotificationCenter::observerCount(const QString& name) const
{
    return static_cast<int>(std::count_if(m_registrations.begin(), m_registrations.end(),
                                          [&](const Registration& r) { return r.name == name; }));
}
