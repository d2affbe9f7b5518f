/*
 * Holds off the machine's idle sleep by taking an inhibitor from logind, or from the desktop
 * portal when logind fails. setHeld() records the wish and starts the asking; the answer arrives
 * later through the event loop, and both ways end in taken(), which compares it with the wish as
 * it stands by then. m_wanted is the wish, m_asking the call under way and m_holder what is really
 * held.
 */
#include "platform/SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kWho = QStringLiteral("Tevanor 3");
const QString kWhy = QStringLiteral("Encoding films in the queue");
constexpr int kAnswerMs = 5000;

} // namespace

SleepInhibitor::SleepInhibitor(QObject* parent) : QObject(parent)
{}

SleepInhibitor::~SleepInhibitor()
{
    release();
}

void SleepInhibitor::setHeld(bool held)
{
    if (held == m_wanted)
        return;
    m_wanted = held;
    if (held) {
        // After true, false, true in quick succession the first call is still under way, and its
        // answer serves the last wish: a second call would take a second inhibitor.
        if (!m_asking)
            askLogind();
        return;
    }
    // Read before release() clears m_holder. A wish dropped before the answer came emits nothing,
    // because no heldChanged(true) was sent.
    const bool wasHeld = !m_holder.isEmpty();
    release();
    if (wasHeld)
        emit heldChanged(false);
}

void SleepInhibitor::askLogind()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        askPortal();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    // "block" forbids the sleep for as long as the descriptor is open, where logind's "delay"
    // would only put it off briefly.
    call << QStringLiteral("sleep:idle") << kWho << kWhy << QStringLiteral("block");
    m_asking = true;
    // As a child of this object the watcher goes with it, so no answer reaches a destroyed
    // inhibitor.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        if (reply.isError() || !reply.value().isValid()) {
            askPortal();
            return;
        }
        // Our own copy: the reply's is closed with it.
        // Closed on exec: a player or browser started meanwhile must not keep the sleep away.
        m_descriptor = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
        // A failed copy leaves -1, reported as nothing held.
        taken(m_descriptor >= 0 ? QStringLiteral("logind") : QString());
    });
}

void SleepInhibitor::askPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        taken({});
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
    constexpr uint kSuspend = 4, kIdle = 8;
    // The flags add up to 4 + 8 = 12.
    call << QString() << (kSuspend | kIdle) << QVariantMap{{QStringLiteral("reason"), kWhy}};
    m_asking = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError() || reply.value().path().isEmpty()) {
            taken({});
            return;
        }
        m_request = reply.value().path();
        taken(QStringLiteral("portal"));
    });
}

void SleepInhibitor::taken(const QString& holder)
{
    m_asking = false;
    if (holder.isEmpty()) {
        // Told once per object, so a long queue does not repeat it for each task.
        if (!m_toldUnavailable)
            qWarning("Tevanor 3: no idle-sleep inhibitor could be taken (neither logind nor the "
                     "desktop portal answered): the machine may sleep during a long task");
        m_toldUnavailable = true;
        return;
    }
    m_holder = holder;
    // Let go while the answer was on its way.
    if (!m_wanted) {
        release();
        return;
    }
    emit heldChanged(true);
}

void SleepInhibitor::release()
{
    // logind lets go when the last copy of its descriptor is closed.
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    if (!m_request.isEmpty()) {
        // NoBlock sends the message without waiting for an answer, so the destructor, which comes
        // through here, is not held up.
        QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.portal.Desktop"), m_request,
                QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close")),
            QDBus::NoBlock);
        m_request.clear();
    }
    m_holder.clear();
}
