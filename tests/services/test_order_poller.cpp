/*
 * Drives an OrderPoller and counts its pollDue signals to pin down when a poll comes due. A poll
 * stays pending from schedule() until it comes due or is stopped. The wall clock checks read a
 * FixedClock that moves only when a test sets it. The 30 s interval keeps the real timer out of
 * the tests that call runPendingPollNow or checkWallClock themselves.
 */
#include "services/order_poller.h"
#include "support/fixed_clock.h"

#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
const QDateTime start(QDate(2024, 12, 14), QTime(18, 0));
constexpr auto interval = 30s;
} // namespace

class TestOrderPoller : public QObject {
    Q_OBJECT

private slots:
    void oneTimerAtATime() {
        auto clock = std::make_shared<FixedClock>(start);
        OrderPoller poller(interval, clock);
        QSignalSpy due(&poller, &OrderPoller::pollDue);
        QVERIFY(!poller.hasPendingPoll());
        poller.schedule();
        poller.schedule();
        QVERIFY(poller.hasPendingPoll());
        poller.runPendingPollNow();
        QCOMPARE(due.size(), 1);
        QVERIFY(!poller.hasPendingPoll());
        // Nothing pending: nothing is due.
        poller.runPendingPollNow();
        QCOMPARE(due.size(), 1);

        poller.schedule();
        poller.stop();
        QVERIFY(!poller.hasPendingPoll());
        // A shorter delay replaces the pending poll.
        poller.schedule();
        // The replaced poll was 30 s away, longer than the spy's default wait of 5 s, so the
        // signal can only come from the 1 ms delay.
        poller.scheduleIn(std::chrono::milliseconds(1));
        QVERIFY(due.wait());
        QCOMPARE(due.size(), 2);
    }

    // The real timer runs out once per schedule.
    void theTimerRunsOut() {
        OrderPoller poller(1ms, std::make_shared<FixedClock>(start));
        QSignalSpy due(&poller, &OrderPoller::pollDue);
        poller.schedule();
        QVERIFY(due.wait());
        QVERIFY(!poller.hasPendingPoll());
        QCOMPARE(due.size(), 1);
    }

    // With a 30 s interval a jump of 60 s still leaves the poll pending; 3600 s makes it due, but
    // only if one was pending.
    void wakeUpMakesThePendingPollDue_data() {
        QTest::addColumn<qint64>("jumpSeconds");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("due");
        QTest::newRow("one interval") << qint64(30) << true << false;
        QTest::newRow("exactly two intervals") << qint64(60) << true << false;
        QTest::newRow("slept an hour") << qint64(3600) << true << true;
        QTest::newRow("slept, stand-by without a poll") << qint64(3600) << false << false;
        QTest::newRow("clock set back") << qint64(-3600) << true << false;
    }
    void wakeUpMakesThePendingPollDue() {
        QFETCH(qint64, jumpSeconds);
        QFETCH(bool, pending);
        QFETCH(bool, due);
        auto clock = std::make_shared<FixedClock>(start);
        OrderPoller poller(interval, clock);
        QSignalSpy polls(&poller, &OrderPoller::pollDue);
        if (pending)
            poller.schedule();
        clock->set(start.addSecs(jumpSeconds));
        poller.checkWallClock();
        QCOMPARE(polls.size(), due ? 1 : 0);
        QCOMPARE(poller.hasPendingPoll(), pending && !due);
        // The next tick measures from this one.
        poller.schedule();
        // In the slept row the clock is now 3630 s past the start but only 30 s past the last
        // check, so no second signal may come.
        clock->set(clock->now().addSecs(30));
        poller.checkWallClock();
        QCOMPARE(polls.size(), due ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestOrderPoller)
#include "test_order_poller.moc"
