/*
 * Shows notices by an asynchronous Notify call and turns the service's ActionInvoked signal back
 * into the caller's key. Both directions meet in m_shown: the reply to a call stores the id the
 * service gave, the next call under that key sends the id along so that the notice is replaced,
 * and the slot searches the ids for the key to report.
 */
#include "platform/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent)
{
    QDBusConnection::sessionBus().connect(kService, kPath, kService,
                                          QStringLiteral("ActionInvoked"), this,
                                          SLOT(onActionInvoked(uint, QString)));
}

void DesktopNotifier::notify(const QString& key, const QString& summary, const QString& body,
                             const QString& actionLabel)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // Id 0 asks for a new notice. Actions go as pairs of identifier and label, and -1 leaves the
    // time on screen to the service.
    call << QStringLiteral("Tevanor 3") << m_shown.value(key, 0u) << QStringLiteral("tevanor3")
         << summary << body << QStringList{QStringLiteral("default"), actionLabel}
         << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("tevanor3")}}
         << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        // After an error, or 5 seconds without a reply, the key keeps the id it had.
        if (!reply.isError())
            m_shown.insert(key, reply.value());
    });
}

void DesktopNotifier::onActionInvoked(uint id, const QString& action)
{
    Q_UNUSED(action)
    for (auto it = m_shown.cbegin(); it != m_shown.cend(); ++it) {
        // An id not in the table is passed over: other programs' notices send this signal too.
        if (it.value() == id) {
            emit actionInvoked(it.key());
            return;
        }
    }
}
