#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

// Runs the event loop until `done` holds, false once `timeoutMs` have passed without it. It
// looks after each round of events and at least every two milliseconds: QTRY_ looks every
// 50 ms and QTest::qWaitFor sleeps 10 ms between two looks, which adds up over a test's many
// programs that end within a few milliseconds.
template <typename Predicate> bool waitUntil(Predicate done, int timeoutMs = 5000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}
