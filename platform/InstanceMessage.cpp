/*
 * Hands a list of entries to the running instance and defines its byte form. send() connects,
 * writes what encode() made and waits for the answer; a receiver gathers bytes until complete()
 * holds and then calls decode().
 */
#include "platform/InstanceMessage.h"

#include "foundation/ScratchFolder.h"

#include <QLocalSocket>

namespace InstanceMessage {

QString socketPath()
{
    return ScratchFolder::filePath(QStringLiteral("tevanor3.socket"));
}

QByteArray encode(const QStringList& entries)
{
    QByteArray bytes;
    for (const QString& entry : entries)
        bytes += entry.toUtf8() + '\0';
    return bytes + QByteArray(1, '\0');
}

QStringList decode(const QByteArray& bytes)
{
    QStringList entries;
    for (const QByteArray& part : bytes.split('\0')) {
        if (!part.isEmpty())
            entries << QString::fromUtf8(part);
    }
    return entries;
}

bool complete(const QByteArray& bytes)
{
    // {"a", "b"} becomes a, NUL, b, NUL, NUL. An empty list is a single NUL, hence the separate
    // test.
    return bytes == QByteArray(1, '\0') || bytes.endsWith(QByteArray(2, '\0'));
}

bool send(const QStringList& entries, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    // The timeout holds for each of the three waits, so 3000 can add up to 9 seconds.
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(encode(entries));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running instance answers once it has taken them.
    return socket.waitForReadyRead(timeoutMs) && socket.readAll().startsWith("ok");
}

} // namespace InstanceMessage
