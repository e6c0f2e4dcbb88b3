/*
 * Tests the waiting notice in two parts: its texts, fonts and layout, and the animation of its
 * ring. The layout checks treat x = 510 as the border between the text and the ring. The animation
 * checks count paint events with an event filter and compare grabbed images taken at different
 * times.
 */
#include "pages/orders/components/pulsing_ring.h"
#include "pages/orders/components/waiting_for_order.h"

#include <QLabel>
#include <QTest>

namespace {
// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        // Returning false passes the event on to the widget; true would swallow it and the widget
        // would no longer paint.
        return false;
    }
};
} // namespace

class TestWaitingForOrder : public QObject {
    Q_OBJECT

private slots:
    void showsTheNoticeAndTheRing() {
        WaitingForOrder view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.size(), QSize(600, 100));
        auto* title = view.findChild<QLabel*>("title");
        auto* message = view.findChild<QLabel*>("message");
        QCOMPARE(title->text(), QStringLiteral("Waiting for Orders"));
        QCOMPARE(title->font().pixelSize(), 22);
        QCOMPARE(title->font().weight(), QFont::Bold);
        QCOMPARE(message->text(),
                 QStringLiteral("Screen will update automatically when a new orders arrives"));
        // The size is a range because the width of the text depends on the font the platform
        // supplies.
        QVERIFY(message->font().pixelSize() <= 18 && message->font().pixelSize() >= 14);
        QVERIFY(message->fontMetrics().horizontalAdvance(message->text()) <= 510);
        QCOMPARE(view.ring()->size(), QSize(35, 35));
        QVERIFY(view.ring()->geometry().left() >= 510);
        QVERIFY(title->mapTo(&view, QPoint(0, 0)).x() < 510);
    }

    void ringPulsesOnlyWhileShownAndRepaintsOnlyItself() {
        WaitingForOrder view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.ring()->isAnimating());
        PaintCounter ringPaints;
        PaintCounter titlePaints;
        view.ring()->installEventFilter(&ringPaints);
        view.findChild<QLabel*>("title")->installEventFilter(&titlePaints);

        // Grabbing renders the ring, so it adds a paint of its own to the count; the upper limit
        // below leaves room for a few extra.
        const QImage first = view.ring()->grab().toImage();
        QTest::qWait(1000);
        // It beats (several frames a second) without repainting the rest of the view.
        QVERIFY2(ringPaints.count >= 5, qPrintable(QString::number(ringPaints.count)));
        QVERIFY2(ringPaints.count <= PulsingRing::framesPerSecond + 5,
                 qPrintable(QString::number(ringPaints.count)));
        QCOMPARE(titlePaints.count, 0);
        // If the period divides 1000 ms evenly, the first wait ends in the same phase as the first
        // image. A further quarter of a period moves the ring off that phase.
        QTest::qWait(PulsingRing::periodMs / 4);
        QVERIFY(view.ring()->grab().toImage() != first);

        view.hide();
        // Hiding and showing deliver their events directly, so the state can be checked without
        // waiting.
        QVERIFY(!view.ring()->isAnimating());
        view.show();
        QVERIFY(view.ring()->isAnimating());
    }
};

QTEST_MAIN(TestWaitingForOrder)
#include "test_waiting_for_order.moc"
