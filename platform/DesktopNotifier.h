#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// Notifications through the desktop's notification service (org.freedesktop.Notifications on
// the session bus): a summary, a text and one action. A notice given again under the same key
// replaces the one still shown.
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject* parent = nullptr);

    // Nothing is shown where no notification service runs.
    void notify(const QString& key, const QString& summary, const QString& body,
                const QString& actionLabel);

signals:
    // The user chose the notice's action.
    void actionInvoked(const QString& key);

private slots:
    void onActionInvoked(uint id, const QString& action);

private:
    QHash<QString, uint> m_shown; // key → the service's id of the notice
};
