#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

class DesktopNotifier;
class TaskController;

// What the desktop is told of the queue while the user is elsewhere: a task that failed (its
// title, the reason, an action that opens its details) and the end of the queue (how many tasks
// were done and failed, an action that shows the last film in its folder). Nothing while the
// user looks at the queue window, nor when the preferences turn the notices off.
class QueueNotices : public QObject
{
    Q_OBJECT
public:
    // Made once the queue's list has been read: the failures already in it are not news.
    QueueNotices(TaskController& controller, DesktopNotifier& notifier, QObject* parent = nullptr);

    // Whether the user sees the queue window now (the application in front, the window shown).
    void setUserWatching(std::function<bool()> watching) { m_watching = std::move(watching); }

signals:
    void detailsRequested(const QString& uid);
    void filmRevealRequested(const QString& path);

private:
    void sayFailures();
    void sayQueueRanOut();
    void onAction(const QString& key);
    bool quiet() const;

    TaskController& m_controller;
    DesktopNotifier& m_notifier;
    std::function<bool()> m_watching;
    QSet<QString> m_failed; // said, or there before
    QString m_lastFilm;
};
