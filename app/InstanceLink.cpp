/*
 * Links two starts of the application over a local socket, so that the later one can pass its
 * files to the one running. The running instance calls listen() and receives the entries as
 * signals, while the later one calls handOver(). listen() returns false if another instance
 * answers on the socket.
 */
#include "app/InstanceLink.h"

#include "platform/InstanceMessage.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

InstanceLink::InstanceLink(QObject* parent) : QObject(parent), m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &InstanceLink::onConnection);
}

InstanceLink::~InstanceLink() = default;

QString InstanceLink::socketPath()
{
    return InstanceMessage::socketPath();
}

bool InstanceLink::handOver(const QStringList& files, int timeoutMs)
{
    return InstanceMessage::send(files, timeoutMs);
}

bool InstanceLink::listen()
{
    // Limits the socket to the current user; it takes effect only when set before listen().
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server->listen(socketPath()))
        return true;
    // A socket left behind by an instance that did not end well: nobody answers on it.
    QLocalSocket probe;
    probe.connectToServer(socketPath());
    if (probe.waitForConnected(500))
        return false;
    // Reached only after the probe got no answer; removing the socket earlier could cut off a
    // living instance.
    QLocalServer::removeServer(socketPath());
    return m_server->listen(socketPath());
}

void InstanceLink::onConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // A message may arrive in pieces, so each connection gathers its own bytes until
        // complete() accepts them. The buffer is freed with its socket.
        auto* buffer = new QByteArray;
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (!InstanceMessage::complete(*buffer))
                return;
            QStringList entries = InstanceMessage::decode(*buffer);
            // Answered before the signals, so the sender does not wait for what the receivers do.
            socket->write("ok");
            socket->flush();
            // With the marker first, the entries after it are tasks: marker, a, b emits
            // tasksQueued with a, b. Otherwise the whole list goes out as files.
            if (entries.value(0) == QLatin1String(InstanceMessage::tasksMarker())) {
                entries.removeFirst();
                emit tasksQueued(entries);
                return;
            }
            emit handedOver(entries);
        });
    }
}
