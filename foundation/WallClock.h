#pragma once

#include <QDateTime>
#include <functional>

class QObject;

// The time of day that names new tasks by the second, and the waits their creators make to
// reach the next second. The system's clock, unless a test puts one of its own in its place:
// its waits may then move its time on at once, so that tests need not sit out real seconds.
class WallClock
{
public:
    virtual ~WallClock() = default;
    virtual QDateTime now();
    // Runs `action` once `ms` milliseconds have passed, unless `context` has gone by then.
    virtual void callAfter(int ms, QObject* context, std::function<void()> action);

    static WallClock& current();
    // `clock` (not owned) stands for the system's clock until it is taken back with nullptr.
    static void install(WallClock* clock);
};
