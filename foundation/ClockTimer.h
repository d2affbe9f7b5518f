#pragma once

#include <QObject>
#include <QTimer>

class WallClock;

// A wait measured on the WallClock: a QTimer under the system's clock. Under a test's clock that
// keeps waits itself, the wait comes when that clock is moved past it, so that a test of the
// queue's guard, repeat or countdown need not sit out their real time.
class ClockTimer : public QObject
{
    Q_OBJECT
public:
    explicit ClockTimer(QObject* parent = nullptr);
    ~ClockTimer() override;

    void setSingleShot(bool single) { m_singleShot = single; }
    bool isSingleShot() const { return m_singleShot; }
    // As a QTimer's: a running timer starts again with it.
    void setInterval(int ms);
    int interval() const { return m_intervalMs; }
    void start();
    void start(int ms);
    void stop();
    bool isActive() const;

    // For the clock that keeps the wait: it has come.
    void come();
    // For the clock that keeps the wait: it is going away, and the wait with it.
    void abandon();

signals:
    void timeout();

private:
    QTimer m_system;
    WallClock* m_keeper = nullptr;
    bool m_singleShot = false;
    int m_intervalMs = 0;
};
