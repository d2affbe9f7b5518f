/*
 * Each start picks who measures the wait, the current clock or a QTimer, and a wait that comes
 * ends in timeout() either way.
 */
#include "foundation/ClockTimer.h"

#include "foundation/WallClock.h"

ClockTimer::ClockTimer(QObject* parent) : QObject(parent)
{
    connect(&m_system, &QTimer::timeout, this, [this] {
        // Stopped before the signal, so a slot may start the timer again.
        if (m_singleShot)
            m_system.stop();
        emit timeout();
    });
}

ClockTimer::~ClockTimer()
{
    stop();
}

void ClockTimer::setInterval(int ms)
{
    m_intervalMs = ms;
    if (isActive())
        start();
}

void ClockTimer::start(int ms)
{
    m_intervalMs = ms;
    start();
}

void ClockTimer::start()
{
    stop();
    WallClock& clock = WallClock::current();
    if (clock.keepsWaits()) {
        m_keeper = &clock;
        clock.keep(this, m_intervalMs);
    } else {
        m_system.start(m_intervalMs);
    }
}

void ClockTimer::stop()
{
    if (m_keeper)
        m_keeper->release(this);
    m_keeper = nullptr;
    m_system.stop();
}

bool ClockTimer::isActive() const
{
    return m_keeper || m_system.isActive();
}

void ClockTimer::come()
{
    if (!m_keeper)
        return;
    // Settled before the signal, so that a slot's own stop() or start() has the last word.
    if (m_singleShot)
        m_keeper = nullptr;
    else
        m_keeper->keep(this, m_intervalMs);
    emit timeout();
}

void ClockTimer::abandon()
{
    // Otherwise a later stop(), even the destructor's, would call release() on a clock already
    // gone.
    m_keeper = nullptr;
}
