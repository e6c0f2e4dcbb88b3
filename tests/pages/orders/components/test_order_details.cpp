/*
 * Builds the order details panel from sample records with JSON overrides and reads back what it
 * shows. Labels and rows are looked up by object name, so names such as "itemRow", "left" and
 * "summaryKind" are part of what the panel must keep. Tables of rows cover times, address, note,
 * items and totals, and other tests check sizes and scrolling. The last tests print through a fake
 * printer and call setOrder again, where the panel keeps its widgets as long as the shown values
 * are the same and is built anew when one differs.
 */
#include "pages/orders/components/order_details.h"
#include "pages/orders/components/orders_style.h"
#include "services/local_data_service.h"
#include "services/printer_service.h"
#include "support/fake_printing_service.h"
#include "support/sample_orders.h"
#include "support/test_data_dir.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using json = nlohmann::ordered_json;

namespace {

// The text must be a JSON object. A key set to null makes that value missing, while a key left out
// keeps the sample's value.
OrderPtr orderWith(const QString& overrides) {
    return SampleOrders::order("41", "accepted", "2024-12-14 19:05:00",
                               json::parse(overrides.toStdString()));
}

QString text(const OrderDetails& panel, const char* name) {
    auto* label = panel.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<none>");
}

// For names that several labels share, as with the address, which has one label per line.
QStringList texts(const OrderDetails& panel, const char* name) {
    QStringList result;
    for (const QLabel* label : panel.findChildren<QLabel*>(name))
        result.append(label->text());
    return result;
}

// "left|right" of each row of that name, in order.
QStringList rows(const QWidget& parent, const char* name) {
    QStringList result;
    // Each row needs both a "left" and a "right" label, since the results are used without a null
    // check. An empty side must be an empty label, as in "3 x  Sauce|".
    for (const QWidget* row : parent.findChildren<QWidget*>(name)) {
        result.append(row->findChild<QLabel*>("left")->text() + "|" +
                      row->findChild<QLabel*>("right")->text());
    }
    return result;
}

int bottomOf(const QWidget* widget, const QWidget* panel) {
    // The point at y = height is the first one below the widget, so subtracting this from the next
    // widget's top gives the gap directly.
    return widget->mapTo(panel, QPoint(0, widget->height())).y();
}

} // namespace

class TestOrderDetails : public QObject {
    Q_OBJECT

private slots:
    void timesAndCustomer_data() {
        QTest::addColumn<QString>("overrides");
        QTest::addColumn<QStringList>("times");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QStringList>("address");
        QTest::newRow("delivery") << "{}"
                                  << QStringList{"Sat 14th Dec, Delivery", "Placed: 7:05 PM",
                                                 "Due: 7:45 PM"}
                                  << "Amelia Hart - 07700 900123"
                                  << QStringList{"12 Mill Lane", "Flat 3", "Leeds LS1 4AB"};
        // The empty part between two separators is kept as a blank line, so the address has three
        // labels and not two.
        QTest::newRow("two separators in a row")
            << R"({"delAdd":"1 High St<br><br>Town"})"
            << QStringList{"Sat 14th Dec, Delivery", "Placed: 7:05 PM", "Due: 7:45 PM"}
            << "Amelia Hart - 07700 900123" << QStringList{"1 High St", "", "Town"};
        // An empty address is one blank line, whereas the missing address further down shows a
        // dash.
        QTest::newRow("collection, empty address")
            << R"({"delivery_collection":"Collection","delAdd":""})"
            << QStringList{"Sat 14th Dec, Collection", "Placed: 7:05 PM", "Due: 7:45 PM"}
            << "Amelia Hart - 07700 900123" << QStringList{""};
        // The separator at the end also opens a line, which stays blank.
        QTest::newRow("address ending in a separator")
            << R"({"delAdd":"2 Bridge Rd<br>"})"
            << QStringList{"Sat 14th Dec, Delivery", "Placed: 7:05 PM", "Due: 7:45 PM"}
            << "Amelia Hart - 07700 900123" << QStringList{"2 Bridge Rd", ""};
        // "soon" cannot be read as a time and ends up as the same dash as a null. The first line
        // gets two dashes, one for the date and one for the kind of order.
        QTest::newRow("missing values")
            << R"({"order_time":null,"order_for_time":"soon","delivery_collection":null,)"
               R"("customer_name":null,"delAdd":null})"
            << QStringList{"—, —", "Placed: —", "Due: —"} << "— - 07700 900123" << QStringList{"—"};
        // The zone mark does not shift the time: 12:00:00Z is shown as 12:00 PM. The space instead
        // of T and the milliseconds in the due time are accepted too.
        QTest::newRow("time with zone")
            << R"({"order_time":"2025-01-22T12:00:00Z","order_for_time":"2025-01-22 12:30:00.250"})"
            << QStringList{"Wed 22nd Jan, Delivery", "Placed: 12:00 PM", "Due: 12:30 PM"}
            << "Amelia Hart - 07700 900123"
            << QStringList{"12 Mill Lane", "Flat 3", "Leeds LS1 4AB"};
    }
    void timesAndCustomer() {
        QFETCH(QString, overrides);
        QFETCH(QStringList, times);
        OrderDetails panel(orderWith(overrides));
        // The extra parentheses keep the commas of the list from splitting the macro's arguments.
        QCOMPARE((QStringList{text(panel, "dateLine"), text(panel, "placedLine"),
                              text(panel, "dueLine")}),
                 times);
        QTEST(text(panel, "customerLine"), "customer");
        QTEST(texts(panel, "addressLine"), "address");
        for (const char* name : {"dateLine", "placedLine", "dueLine"}) {
            QCOMPARE(panel.findChild<QLabel*>(name)->font().pixelSize(), 18);
            QCOMPARE(panel.findChild<QLabel*>(name)->font().weight(), 600);
        }
        // The customer's line is in normal weight, in contrast to the three semi-bold lines
        // checked above.
        QCOMPARE(panel.findChild<QLabel*>("customerLine")->font().weight(), 400);
    }

    void noteOnlyWhenPresent_data() {
        QTest::addColumn<QString>("overrides");
        QTest::addColumn<QString>("note"); // "<none>": no note section
        QTest::newRow("note") << "{}"
                              << "Please ring the bell twice";
        QTest::newRow("empty") << R"({"order_note":""})"
                               << "<none>";
        QTest::newRow("absent") << R"({"order_note":null})"
                                << "<none>";
    }
    void noteOnlyWhenPresent() {
        QFETCH(QString, overrides);
        QFETCH(QString, note);
        OrderDetails panel(orderWith(overrides));
        // Positions and sizes are compared below, and the layout settles them when the panel is
        // shown at a definite size.
        panel.resize(600, 900);
        panel.show();
        QCOMPARE(text(panel, "note"), note);
        const QList<QFrame*> rules = panel.findChildren<QFrame*>("rule");
        // The number of rules does not depend on the note, so the second one can serve as the
        // fixed point for measuring.
        QCOMPARE(rules.size(), 3);
        for (const QFrame* rule : rules)
            QCOMPARE(rule->size(), QSize(500, 1));
        // Between the second rule and the items: one gap, plus the note and its gap when present.
        const int itemsTop = panel.itemsArea()->mapTo(&panel, QPoint(0, 0)).y();
        // An absent note must not leave its gap behind: the distance is 10 without a note and 10 +
        // note height + 10 with one.
        const int expected =
            bottomOf(rules.at(1), &panel) + 10 +
            (note == "<none>" ? 0 : panel.findChild<QLabel*>("note")->height() + 10);
        QCOMPARE(itemsTop, expected);
    }

    // At most two lines, the note's own line breaks included; the rest is cut, with no mark.
    void noteShowsAtMostTwoLines_data() {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("shown");
        QTest::newRow("three lines") << "First line\nSecond line\nThird line"
                                     << "First line\nSecond line";
        // The carriage returns are removed as well, so the label holds plain "\n" only.
        QTest::newRow("Windows line ends") << "First\r\nSecond\r\nThird"
                                           << "First\nSecond";
        // The blank line counts as the second of the two, so "Third" is cut and the text ends with
        // the line break.
        QTest::newRow("empty line between") << "Ring twice\n\nThird"
                                            << "Ring twice\n";
        QTest::newRow("two lines") << "No onions\nExtra napkins"
                                   << "No onions\nExtra napkins";
        // Runs of blanks must reach the label unchanged and not be folded into one.
        QTest::newRow("spaces kept") << "Gate  code   4711"
                                     << "Gate  code   4711";
    }
    void noteShowsAtMostTwoLines() {
        QFETCH(QString, note);
        QFETCH(QString, shown);
        OrderPtr order = orderWith("{}");
        // Set on the record directly, so line breaks need no escaping as they would in the JSON
        // overrides.
        order->order_note = note;
        OrderDetails panel(order);
        QCOMPARE(text(panel, "note"), shown);
        // Not even a tooltip hints at the text that was cut.
        QCOMPARE(panel.findChild<QLabel*>("note")->toolTip(), QString());
    }

    void longNoteIsCutAfterTwoLines() {
        // One long line without breaks, much wider than two columns, so both shown lines come from
        // wrapping and the line added after it can never appear.
        const QString words =
            QString("Leave the bag with the neighbour at number fourteen if nobody "
                    "answers. ")
                .repeated(6)
                .trimmed();
        OrderPtr order = orderWith("{}");
        order->order_note = words + QStringLiteral("\nA line that is never shown");
        OrderDetails panel(order);
        const QString shown = text(panel, "note");
        const QStringList lines = shown.split('\n');
        QCOMPARE(lines.size(), 2);
        // U+2026 is the ellipsis, which would be a mark of the cut.
        QVERIFY(!shown.contains(QChar(0x2026)));
        // The two lines are the note's beginning, cut where the column wraps it.
        QVERIFY(words.startsWith(lines[0] + ' ' + lines[1]));
        // Guards against a second line that holds only a word or two although more text was left
        // to fill it.
        QVERIFY(lines[1].size() > 20);
        const QFontMetrics metrics(OrdersStyle::font(18));
        for (const QString& line : lines)
            QVERIFY(metrics.horizontalAdvance(line) <= 500);
        QCOMPARE(panel.findChild<QLabel*>("note")->toolTip(), QString());
    }

    void itemRows_data() {
        QTest::addColumn<QString>("items");
        QTest::addColumn<QStringList>("rows");
        // Items are separated by <br>, each with an optional "2x" in front and an optional " -
        // price" behind. A missing quantity leaves blanks in its place, and a missing price leaves
        // the right side empty.
        QTest::newRow("quantities and prices")
            << "2x Cheese burger - 4.50<br>Chips - 2.00<br>3x Sauce"
            << QStringList{"2 x  Cheese burger|£4.50", "      Chips|£2.00", "3 x  Sauce|"};
        // As in the address, a separator at the end makes one more row, here a blank one.
        QTest::newRow("trailing separator")
            << "2x Burger - 5.00<br>" << QStringList{"2 x  Burger|£5.00", "      |"};
        // The part from the ~ onwards is not shown, and the price before it is still recognised.
        QTest::newRow("options after ~")
            << "1x Pizza - 9.99~Extra cheese" << QStringList{"1 x  Pizza|£9.99"};
    }
    void itemRows() {
        QFETCH(QString, items);
        QFETCH(QStringList, rows);
        // The items go into a JSON string as they are, so a row must not contain quotes or
        // backslashes.
        OrderDetails panel(orderWith(QString(R"({"items":"%1"})").arg(items)));
        panel.resize(OrderDetails::panelWidth(), 900);
        panel.show();
        // The `::` is needed because the fetched variable `rows` hides the function of that name.
        QCOMPARE(::rows(*panel.itemsArea()->widget(), "itemRow"), rows);
        for (const QWidget* row : panel.findChildren<QWidget*>("itemRow"))
            QCOMPARE(row->width(), 500);
    }

    void manyItemsScrollInsideTheirArea() {
        QStringList lines;
        for (int i = 1; i <= 30; ++i)
            lines.append(QString("1x Dish number %1 - 3.00").arg(i));
        OrderDetails panel(orderWith(QString(R"({"items":"%1"})").arg(lines.join("<br>"))));
        panel.resize(OrderDetails::panelWidth(), 900);
        panel.show();
        // The area keeps to 250 pixels however many rows it holds; all thirty are made and reached
        // by scrolling.
        QCOMPARE(panel.itemsArea()->height(), 250);
        QCOMPARE(panel.itemsArea()->widget()->findChildren<QWidget*>("itemRow").size(), 30);
        QScrollBar* bar = panel.itemsArea()->verticalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(bar->maximum() > 0);
        // Remembered before scrolling and compared after it, which shows that only the items move
        // and the totals stay in place.
        const QPoint summary = panel.findChild<QLabel*>("summaryKind")->mapTo(&panel, QPoint());
        bar->setValue(bar->maximum());
        QCOMPARE(panel.findChild<QLabel*>("summaryKind")->mapTo(&panel, QPoint()), summary);
    }

    void summary_data() {
        QTest::addColumn<QString>("overrides");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("rows");
        // Amounts are read as numbers and written again: "12" becomes £12.0 and "16.70" becomes
        // £16.7. A discount of "0.00" is zero and therefore gets no row.
        QTest::newRow("card, no discount")
            << R"({"payment_method":"Card","discount_value":"0.00","order_total":"12"})"
            << "Delivery" << QStringList{"Total Paid :|£12.0"};
        QTest::newRow("discount zero") << R"({"discount_value":"0","order_total":"8.50"})"
                                       << "Delivery" << QStringList{"Total Paid :|£8.5"};
        QTest::newRow("discount shown")
            << R"({"discount_value":"2.5","order_total":"7.25"})"
            << "Delivery" << QStringList{"Discount:|£2.5", "Total Paid :|£7.25"};
        // Blanks around the payment method and its case are ignored, so this still counts as cash,
        // which has yet to be paid.
        QTest::newRow("cash in any case with spaces")
            << R"({"payment_method":"  CaSh ","order_total":"16.70","delivery_collection":"Collection"})"
            << "Collection" << QStringList{"Total to pay :|£16.7"};
        QTest::newRow("cash") << R"({"payment_method":"cash"})"
                              << "Delivery" << QStringList{"Total to pay :|£16.7"};
        // Only "cash" as the whole text means payment is due; a longer text containing it reads as
        // paid.
        QTest::newRow("other payment text") << R"({"payment_method":"cash on delivery"})"
                                            << "Delivery" << QStringList{"Total Paid :|£16.7"};
        QTest::newRow("unknown payment: to be collected")
            << R"({"payment_method":null})"
            << "Delivery" << QStringList{"Total to pay :|£16.7"};
        // A discount that cannot be read still gets a row with a dash, while a missing one, as in
        // the last row, gets none.
        QTest::newRow("unreadable amounts")
            << R"({"discount_value":"ten","order_total":"n/a"})"
            << "Delivery" << QStringList{"Discount:|—", "Total Paid :|—"};
        QTest::newRow("missing amounts")
            << R"({"discount_value":null,"order_total":null,"delivery_collection":null})"
            << "—" << QStringList{"Total Paid :|—"};
    }
    void summary() {
        QFETCH(QString, overrides);
        OrderDetails panel(orderWith(overrides));
        panel.resize(OrderDetails::panelWidth(), 900);
        panel.show();
        QTEST(text(panel, "summaryKind"), "kind");
        // The discount comes first and adds nothing to the list when its row does not exist.
        QStringList shown = rows(panel, "discountRow") + rows(panel, "totalRow");
        QTEST(shown, "rows");
        for (QLabel* label : panel.findChildren<QLabel*>()) {
            // The labels of a row carry only "left" or "right" as names, so their parent tells
            // which row they belong to.
            QWidget* row = label->parentWidget();
            if (label->objectName() == "summaryKind" || row->objectName() == "totalRow" ||
                row->objectName() == "discountRow") {
                QCOMPARE(label->palette().color(QPalette::WindowText), OrdersStyle::red);
                QCOMPARE(label->font().weight(), 600);
            }
        }
        QCOMPARE(panel.findChild<QWidget*>("totalRow")->width(), 500);
    }

    void printPrintsEveryTime() {
        TestDataDir data;
        auto printer = std::make_shared<FakePrintingService>();
        // Declared before the panel, which gets only a plain pointer to it, so it is still there
        // when the panel is destroyed.
        PrinterService service(printer,
                               std::make_shared<LocalDataService>(data.file("printed_ids.json")));
        OrderDetails panel(orderWith("{}"));
        panel.setPrinter(&service);
        panel.resize(OrderDetails::panelWidth(), 900);
        panel.show();
        QPushButton* print = panel.printButton();
        QCOMPARE(print->text(), QStringLiteral("Print"));
        QCOMPARE(print->size(), QSize(500, 44));
        QCOMPARE(print->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(print, Qt::LeftButton);
        // The job arrives some time after the click, so the test waits for it; the second click
        // comes only after the first job is in.
        QTRY_COMPARE(printer->jobs.size(), 1);
        QTest::mouseClick(print, Qt::LeftButton);
        QTRY_COMPARE(printer->jobs.size(), 2);
        // A PDF file begins with these characters, so the job holds a real document and not an
        // empty one.
        QVERIFY(printer->jobs.first().pdf.startsWith("%PDF"));
        // The on-demand print never touches the ledger.
        QVERIFY(data.readFile("printed_ids.json").isEmpty());
    }

    void rebuildKeepsTheItemsScrollUnlessTheOrderChanged() {
        QStringList lines;
        for (int i = 1; i <= 30; ++i)
            lines.append(QString("1x Dish %1 - 3.00").arg(i));
        const OrderPtr order = orderWith(QString(R"({"items":"%1"})").arg(lines.join("<br>")));
        OrderDetails panel(order);
        panel.resize(OrderDetails::panelWidth(), 900);
        panel.show();
        QScrollArea* items = panel.itemsArea();
        // The range is there only after the layout has run, and a value set before that would be
        // cut to 0.
        QTRY_VERIFY(items->verticalScrollBar()->maximum() > 0);
        items->verticalScrollBar()->setValue(40);
        // Handing over the same record again must leave the area and its scroll position
        // untouched.
        panel.setOrder(order);
        QCOMPARE(panel.itemsArea(), items);
        QCOMPARE(items->verticalScrollBar()->value(), 40);
        // A new due time written into the same record shows.
        order->order_for_time = QStringLiteral("2024-12-14 20:10:00.000");
        // The pointer is the same as before and the record itself has changed, so the panel has to
        // compare with the values it last showed; comparing the record with itself would find no
        // difference.
        panel.setOrder(order);
        QCOMPARE(text(panel, "dueLine"), QStringLiteral("Due: 8:10 PM"));
    }

    // Every poll brings a fresh record: with the same values the panel stays as it is (items
    // scrolled, same widgets); with a changed value it is built again.
    void freshRecordWithSameValuesKeepsThePanel() {
        QStringList lines;
        for (int i = 1; i <= 30; ++i)
            lines.append(QString("1x Dish %1 - 3.00").arg(i));
        const QString values = QString(R"({"items":"%1"})").arg(lines.join("<br>"));
        OrderDetails panel(orderWith(values));
        panel.resize(OrderDetails::panelWidth(), 900);
        panel.show();
        QScrollArea* items = panel.itemsArea();
        QTRY_VERIFY(items->verticalScrollBar()->maximum() > 0);
        items->verticalScrollBar()->setValue(40);

        const OrderPtr fresh = orderWith(values);
        panel.setOrder(fresh);
        // The widgets stay but the panel now holds the new record, so order() does not return the
        // one from the previous poll.
        QCOMPARE(panel.order(), fresh);
        QCOMPARE(panel.itemsArea(), items);
        QCOMPARE(items->verticalScrollBar()->value(), 40);

        const OrderPtr changed = orderWith(values);
        // One differing value is enough for a rebuild, even though the items themselves are the
        // same.
        changed->customer_name = QStringLiteral("Ben Okafor");
        panel.setOrder(changed);
        QVERIFY(panel.itemsArea() != items);
        // The rebuilt area starts at the top; the position of 40 belonged to the old one.
        QCOMPARE(panel.itemsArea()->verticalScrollBar()->value(), 0);
        QVERIFY(text(panel, "customerLine").startsWith(QStringLiteral("Ben Okafor")));
    }
};

QTEST_MAIN(TestOrderDetails)
#include "test_order_details.moc"
