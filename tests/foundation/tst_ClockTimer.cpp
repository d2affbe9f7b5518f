#include "ManualClock.h"
#include "WaitUntil.h"
#include "foundation/ClockTimer.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

// The waits of the queue: QTimers under the system's clock, and, under a test's clock that
// keeps them, waits that come in the order of their times as that clock moves.
class TestClockTimer : public QObject
{
    Q_OBJECT

private slots:
    void underTheSystemClock()
    {
        ClockTimer once;
        once.setSingleShot(true);
        QSignalSpy came(&once, &ClockTimer::timeout);
        once.start(10);
        QVERIFY(once.isActive());
        QVERIFY(waitUntil([&] { return came.size() == 1; }, 2000));
        QVERIFY(!once.isActive());
        QTest::qWait(30);
        QCOMPARE(came.size(), 1);

        ClockTimer repeat;
        QSignalSpy ticks(&repeat, &ClockTimer::timeout);
        repeat.start(5);
        QVERIFY(waitUntil([&] { return ticks.size() >= 3; }, 2000));
        repeat.stop();
        QVERIFY(!repeat.isActive());
        const qsizetype stoppedAt = ticks.size();
        QTest::qWait(20);
        QCOMPARE(ticks.size(), stoppedAt);
    }

    void keptByATestClock()
    {
        auto clock = std::make_unique<ManualClock>();
        clock->keepWaits();
        QStringList came;
        ClockTimer guard, retry, countdown;
        guard.setSingleShot(true);
        retry.setSingleShot(true);
        connect(&guard, &ClockTimer::timeout, this, [&] { came << "guard"; });
        connect(&retry, &ClockTimer::timeout, this, [&] { came << "retry"; });
        connect(&countdown, &ClockTimer::timeout, this, [&] { came << "step"; });
        retry.start(300);
        guard.start(100);
        countdown.start(120);
        clock->advance(99);
        QVERIFY(came.isEmpty()); // no real time passes for them
        clock->advance(160);
        QCOMPARE(came, (QStringList{"guard", "step", "step"}));
        QVERIFY(!guard.isActive());
        QVERIFY(retry.isActive());
        retry.start(100); // started again: its first wait is gone
        countdown.stop();
        clock->advance(99);
        QCOMPARE(came.size(), 3);
        clock->advance(1);
        QCOMPARE(came.last(), QStringLiteral("retry"));
        clock->advance(1000);
        QCOMPARE(came.size(), 4);

        // Waited for, the clock moves on by itself; gone, it leaves no wait behind.
        guard.start(5000);
        QVERIFY(clock->runUntil([&] { return came.size() == 5; }, 6000));
        countdown.start(50);
        clock.reset();
        QVERIFY(!countdown.isActive());
    }
};

QTEST_GUILESS_MAIN(TestClockTimer)
#include "tst_ClockTimer.moc"
