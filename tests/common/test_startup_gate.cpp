#include "common/async.h"
#include "common/startup_gate.h"

#include <QObject>
#include <QTest>
#include <memory>

class TestStartupGate : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { StartupGate::open(); }

    // Open unless held: work runs at once, on the caller's stack.
    void openGateRunsWorkAtOnce() {
        QVERIFY(StartupGate::isOpen());
        int runs = 0;
        StartupGate::whenOpen(nullptr, [&] { ++runs; });
        QCOMPARE(runs, 1);
    }

    // Held work waits, runs in the order it came when the gate opens, and is dropped with its
    // context.
    void heldWorkRunsInOrderWhenOpened() {
        StartupGate::hold();
        QVERIFY(!StartupGate::isOpen());
        QStringList ran;
        auto gone = std::make_unique<QObject>();
        QObject kept;
        StartupGate::whenOpen(&kept, [&] { ran << QStringLiteral("first"); });
        StartupGate::whenOpen(gone.get(), [&] { ran << QStringLiteral("gone"); });
        StartupGate::whenOpen(nullptr, [&] { ran << QStringLiteral("second"); });
        gone.reset();
        QCoreApplication::processEvents();
        QVERIFY(ran.isEmpty());

        StartupGate::open();
        QCOMPARE(ran, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
        StartupGate::open();
        QCOMPARE(ran.size(), 2);
    }

    void awaitingTheGate() {
        StartupGate::hold();
        bool through = false;
        startDetached(
            [](bool* done) -> QCoro::Task<void> {
                co_await StartupGate::opened();
                *done = true;
            }(&through),
            QStringLiteral("Waiting"));
        QCoreApplication::processEvents();
        QVERIFY(!through);
        StartupGate::open();
        QTRY_VERIFY(through);
    }

    // A held gate that nobody opens opens by itself, so nothing waits for ever.
    void heldGateOpensByItself() {
        StartupGate::hold();
        bool ran = false;
        StartupGate::whenOpen(nullptr, [&] { ran = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ran, int(StartupGate::fallback.count()) + 5000);
        QVERIFY(StartupGate::isOpen());
    }
};

QTEST_GUILESS_MAIN(TestStartupGate)
#include "test_startup_gate.moc"
