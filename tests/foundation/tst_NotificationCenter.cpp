/*
 * Checks the contract of the shared notification center: who is called, in which order, and on
 * which thread. Each test registers lambdas under an observer object and a notification name,
 * posts, and compares what the lambdas recorded in local variables. The center is one instance for
 * the whole program, so registrations would carry over from test to test; they end when the
 * observer is removed or destroyed. On the main thread a post delivers before it returns, while
 * posts from another thread wait for the main event loop.
 */
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <memory>

class TestNotificationCenter : public QObject
{
    Q_OBJECT

private:
    NotificationCenter& center() { return NotificationCenter::instance(); }

private slots:
    // The observer called second registers first, so the expected order can only come from
    // registration, not from the names or the declaration order. The list is compared right after
    // the post, with no event loop in between, which proves the synchronous delivery. The third
    // observer listens to another name and must stay silent.
    void deliversSynchronouslyInRegistrationOrder()
    {
        QObject first, second, third;
        QStringList calls;
        center().observe(&second, NotificationNames::ordreToStart, [&](const Notification& n) {
            calls << "second:" + n.payload.value("uid").toString();
        });
        center().observe(&first, NotificationNames::ordreToStart, [&](const Notification& n) {
            calls << "first:" + n.payload.value("uid").toString();
        });
        center().observe(&third, NotificationNames::lastTaskEnding,
                         [&](const Notification&) { calls << "third"; });

        center().post(NotificationNames::ordreToStart,
                      {{QStringLiteral("uid"), QStringLiteral("20071224183005")}});
        QCOMPARE(calls, (QStringList{"second:20071224183005", "first:20071224183005"}));
    }

    void removedObserversAreNotCalled()
    {
        int calls = 0;
        QObject observer;
        center().observe(&observer, NotificationNames::newTaskSend,
                         [&](const Notification&) { ++calls; });
        center().observe(&observer, NotificationNames::mustUpdateTaskList,
                         [&](const Notification&) { ++calls; });
        // Removal with a name drops that registration only: of the next two posts just
        // mustUpdateTaskList gets through, so calls is 1. Removal without a name, further down,
        // drops whatever the observer has left, and calls stays at 1.
        center().remove(&observer, NotificationNames::newTaskSend);
        center().post(NotificationNames::newTaskSend);
        center().post(NotificationNames::mustUpdateTaskList);
        QCOMPARE(calls, 1);
        center().remove(&observer);
        center().post(NotificationNames::mustUpdateTaskList);
        QCOMPARE(calls, 1);
        {
            // Destroying an observer must end its registration without a call to remove. The count
            // of 0 at the end shows that the entry itself is gone, not merely skipped.
            QObject shortLived;
            center().observe(&shortLived, NotificationNames::mustUpdateTaskList,
                             [&](const Notification&) { ++calls; });
        }
        center().post(NotificationNames::mustUpdateTaskList);
        QCOMPARE(calls, 1);
        QCOMPARE(center().observerCount(NotificationNames::mustUpdateTaskList), 0);
    }

    // A task item that deletes itself (and another) while handling a broadcast.
    void observersMayChangeRegistrationsDuringDelivery()
    {
        // Held by pointers so that they can be destroyed at a chosen moment, b even in the middle
        // of a delivery.
        auto a = std::make_unique<QObject>();
        auto b = std::make_unique<QObject>();
        QObject late;
        QStringList calls;
        center().observe(a.get(), NotificationNames::ordreToDelete, [&](const Notification&) {
            calls << "a";
            // a registered before b, so b dies while its own call is still pending in this round
            // and must be skipped. late joins in the same round and must wait for the next post.
            // The first round therefore records only "a".
            b.reset();
            center().observe(&late, NotificationNames::ordreToDelete,
                             [&](const Notification&) { calls << "late"; });
        });
        center().observe(b.get(), NotificationNames::ordreToDelete,
                         [&](const Notification&) { calls << "b"; });
        center().post(NotificationNames::ordreToDelete);
        QCOMPARE(calls, QStringList{"a"});
        // a has to go before the second post, otherwise its lambda would run again, add another
        // "a" and register late a second time.
        a.reset();
        center().post(NotificationNames::ordreToDelete);
        QCOMPARE(calls, (QStringList{"a", "late"}));
        center().remove(&late);
    }

    void senderFilterSelectsThePoster()
    {
        QObject observer, changer, other;
        int calls = 0;
        center().observe(
            &observer, NotificationNames::sysctlAuthenticated,
            [&](const Notification& n) {
                // On a failure QCOMPARE leaves only this lambda, before the count goes up, so a
                // call with the wrong sender is reported here and is not counted.
                QCOMPARE(n.sender, &changer);
                ++calls;
            },
            &changer);
        // The same name is posted by two senders. Only the second matches the filter given as the
        // last argument of observe, so calls ends at 1.
        center().post(NotificationNames::sysctlAuthenticated, {}, &other);
        center().post(NotificationNames::sysctlAuthenticated, {}, &changer);
        QCOMPARE(calls, 1);
    }

    void payloadCarriesListsOfUids()
    {
        QObject observer;
        QStringList received;
        center().observe(&observer, NotificationNames::ordreToChange, [&](const Notification& n) {
            // The list of uids must come out of the payload as a list, not as joined text. Two
            // uids plus the appended state make the three expected entries.
            received = n.payload.value(QStringLiteral("uidToChange")).toStringList();
            received << n.payload.value(QStringLiteral("newState")).toString();
        });
        center().post(
            NotificationNames::ordreToChange,
            {{QStringLiteral("uidToChange"), QStringList{"200712241830052", "200712241830057"}},
             {QStringLiteral("newState"), QStringLiteral("blue")}});
        QCOMPARE(received, (QStringList{"200712241830052", "200712241830057", "blue"}));
    }

    void postsFromAnotherThreadArriveOnTheMainThreadInOrder()
    {
        QObject observer;
        QStringList order;
        QList<QThread*> threads;
        center().observe(&observer, NotificationNames::aTaskHasTermined,
                         [&](const Notification& n) {
                             order << n.payload.value(QStringLiteral("needed")).toString();
                             threads << QThread::currentThread();
                         });
        std::unique_ptr<QThread> worker(QThread::create([this] {
            for (int i = 0; i < 50; ++i)
                center().post(NotificationNames::aTaskHasTermined,
                              {{QStringLiteral("needed"), QString::number(i)}});
        }));
        worker->start();
        // Waiting blocks the main thread without running its event loop, so all 50 posts are made
        // before the first can be delivered.
        QVERIFY(worker->wait(5000));
        QVERIFY(order.isEmpty()); // nothing is delivered on the worker's thread
        // Runs the event loop until the queued notifications have arrived or the time limit
        // passes. The loop below then expects "0" to "49" in posting order, each recorded on the
        // main thread.
        QTRY_COMPARE(order.size(), 50);
        for (int i = 0; i < 50; ++i) {
            QCOMPARE(order[i], QString::number(i));
            QCOMPARE(threads[i], QThread::currentThread());
        }
    }
};

// This main creates a QCoreApplication without a GUI, which provides the event loop that the
// cross-thread test depends on.
QTEST_GUILESS_MAIN(TestNotificationCenter)
#include "tst_NotificationCenter.moc"
