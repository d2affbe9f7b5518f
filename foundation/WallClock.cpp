/*
 * Supplies the time and single-shot waits through one replaceable clock.
 */
#include "foundation/WallClock.h"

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

WallClock& WallClock::current()
{
    static WallClock system;
    // The pointer is read on each call, so install(nullptr) brings the system clock back for the
    // next caller.
    return s_installed ? *s_installed : system;
}

void WallClock::install(WallClock* clock)
{
    s_installed = clock;
}
