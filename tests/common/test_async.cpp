#include "common/async.h"
#include "common/errors.h"
#include "support/stdout_capture.h"

#include <QCoroTimer>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>

namespace {
// Fails (or succeeds) only after a wait, as real file and network tasks do.
QCoro::Task<int> laterTask(bool fail, int* finished) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(10));
    co_await timer;
    ++*finished;
    if (fail)
        throw FormatError(QStringLiteral("the reply is not a list"));
    co_return 1;
}

QCoro::Task<void> failingAtOnce() {
    throw std::runtime_error("plain failure");
    co_return;
}

// Emits its signal when told to.
class Sender : public QObject {
    Q_OBJECT
signals:
    void fired(int value);
};

QCoro::Task<void> countEnds(Sender* sender, int* ends) {
    co_await firstEmission(sender, &Sender::fired);
    ++*ends;
}
} // namespace

class TestAsync : public QObject {
    Q_OBJECT

private slots:
    void detachedTasksRunToTheirEndAndPrintTheirFailure() {
        int finished = 0;
        QByteArray printed;
        {
            StdoutCapture capture;
            startDetached(laterTask(true, &finished), QStringLiteral("Fetching orders"));
            startDetached(laterTask(false, &finished), QStringLiteral("Quiet task"));
            startDetached(failingAtOnce(), QStringLiteral("Saving"));
            QTRY_COMPARE_WITH_TIMEOUT(finished, 2, 5000);
            printed = capture.bytes();
        }
        QCOMPARE(finished, 2);
        QCOMPARE(printed, QByteArray("Saving failed: plain failure\n"
                                     "Fetching orders failed: the reply is not a list\n"));
    }

    // Two emissions before the awaiting coroutine resumes end the wait once (a sanitized build
    // catches a second resumption on a freed awaiter); a destroyed sender ends it too.
    void firstEmissionEndsOnceAndWithTheSender() {
        auto sender = std::make_unique<Sender>();
        int ends = 0;
        startDetached(countEnds(sender.get(), &ends), QStringLiteral("Waiting"));
        emit sender->fired(1);
        emit sender->fired(2);
        QTRY_COMPARE(ends, 1);
        QCoreApplication::processEvents();
        emit sender->fired(3);
        QCoreApplication::processEvents();
        QCOMPARE(ends, 1);

        startDetached(countEnds(sender.get(), &ends), QStringLiteral("Waiting"));
        QCoreApplication::processEvents();
        QCOMPARE(ends, 1);
        sender.reset();
        QTRY_COMPARE(ends, 2);
    }

    // The work runs on the given thread and its result reaches the receiver on the receiver's
    // thread; a receiver destroyed first, or a thread that ends before the work, gets nothing.
    void workOnAnotherThreadAnswersOnTheReceiversThread() {
        QThread worker;
        worker.start();
        QObject receiver;
        QThread* ranOn = nullptr;
        QThread* answeredOn = nullptr;
        int answer = 0;
        onFinished(&receiver,
                   runOnThread(&worker,
                               [&ranOn] {
                                   ranOn = QThread::currentThread();
                                   return 42;
                               }),
                   [&](int value) {
                       answeredOn = QThread::currentThread();
                       answer = value;
                   });
        QTRY_COMPARE(answer, 42);
        QCOMPARE(ranOn, &worker);
        QCOMPARE(answeredOn, QThread::currentThread());

        bool voidAnswered = false;
        onFinished(&receiver, runOnThread(&worker, [] {}), [&] { voidAnswered = true; });
        QTRY_VERIFY(voidAnswered);

        int late = 0;
        std::atomic<bool> lateWorkRan = false;
        {
            QObject shortLived;
            onFinished(&shortLived,
                       runOnThread(&worker,
                                   [&lateWorkRan] {
                                       lateWorkRan = true;
                                       return 1;
                                   }),
                       [&](int) { ++late; });
        }
        QTRY_VERIFY(lateWorkRan.load());
        QCoreApplication::processEvents();
        worker.quit();
        worker.wait();

        // The thread has ended: the work is dropped and the future ends cancelled.
        bool ran = false;
        QFuture<int> never = runOnThread(&worker, [&ran] {
            ran = true;
            return 2;
        });
        onFinished(&receiver, never, [&](int) { ++late; });
        QVERIFY(never.isCanceled());
        QCoreApplication::processEvents();
        QVERIFY(!ran);
        QCOMPARE(late, 0);
    }
};

QTEST_GUILESS_MAIN(TestAsync)
#include "test_async.moc"
