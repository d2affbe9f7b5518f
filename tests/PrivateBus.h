#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

// A D-Bus daemon of the test's own that stands for both the session and the system bus, so that
// the machine's real services are never reached, and a second connection to it ("fake") on which
// the test's stand-in services are registered. Started before the process first uses a bus.
class PrivateBus
{
public:
    ~PrivateBus()
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        QDBusConnection::disconnectFromBus(QStringLiteral("fake"));
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    // False when dbus-daemon is missing or does not start.
    bool start()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return false;
        m_daemon.start(daemon, {"--session", "--nofork", "--print-address=1"});
        if (!m_daemon.waitForReadyRead(5000))
            return false;
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
        return QDBusConnection::connectToBus(m_address, QStringLiteral("fake")).isConnected();
    }

    QString address() const { return m_address; }
    static QDBusConnection fake() { return QDBusConnection(QStringLiteral("fake")); }

private:
    QProcess m_daemon;
    QString m_address;
};
