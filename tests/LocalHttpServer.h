#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

// A small HTTP/1.0 server on the loopback for the network code's tests: each path answers with
// a status and a body; a reply may announce more bytes than it sends (a transfer cut midway),
// or trickle its body (a download that can be stopped).
class LocalHttpServer : public QObject
{
public:
    struct Reply
    {
        int status = 200;
        QByteArray body;
        qint64 announced = -1; // Content-Length; -1: the body's size
        qint64 cutAfter = -1;  // close the connection after this many body bytes
        int trickleMs = 0;     // > 0: one 4 KiB piece per interval
        bool stall = false;    // with cutAfter: keep the connection open, silent, after the cut
    };

    LocalHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }
    QUrl url(const QString& path = {}) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    void set(const QString& path, const Reply& reply) { m_replies[path] = reply; }
    int requests(const QString& path) const { return m_requests.value(path); }

private:
    void serve(QTcpSocket* socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            if (socket->property("answered").toBool() || !socket->canReadLine())
                return;
            const QList<QByteArray> request = socket->readLine().split(' ');
            socket->setProperty("answered", true);
            const QString path = request.size() > 1 ? QString::fromUtf8(request[1]) : QString();
            ++m_requests[path];
            const Reply reply = m_replies.value(path, Reply{404, "not here"});
            const qint64 length = reply.announced >= 0 ? reply.announced : reply.body.size();
            socket->write("HTTP/1.0 " + QByteArray::number(reply.status) + " Status\r\n" +
                          "Content-Length: " + QByteArray::number(length) + "\r\n\r\n");
            QByteArray body = reply.body;
            if (reply.cutAfter >= 0)
                body.truncate(reply.cutAfter);
            if (reply.trickleMs <= 0) {
                socket->write(body);
                if (!reply.stall)
                    socket->disconnectFromHost();
                return;
            }
            auto* timer = new QTimer(socket);
            auto sent = std::make_shared<qint64>(0);
            connect(timer, &QTimer::timeout, socket, [socket, body, sent, timer] {
                socket->write(body.mid(*sent, 4096));
                *sent += 4096;
                if (*sent >= body.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                }
            });
            timer->start(reply.trickleMs);
        });
    }

    QTcpServer m_server;
    QHash<QString, Reply> m_replies;
    QHash<QString, int> m_requests;
};
