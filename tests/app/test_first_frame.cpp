#include "app/first_frame.h"
#include "common/startup_gate.h"

#include <QEvent>
#include <QTest>
#include <QWidget>

namespace {
// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

class TestFirstFrame : public QObject {
    Q_OBJECT

private slots:
    // The gate stays shut while the window is built and opens once it has been painted, well
    // before the gate's own fallback.
    void gateOpensAfterTheFirstPaint() {
        StartupGate gate;
        gate.hold();
        QWidget window;
        window.resize(400, 300);
        PaintCounter counter;
        window.installEventFilter(&counter);
        openStartupGateAfterFirstFrame(gate, &window);
        int paintsWhenOpened = -1;
        gate.whenOpen(this, [&] { paintsWhenOpened = counter.paints; });
        QCoreApplication::processEvents();
        QVERIFY(!gate.isOpen());

        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(gate.isOpen(), int(StartupGate::fallback.count()) / 2);
        QVERIFY(paintsWhenOpened >= 1);
    }
};

QTEST_MAIN(TestFirstFrame)
#include "test_first_frame.moc"
