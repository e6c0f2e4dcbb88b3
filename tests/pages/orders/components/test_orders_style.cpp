/*
 * Checks the font fitting of OrdersStyle against a plain search that lowers the size one pixel at
 * a time. Each data row gives a text, a base size, a weight and a width in pixels, and both ways
 * must arrive at the same pixel size.
 */
#include "pages/orders/components/orders_style.h"

#include <QtTest>

class TestOrdersStyle : public QObject {
    Q_OBJECT

private slots:
    // The fitted size is the largest one from the base size down to 8 at which the text fits
    // (8 when none does), the same as trying every size in turn.
    void fittedFontIsTheLargestSizeThatFits_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("baseSize");
        QTest::addColumn<int>("weight");
        QTest::addColumn<int>("width");
        QTest::newRow("fits at once") << "New order" << 34 << 800 << 2000;
        QTest::newRow("a little too wide") << "3 new orders waiting" << 34 << 800 << 380;
        QTest::newRow("much too wide") << "3 new orders waiting for you" << 34 << 800 << 150;
        QTest::newRow("nothing fits") << "A long line that never fits" << 22 << 700 << 10;
        QTest::newRow("medium weight") << "Ready at 12:45 PM, Tue 15th Dec" << 16 << 500 << 120;
        QTest::newRow("at the smallest size") << "Order" << 8 << 400 << 1;
    }
    void fittedFontIsTheLargestSizeThatFits() {
        QFETCH(QString, text);
        QFETCH(int, baseSize);
        QFETCH(int, weight);
        QFETCH(int, width);
        QFont expected = OrdersStyle::font(baseSize, weight);
        // The size is tested before the width, so the search ends at 8 even if the text is still
        // too wide: the row with base size 8 and width 1 never enters the loop.
        while (expected.pixelSize() > 8 && QFontMetrics(expected).horizontalAdvance(text) > width)
            expected.setPixelSize(expected.pixelSize() - 1);

        const QFont fitted =
            OrdersStyle::fittedFont(OrdersStyle::font(baseSize, weight), text, width);
        QCOMPARE(fitted.pixelSize(), expected.pixelSize());
        // Fitting may change only the size; the weight asked for must survive it.
        QCOMPARE(fitted.weight(), QFont::Weight(weight));
    }
};

QTEST_MAIN(TestOrdersStyle)
#include "test_orders_style.moc"
