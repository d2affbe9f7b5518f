#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

// One instance of the application per user. The first listens on a local socket in the private
// folder; a later launch hands it the files it was given and asks it to come to the front, then
// ends, instead of meeting the queue's lock.
class InstanceLink : public QObject
{
    Q_OBJECT
public:
    explicit InstanceLink(QObject* parent = nullptr);
    ~InstanceLink() override;

    static QString socketPath();
    // True when a running instance took the files (and was raised): this launch then ends.
    static bool handOver(const QStringList& files, int timeoutMs = 3000);
    // Becomes the instance that others hand over to. False when the socket cannot be had.
    bool listen();

signals:
    // A later launch: these files to open (possibly none), and the window to the front.
    void handedOver(const QStringList& files);
    // A terminal queued these tasks (written whole, in this order) in the store this instance
    // shows.
    void tasksQueued(const QStringList& uids);

private:
    void onConnection();

    QLocalServer* m_server;
};
