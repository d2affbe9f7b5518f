/*
 * Default clock built on Qt's timers, with current() choosing between it and an installed one.
 */
#include "foundation/WallClock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

WallClock* s_installed = nullptr;

} // namespace

QDateTime WallClock::now()
{
    return QDateTime::currentDateTime();
}

void WallClock::callAfter(int ms, QObject* context, std::function<void()> action)
{
    QTimer::singleShot(ms, context, std::move(action));
}

qint64 WallClock::steadyMs()
{
    // Started by the first call, so only differences between readings mean anything.
    static QElapsedTimer sinceStart = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return sinceStart.elapsed();
}

// Empty because keepsWaits() is false here.
void WallClock::keep(ClockTimer*, int)
{}

void WallClock::release(ClockTimer*)
{}

WallClock& WallClock::current()
{
    static WallClock system;
    // Checked on each call; a reference held across install() still names the earlier clock.
    return s_installed ? *s_installed : system;
}

void WallClock::install(WallClock* clock)
{
    s_installed = clock;
}
