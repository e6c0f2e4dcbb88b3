/*
 * Checks that SerialQueue lets one coroutine at a time hold a turn and passes turns on in the
 * order they were asked for. Each work() coroutine notes its start and end in a shared Log, and
 * the tests compare those notes once they have awaited the tasks.
 */
#include "common/serial_queue.h"
#include "support/await.h"

#include <QCoroTimer>
#include <QtTest>
#include <chrono>
#include <stdexcept>

namespace {

struct Log {
    QStringList events;
    int inside = 0;
    int mostInside = 0;
};

// Takes a turn, holds it for `ms` on the event loop, then fails when asked to.
QCoro::Task<void> work(SerialQueue* queue, Log* log, QString name, int ms, bool fail) {
    const SerialQueue::Turn turn = co_await queue->next();
    log->events.append(name + QStringLiteral(" start"));
    log->mostInside = std::max(log->mostInside, ++log->inside);
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
    --log->inside;
    log->events.append(name + QStringLiteral(" end"));
    if (fail)
        throw std::runtime_error("failed on purpose");
}

} // namespace

class TestSerialQueue : public QObject {
    Q_OBJECT

private slots:
    void turnsRunOneAtATimeInOrder() {
        SerialQueue queue;
        Log log;
        // b holds its turn for 1 ms and a for 30, so without the queue "b end" would be logged
        // before "a end".
        QCoro::Task<void> a = work(&queue, &log, QStringLiteral("a"), 30, false);
        QCoro::Task<void> b = work(&queue, &log, QStringLiteral("b"), 1, true);
        QCoro::Task<void> c = work(&queue, &log, QStringLiteral("c"), 10, false);
        await(std::move(a));
        // A turn that ends with an exception still lets the next one run.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(std::move(b)));
        await(std::move(c));
        QCOMPARE(log.events,
                 (QStringList{"a start", "a end", "b start", "b end", "c start", "c end"}));
        QCOMPARE(log.mostInside, 1);
    }

    void freeQueueGivesATurnAtOnce() {
        SerialQueue queue;
        Log log;
        // The dropped task runs on by itself. Awaiting b afterwards also outlasts a, because b
        // gets its turn after a gives its up, so queue and log stay alive long enough.
        work(&queue, &log, QStringLiteral("a"), 0, false);
        QCOMPARE(log.events, QStringList{"a start"}); // before any event loop turn
        await(work(&queue, &log, QStringLiteral("b"), 0, false));
        QCOMPARE(log.events.last(), QStringLiteral("b end"));
    }
};

QTEST_MAIN(TestSerialQueue)
#include "test_serial_queue.moc"
