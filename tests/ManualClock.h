#pragma once

#include "foundation/ClockTimer.h"
#include "foundation/WallClock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QHash>
#include <QTimer>
#include <limits>

// A clock that stands still until the test moves it, in the place of the system's clock while
// it lives. A wait asked of it comes at once, its time moved on by the wait: the next task is
// named by the next second without a second of real time.
//
// Told to keep waits (`keepWaits`), it also keeps the queue's timers (ClockTimer: the guard, the
// repeat, the countdown, a test task's length): they come in the order of their times as the
// test moves the clock (`advance`), or as `runUntil` moves it from one wait to the next until
// what the test waits for has happened.
class ManualClock : public WallClock
{
public:
    explicit ManualClock(const QDateTime& start = QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26)))
        : m_now(start)
    {
        WallClock::install(this);
    }
    ~ManualClock() override
    {
        for (auto it = m_waits.cbegin(); it != m_waits.cend(); ++it)
            it.key()->abandon();
        WallClock::install(nullptr);
    }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    QDateTime now() override { return m_now; }
    void callAfter(int ms, QObject* context, std::function<void()> action) override
    {
        // Only the time moves: the waits it keeps come when the test moves the clock, not in the
        // middle of the caller's work.
        QTimer::singleShot(0, context, [this, ms, action = std::move(action)] {
            m_now = m_now.addMSecs(ms);
            action();
        });
    }

    // `realMsPerStep`: the real time each step of `runUntil` also gives, for a test whose events
    // come from another program too (a bus); otherwise only while the clock keeps no wait.
    void keepWaits(int realMsPerStep = 0)
    {
        m_keepsWaits = true;
        m_realMsPerStep = realMsPerStep;
    }
    bool keepsWaits() const override { return m_keepsWaits; }
    qint64 steadyMs() override { return m_now.toMSecsSinceEpoch(); }
    void keep(ClockTimer* timer, int ms) override
    {
        m_waits.insert(timer, {steadyMs() + std::max(ms, 0), m_order++});
    }
    void release(ClockTimer* timer) override { m_waits.remove(timer); }

    // Moves the clock on by `ms`: each wait that falls within comes in its turn, at its time,
    // and the events it causes are handled before the next.
    void advance(int ms)
    {
        const qint64 end = steadyMs() + ms;
        while (ClockTimer* next = nextWaitBy(end))
            comeTo(next);
        if (end > steadyMs())
            m_now = m_now.addMSecs(end - steadyMs());
        settle();
    }

    // Handles the test's events and moves the clock on in small steps (each wait within a step
    // coming in its turn), until `done` holds: as a test that polls would see it, without the
    // real time. False once the clock has moved `limitMs` without it. While the clock keeps no
    // wait, what it does not keep (a program's end) is given real time as well.
    template <typename Predicate> bool runUntil(Predicate done, int limitMs)
    {
        const qint64 end = steadyMs() + limitMs;
        for (;;) {
            settle();
            if (done())
                return true;
            if (steadyMs() >= end)
                return false;
            if (m_waits.isEmpty() || m_realMsPerStep > 0) {
                QEventLoop pause;
                QTimer::singleShot(std::max(m_realMsPerStep, 1), &pause, &QEventLoop::quit);
                pause.exec();
            }
            advance(static_cast<int>(std::min<qint64>(kStepMs, end - steadyMs())));
        }
    }

private:
    static constexpr int kStepMs = 10; // of the clock, for a millisecond of real time

    struct Wait
    {
        qint64 due;
        quint64 order; // of two waits due together, the one asked first comes first
    };

    ClockTimer* nextWaitBy(qint64 end) const
    {
        ClockTimer* next = nullptr;
        Wait first{std::numeric_limits<qint64>::max(), 0};
        for (auto it = m_waits.cbegin(); it != m_waits.cend(); ++it) {
            const Wait& wait = it.value();
            if (wait.due <= end &&
                (wait.due < first.due || (wait.due == first.due && wait.order < first.order))) {
                next = it.key();
                first = wait;
            }
        }
        return next;
    }
    void comeTo(ClockTimer* timer)
    {
        const qint64 due = m_waits.take(timer).due;
        if (due > steadyMs())
            m_now = m_now.addMSecs(due - steadyMs());
        timer->come();
        settle();
    }
    static void settle()
    {
        for (int round = 0; round < 4; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    QDateTime m_now;
    bool m_keepsWaits = false;
    int m_realMsPerStep = 0;
    QHash<ClockTimer*, Wait> m_waits;
    quint64 m_order = 0;
};
