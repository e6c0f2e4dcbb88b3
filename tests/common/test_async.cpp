#include "common/async.h"
#include "common/errors.h"
#include "support/stdout_capture.h"

#include <QCoroTimer>
#include <QTimer>
#include <QtTest>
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
};

QTEST_GUILESS_MAIN(TestAsync)
#include "test_async.moc"
