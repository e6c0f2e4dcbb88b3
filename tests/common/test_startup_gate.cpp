#include "common/async.h"
#include "common/startup_gate.h"

#include <QObject>
#include <QTest>
#include <memory>

class TestStartupGate : public QObject {
    Q_OBJECT

private slots:
    // Open unless held: work runs at once, on the caller's stack; without a gate as well.
    void openGateRunsWorkAtOnce() {
        StartupGate gate;
        QVERIFY(gate.isOpen());
        int runs = 0;
        gate.whenOpen(nullptr, [&] { ++runs; });
        QCOMPARE(runs, 1);
        whenOpen(nullptr, nullptr, [&] { ++runs; });
        QCOMPARE(runs, 2);
    }

    // Held work waits, runs in the order it came when the gate opens, and is dropped with its
    // context.
    void heldWorkRunsInOrderWhenOpened() {
        StartupGate gate;
        gate.hold();
        QVERIFY(!gate.isOpen());
        QStringList ran;
        auto gone = std::make_unique<QObject>();
        QObject kept;
        gate.whenOpen(&kept, [&] { ran << QStringLiteral("first"); });
        gate.whenOpen(gone.get(), [&] { ran << QStringLiteral("gone"); });
        whenOpen(&gate, nullptr, [&] { ran << QStringLiteral("second"); });
        gone.reset();
        QCoreApplication::processEvents();
        QVERIFY(ran.isEmpty());

        gate.open();
        QCOMPARE(ran, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
        gate.open();
        QCOMPARE(ran.size(), 2);
    }

    void awaitingTheGate() {
        StartupGate gate;
        gate.hold();
        bool through = false;
        startDetached(
            [](StartupGate* held, bool* done) -> QCoro::Task<void> {
                co_await held->opened();
                *done = true;
            }(&gate, &through),
            QStringLiteral("Waiting"));
        QCoreApplication::processEvents();
        QVERIFY(!through);
        gate.open();
        QTRY_VERIFY(through);
    }

    // A held gate that nobody opens opens by itself, so nothing waits for ever.
    void heldGateOpensByItself() {
        StartupGate gate;
        gate.hold();
        bool ran = false;
        gate.whenOpen(nullptr, [&] { ran = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ran, int(StartupGate::fallback.count()) + 5000);
        QVERIFY(gate.isOpen());
    }
};

QTEST_GUILESS_MAIN(TestStartupGate)
#include "test_startup_gate.moc"
