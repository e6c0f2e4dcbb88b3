/*
 * Drives the TimeSpans picker through its callback and its rows. The callback is called once
 * during construction with the first span, and again for a tapped row. The tests read the
 * selection back from the picker and its rows, and judge the row drawing by looking for exact
 * colours in grabbed images.
 */
#include "pages/orders/components/orders_style.h"
#include "pages/orders/components/time_span_row.h"
#include "pages/orders/components/time_spans.h"

#include <QTest>

using namespace std::chrono_literals;

class TestTimeSpans : public QObject {
    Q_OBJECT

private slots:
    void reportsTheFirstSpanAtOnce() {
        QList<std::chrono::seconds> reported;
        TimeSpans picker([&](std::chrono::seconds d) { reported.append(d); });
        // Nothing is shown or clicked before this check, so the report must come from the
        // constructor itself: 15 minutes is 900 seconds.
        QCOMPARE(reported, QList<std::chrono::seconds>{900s});
        QCOMPARE(picker.selectedSpan().label, QStringLiteral("15 minutes"));
        QCOMPARE(picker.size(), QSize(300, 200));
        QCOMPARE(picker.rows().size(), 7);
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(picker.rows().at(i)->span(), spans().at(i));
            QCOMPARE(picker.rows().at(i)->isSelected(), i == 0);
        }
    }

    void tapReportsThenSelects_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("30 minutes") << 1 << qint64(1800);
        // The expected seconds follow from the label: 75 minutes times 60 is 4500.
        QTest::newRow("1 hour 15 minutes") << 3 << qint64(4500);
        QTest::newRow("2 hour (scrolled to)") << 6 << qint64(7200);
    }
    void tapReportsThenSelects() {
        QFETCH(int, row);
        QFETCH(qint64, seconds);
        // Stays null while the widget is being constructed, because the callback already runs then
        // and must not ask a half-built widget for its selection. That first report is therefore
        // stored with an empty label.
        TimeSpans* picker = nullptr;
        QList<std::pair<qint64, QString>> reported; // duration, selected label at that moment
        TimeSpans widget([&](std::chrono::seconds d) {
            reported.append({d.count(), picker ? picker->selectedSpan().label : QString()});
        });
        picker = &widget;
        widget.show();
        TimeSpanRow* target = widget.rows().at(row);
        // The point is in the row's own coordinates, so the same click works for row 6 further
        // down the list.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(20, 20));
        // One report from construction and one from the click; a second report for the same tap
        // would make it three.
        QCOMPARE(reported.size(), 2);
        QCOMPARE(reported.last().first, seconds);
        QCOMPARE(reported.last().second, QStringLiteral("15 minutes")); // reported before selecting
        QCOMPARE(widget.selectedSpan(), spans().at(row));
        for (TimeSpanRow* r : widget.rows())
            QCOMPARE(r->isSelected(), r == target);
    }

    void selectedRowIsGreenWithACheckMark() {
        TimeSpans picker([](std::chrono::seconds) {});
        picker.show();
        TimeSpanRow* selected = picker.rows().at(0);
        TimeSpanRow* other = picker.rows().at(1);
        // One pixel of exactly this colour is enough, so blended edge pixels do not matter.
        // QRect's right() and bottom() are inclusive (47 for a width of 48 starting at 0), hence
        // the <= in both loops.
        const auto hasColour = [](const QImage& image, const QRect& area, const QColor& colour) {
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (image.pixelColor(x, y) == colour)
                        return true;
            return false;
        };
        const QImage selectedImage = selected->grab().toImage();
        const QImage otherImage = other->grab().toImage();
        const QRect iconArea(0, 0, 48, selected->height());
        const QRect checkArea(selected->width() - 48, 0, 48, selected->height());
        QVERIFY(hasColour(selectedImage, iconArea, OrdersStyle::green));
        QVERIFY(hasColour(selectedImage, checkArea, OrdersStyle::green));
        QVERIFY(hasColour(otherImage, iconArea, OrdersStyle::grey));
        QVERIFY(!hasColour(otherImage, checkArea, OrdersStyle::green));
        // Neither colour may appear, so an unselected row has no check mark at all rather than a
        // grey one.
        QVERIFY(!hasColour(otherImage, checkArea, OrdersStyle::grey));
    }

    void hoveredRowIsLightGreen() {
        TimeSpans picker([](std::chrono::seconds) {});
        picker.show();
        TimeSpanRow* row = picker.rows().at(2);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        // sendEvent delivers the event before it returns, so the hover state can be checked at
        // once without moving the real pointer.
        QCoreApplication::sendEvent(row, &enter);
        QVERIFY(row->isHovered());
        // The sample is taken halfway across and near the top edge, away from the icon and check
        // mark at the two ends, so it reads the background.
        QCOMPARE(row->grab().toImage().pixelColor(row->width() / 2, 2), OrdersStyle::lightGreen);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(row, &leave);
        QCOMPARE(row->grab().toImage().pixelColor(row->width() / 2, 2), QColor(Qt::white));
        QCOMPARE(row->cursor().shape(), Qt::PointingHandCursor);
    }
};

QTEST_MAIN(TestTimeSpans)
#include "test_time_spans.moc"
