#include "app/InstanceLink.h"

#include "foundation/ScratchFolder.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

// The files travel as UTF-8 paths ended by NUL: any name survives, newlines included.
QByteArray encode(const QStringList& files)
{
    QByteArray bytes;
    for (const QString& file : files)
        bytes += file.toUtf8() + '\0';
    return bytes;
}

QStringList decode(const QByteArray& bytes)
{
    QStringList files;
    for (const QByteArray& part : bytes.split('\0')) {
        if (!part.isEmpty())
            files << QString::fromUtf8(part);
    }
    return files;
}

} // namespace

InstanceLink::InstanceLink(QObject* parent) : QObject(parent), m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &InstanceLink::onConnection);
}

InstanceLink::~InstanceLink() = default;

QString InstanceLink::socketPath()
{
    return ScratchFolder::filePath(QStringLiteral("tevanor3.socket"));
}

bool InstanceLink::handOver(const QStringList& files, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // The end of the list: an empty name.
    socket.write(encode(files) + QByteArray(1, '\0'));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running instance answers once it has taken them.
    return socket.waitForReadyRead(timeoutMs) && socket.readAll().startsWith("ok");
}

bool InstanceLink::listen()
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server->listen(socketPath()))
        return true;
    // A socket left behind by an instance that did not end well: nobody answers on it.
    QLocalSocket probe;
    probe.connectToServer(socketPath());
    if (probe.waitForConnected(500))
        return false;
    QLocalServer::removeServer(socketPath());
    return m_server->listen(socketPath());
}

void InstanceLink::onConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        auto* buffer = new QByteArray;
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const bool complete =
                *buffer == QByteArray(1, '\0') || buffer->endsWith(QByteArray(2, '\0'));
            if (!complete)
                return;
            const QStringList files = decode(*buffer);
            socket->write("ok");
            socket->flush();
            emit handedOver(files);
        });
    }
}
