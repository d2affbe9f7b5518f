/*
 * Asks the desktop for sleep or power-off over D-Bus and reports the outcome through a callback.
 * request() walks the list from routes() and sends one asynchronous call to the first service that
 * isThere() finds. The outcome comes later, through the event loop, when a call was sent, but
 * before request() returns when no service was found. Callers must be ready for both.
 */
#include "platform/PowerSession.h"

#include "foundation/Localizer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace PowerSession {

namespace {

// A power-off or a sleep may wait for the user's answer to a password or a dialog.
constexpr int kAnswerMs = 120000;

QString refusal(Action action, const QString& why)
{
    return tr_key(action == Action::Suspend ? QStringLiteral("PowerSession1")
                                            : QStringLiteral("PowerSession2"))
        .arg(why);
}

QDBusConnection busOf(const Route& route)
{
    return route.systemBus ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
}

// Starts nothing: it only asks the bus whether the service runs or could be started. These
// questions block, unlike the request itself. Without a bus connection the route counts as absent
// and the next one is tried.
bool isThere(const Route& route)
{
    QDBusConnection bus = busOf(route);
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(route.service);
    // logind is started on demand by the bus where it is not yet running.
    if (registered.isValid() && registered.value())
        return true;
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(route.service);
}

// The single `true` is logind's "interactive" argument, taken by both Suspend and PowerOff.
Route logind(const QString& method)
{
    return {true,
            QStringLiteral("org.freedesktop.login1"),
            QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"),
            method,
            {true}};
}

} // namespace

QList<Route> routes(Action action)
{
    if (action == Action::Suspend)
        return {logind(QStringLiteral("Suspend"))};
    return {
        {false,
         QStringLiteral("org.gnome.SessionManager"),
         QStringLiteral("/org/gnome/SessionManager"),
         QStringLiteral("org.gnome.SessionManager"),
         QStringLiteral("Shutdown"),
         {}},
        {false,
         QStringLiteral("org.kde.Shutdown"),
         QStringLiteral("/Shutdown"),
         QStringLiteral("org.kde.Shutdown"),
         QStringLiteral("logoutAndShutdown"),
         {}},
        {false,
         QStringLiteral("org.xfce.SessionManager"),
         QStringLiteral("/org/xfce/SessionManager"),
         QStringLiteral("org.xfce.Session.Manager"),
         QStringLiteral("Shutdown"),
         {true}}, // allow the programs to save
        logind(QStringLiteral("PowerOff")),
    };
}

void request(Action action, Done done)
{
    for (const Route& route : routes(action)) {
        if (!isThere(route))
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(route.service, route.path,
                                                           route.interface, route.method);
        call.setArguments(route.arguments);
        call.setInteractiveAuthorizationAllowed(true);
        // The watcher has no parent and deletes itself once answered. `done` is copied into the
        // lambda, so whatever it refers to must outlive the wait, up to 120000 ms, or two minutes.
        auto* watcher = new QDBusPendingCallWatcher(busOf(route).asyncCall(call, kAnswerMs));
        QObject::connect(
            watcher, &QDBusPendingCallWatcher::finished, watcher,
            [action, done](QDBusPendingCallWatcher* answer) {
                answer->deleteLater();
                if (!done)
                    return;
                if (!answer->isError()) {
                    done(QString());
                    return;
                }
                const QDBusError error = answer->error();
                // Unanswered is not refused: a password dialog may still be open.
                if (error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout) {
                    done(tr_key(QStringLiteral("PowerSession4")));
                    return;
                }
                // Some D-Bus errors carry no message; the error's name then stands in, so that the
                // reason is not blank.
                done(refusal(action, error.message().isEmpty() ? error.name() : error.message()));
            });
        return;
    }
    // Reached only when no route's service was there, since the loop returns after its first call.
    if (done)
        done(refusal(action, tr_key(QStringLiteral("PowerSession3"))));
}

} // namespace PowerSession
