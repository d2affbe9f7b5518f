#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <vector>

// A posted notification: a name, an optional sender and a payload of strings (a few payloads
// carry a list of strings, such as the uids to delete).
struct Notification
{
    QString name;
    QObject* sender = nullptr;
    QVariantMap payload;
};

// The one process-wide notification centre through which controllers coordinate.
//
// Delivery is synchronous and in registration order. A post made on another thread is queued to
// the centre's thread (the main thread), so posts from one thread arrive in the order they were
// made. Observers may add or remove observers from inside a handler: an observer removed during a
// delivery is not called afterwards, one added during a delivery is called from the next post on.
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& instance();

    // Registers a handler of `name` for `observer`; when `sender` is given, only its posts are
    // delivered. The registration ends with remove() or when the observer is destroyed.
    void observe(QObject* observer, const QString& name, Handler handler,
                 QObject* sender = nullptr);
    void remove(QObject* observer);
    void remove(QObject* observer, const QString& name);

    void post(const QString& name, const QVariantMap& payload = {}, QObject* sender = nullptr);

    int observerCount(const QString& name) const;

private:
    explicit NotificationCenter(QObject* parent = nullptr);
    void deliver(const Notification& notification);

    struct Registration
    {
        quint64 id;
        QObject* observer;
        QString name;
        QPointer<QObject> sender;
        bool filterBySender;
        Handler handler;
    };
    std::vector<Registration> m_registrations;
    quint64 m_nextId = 1;
};
