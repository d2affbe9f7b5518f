#pragma once

#include "foundation/WallClock.h"

#include <QDateTime>
#include <QTimer>

// A clock that stands still until the test moves it, in the place of the system's clock while
// it lives. A wait asked of it comes at once, its time moved on by the wait: the next task is
// named by the next second without a second of real time.
class ManualClock : public WallClock
{
public:
    explicit ManualClock(const QDateTime& start = QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26)))
        : m_now(start)
    {
        WallClock::install(this);
    }
    ~ManualClock() override { WallClock::install(nullptr); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    QDateTime now() override { return m_now; }
    void callAfter(int ms, QObject* context, std::function<void()> action) override
    {
        QTimer::singleShot(0, context, [this, ms, action = std::move(action)] {
            advance(ms);
            action();
        });
    }
    void advance(int ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};
