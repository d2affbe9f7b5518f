#pragma once

#include <QDateTime>
#include <functional>

class ClockTimer;
class QObject;

// The time of day that names new tasks by the second, and the waits their creators make to
// reach the next second. The system's clock, unless a test puts one of its own in its place:
// its waits may then move its time on at once, so that tests need not sit out real seconds. The
// same clock measures the queue's waits (ClockTimer), and a test's may keep them itself.
class WallClock
{
public:
    virtual ~WallClock() = default;
    virtual QDateTime now();
    // Runs `action` once `ms` milliseconds have passed, unless `context` has gone by then.
    virtual void callAfter(int ms, QObject* context, std::function<void()> action);
    // A steady count of milliseconds, for the time between two moments.
    virtual qint64 steadyMs();
    // Whether the ClockTimers' waits are this clock's to keep (a test's), rather than QTimers.
    virtual bool keepsWaits() const { return false; }
    // Of a clock that keeps waits: `timer` comes `ms` from now (again, if it was kept), or not.
    virtual void keep(ClockTimer* timer, int ms);
    virtual void release(ClockTimer* timer);

    static WallClock& current();
    // `clock` (not owned) stands for the system's clock until it is taken back with nullptr.
    static void install(WallClock* clock);
};
