/*
 * Exercises a single order card and the time dialog it opens: button, texts, border, update
 * requests and the new due time. CardFixture supplies a fixed clock and handlers that record their
 * calls, and the tests tap on the card and then read those records. Accept goes straight to the
 * update handler, while Progress goes through the dialog, whose two buttons ask for Complete or
 * UpdateTime. The card stays busy from a request until the test calls the recorded `done`, so the
 * state between the two can be examined.
 */
#include "pages/orders/components/choose_time_dialog.h"
#include "pages/orders/components/order_card.h"
#include "pages/orders/components/orders_style.h"
#include "pages/orders/components/time_span_row.h"
#include "pages/orders/components/time_spans.h"
#include "support/fixed_clock.h"
#include "support/sample_orders.h"

#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using json = nlohmann::ordered_json;

namespace {

// One recorded call of the update handler. Nothing is sent anywhere; the test decides when the
// request counts as finished by calling `done`.
struct Update {
    OrderPtr order;
    OrderAction action;
    std::function<void()> done;
};

// A card of realistic size with handlers that record what they were given.
struct CardFixture {
    explicit CardFixture(OrderPtr order,
                         QDateTime now = QDateTime(QDate(2024, 12, 14), QTime(18, 10)))
        : clock(std::make_shared<FixedClock>(now)),
          card(
              std::move(order), false, [this](OrderPtr o) { selected.append(o); },
              [this](OrderPtr o, OrderAction action, std::function<void()> done) {
                  updates.append({o, action, done});
              },
              clock) {
        // Keeps the proportion that the list gives its cards: 860 / 5 = 172.
        card.resize(860, 172);
        card.show();
    }

    void tap(QPoint point) { QTest::mouseClick(&card, Qt::LeftButton, {}, point); }
    void tapButton() { tap(card.buttonRect().center()); }
    // Near the top edge and above the button, so the tap counts as one on the card itself.
    void tapBody() { tap(QPoint(card.width() / 2, 12)); }

    std::shared_ptr<FixedClock> clock;
    QList<OrderPtr> selected;
    QList<Update> updates;
    // Declared after the lists because its handlers append to them: it is destroyed first, while
    // they still exist.
    OrderCard card;
};

} // namespace

class TestOrderCard : public QObject {
    Q_OBJECT

private slots:
    void buttonFollowsTheStatus_data() {
        QTest::addColumn<QString>("status"); // "<absent>" for no status
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("pending") << "processing"
                                 << "Accept" << QColor(0xFF3CD441u) << true;
        // An empty or absent status is treated like a new order, so it can still be accepted.
        QTest::newRow("empty") << ""
                               << "Accept" << QColor(0xFF3CD441u) << true;
        QTest::newRow("absent") << "<absent>"
                                << "Accept" << QColor(0xFF3CD441u) << true;
        // The comparison is exact. "Accepted" with a capital is not the known status "accepted"
        // and falls back to the Accept button.
        QTest::newRow("other case") << "Accepted"
                                    << "Accept" << QColor(0xFF3CD441u) << true;
        QTest::newRow("accepted") << "accepted"
                                  << "Progress" << QColor(0xFF17A2B8u) << true;
        QTest::newRow("completed") << "completed"
                                   << "Completed" << QColor(0xFF0B8047u) << false;
    }
    void buttonFollowsTheStatus() {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QColor, color);
        QFETCH(bool, enabled);
        // A null override stands for a record without a status, which is a different case from the
        // empty text in the row before.
        const json overrides =
            status == "<absent>" ? json{{"order_status", nullptr}} : json::object();
        CardFixture f(SampleOrders::order("7", status, "2024-12-14 19:05:00", overrides));
        QCOMPARE(f.card.button().label, label);
        QCOMPARE(f.card.button().color, color);
        QCOMPARE(f.card.isButtonEnabled(), enabled);
        // The button is drawn in its colour, enabled or not.
        const QImage image = f.card.grab().toImage();
        // Sampled six pixels inside the corner, so that the pixel belongs to the button's surface
        // and not to its edge.
        QCOMPARE(image.pixelColor(f.card.buttonRect().topLeft() + QPoint(6, 6)), color);
    }

    void showsTheOrderTexts_data() {
        // Kept as JSON text so that a row can tell a null value from an empty one; fields not
        // named keep the sample's values.
        QTest::addColumn<QString>("overrides");
        QTest::addColumn<QString>("placed");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("customer");
        QTest::newRow("complete order") << "{}"
                                        << "7:05 PM"
                                        << "Due : 7:45 PM"
                                        << "Delivery £16.70 Card"
                                        << "Amelia Hart - 07700 900123";
        // The amount and the payment text appear exactly as received: "8.5" is not filled up to
        // two decimals and "cash" keeps its small letter.
        QTest::newRow("values as received")
            << R"({"delivery_collection":"Collection","order_total":"8.5","payment_method":"cash"})"
            << "7:05 PM"
            << "Due : 7:45 PM"
            << "Collection £8.5 cash"
            << "Amelia Hart - 07700 900123";
        // Each missing value becomes a dash in its own place, while the fixed text around it, such
        // as "Due :" and the pound sign, stays.
        QTest::newRow("missing values")
            << R"({"order_time":null,"order_for_time":null,"order_total":null,"customer_tel":null})"
            << "—"
            << "Due : —"
            << "Delivery £— Card"
            << "Amelia Hart - —";
        // The second value has the shape of a date, but month 13 and day 40 do not exist, so it
        // has to count as unreadable and not show 10:00.
        QTest::newRow("unreadable times")
            << R"({"order_time":"yesterday","order_for_time":"2024-13-40 10:00"})"
            << "—"
            << "Due : —"
            << "Delivery £16.70 Card"
            << "Amelia Hart - 07700 900123";
    }
    void showsTheOrderTexts() {
        QFETCH(QString, overrides);
        CardFixture f(SampleOrders::order("7", "processing", "2024-12-14 19:05:00",
                                          json::parse(overrides.toStdString())));
        QTEST(f.card.placedText(), "placed");
        QTEST(f.card.dueText(), "due");
        QTEST(f.card.detailsLine(), "details");
        QTEST(f.card.customerLine(), "customer");
        // It paints without failing, with the boxes in their sizes and colours.
        const QImage image = f.card.grab().toImage();
        QCOMPARE(f.card.placedBoxRect().size(), QSize(75, 35));
        QCOMPARE(f.card.dueBoxRect().size(), QSize(120, 35));
        QCOMPARE(f.card.dueBoxRect().right(), f.card.buttonRect().right());
        QCOMPARE(image.pixelColor(f.card.placedBoxRect().topLeft() + QPoint(2, 2)),
                 QColor(Qt::black));
        QCOMPARE(image.pixelColor(f.card.dueBoxRect().topLeft() + QPoint(2, 2)),
                 OrdersStyle::orange);
        // Leaves a picture of each row's card to look at. The result of save() is not checked, so
        // a folder that cannot be written does not fail the test.
        image.save(QString::fromLocal8Bit(qgetenv("ORVAK_TEST_BINARY_DIR")) + "/card-" +
                   QTest::currentDataTag() + ".png");
    }

    void borderMarksSelection() {
        CardFixture f(SampleOrders::order("7", "processing", "2024-12-14 19:05:00"));
        QCOMPARE(f.card.borderColor(), QColor(Qt::white));
        // Row 0 at half the width lies on the top border, so this checks the painted colour and
        // not only what borderColor() reports.
        QCOMPARE(f.card.grab().toImage().pixelColor(f.card.width() / 2, 0), QColor(Qt::white));
        f.card.setSelected(true);
        QCOMPARE(f.card.borderColor(), OrdersStyle::green);
        QCOMPARE(f.card.grab().toImage().pixelColor(f.card.width() / 2, 0), OrdersStyle::green);
    }

    void tapOnTheCardSelectsIt() {
        CardFixture f(SampleOrders::order("7", "accepted", "2024-12-14 19:05:00"));
        f.tapBody();
        QCOMPARE(f.selected.size(), 1);
        QCOMPARE(f.selected.first(), f.card.order());
        QVERIFY(f.updates.isEmpty());
    }

    void acceptIsBusyUntilDone() {
        CardFixture f(SampleOrders::order("7", "processing", "2024-12-14 19:05:00"));
        // Only the button's area is compared, since selecting the card may change the picture
        // elsewhere.
        const QImage idle = f.card.grab().toImage().copy(f.card.buttonRect());
        f.tapButton();
        QCOMPARE(f.updates.size(), 1);
        QCOMPARE(f.updates.first().action, OrderAction::Accept);
        QCOMPARE(f.updates.first().order, f.card.order());
        // The card is chosen first, so that the panel shows the order accepted.
        QCOMPARE(f.selected.size(), 1);
        QCOMPARE(f.selected.first(), f.card.order());
        QVERIFY(f.card.isUpdating());
        QVERIFY(!f.card.isButtonEnabled());
        // The spinner replaces the label.
        QVERIFY(f.card.grab().toImage().copy(f.card.buttonRect()) != idle);

        // While busy a tap on the button sends nothing more; it selects like any other tap.
        f.tapButton();
        QCOMPARE(f.updates.size(), 1);
        // One selection came from the tap that accepted the order and one from the tap on the busy
        // button; the tap on the body below makes it three.
        QCOMPARE(f.selected.size(), 2);
        f.tapBody();
        QCOMPARE(f.selected.size(), 3);

        // The handler never changed the status, so the card returns to Accept, pixel for pixel as
        // it was before.
        f.updates.first().done();
        QVERIFY(!f.card.isUpdating());
        QVERIFY(f.card.isButtonEnabled());
        QCOMPARE(f.card.grab().toImage().copy(f.card.buttonRect()), idle);
    }

    // The card lives on the heap, so a `done` that kept a plain pointer to it would touch freed
    // memory: AddressSanitizer (ORVAK_SANITIZE, run by the test command) stops the test there.
    void doneAfterTheCardIsGoneIsHarmless() {
        auto f = std::make_unique<CardFixture>(
            SampleOrders::order("7", "processing", "2024-12-14 19:05:00"));
        f->tapButton();
        QCOMPARE(f->updates.size(), 1);
        QVERIFY(f->card.isUpdating());
        // Copied out because reset() destroys the recorded updates along with the card.
        const std::function<void()> done = f->updates.first().done;
        const QPointer<OrderCard> card(&f->card);
        f.reset();
        // Confirms that the card is really gone; otherwise the calls below would not test the late
        // case.
        QVERIFY(card.isNull());
        done();
        done(); // a second call is as harmless
        QVERIFY(card.isNull());
    }

    void completedButtonNeverReacts() {
        CardFixture f(SampleOrders::order("7", "completed", "2024-12-14 19:05:00"));
        f.tapButton();
        QVERIFY(f.updates.isEmpty());
        // A tap on the disabled button is not lost: it counts as a tap on the card and selects it.
        QCOMPARE(f.selected.size(), 1);
        QVERIFY(!f.card.findChild<ChooseTimeDialog*>());
    }

    void progressOpensTheTimeDialog() {
        CardFixture f(SampleOrders::order("7", "accepted", "2024-12-14 19:05:00"));
        f.tapButton();
        // The card has no parent here and is its own window, so the dialog is found below it.
        // Inside another window the dialog must not belong to the card, or deleting the card would
        // take it along, as dialogActionOutlivesItsCard checks.
        auto* dialog = f.card.findChild<ChooseTimeDialog*>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->windowTitle(),
                 QStringLiteral("Choose new time for Amelia Hart, due 7:45 PM"));
        // Opening the dialog is not yet a request, so the card is not busy until one of the
        // dialog's buttons is pressed.
        QVERIFY(!f.card.isUpdating());
        QVERIFY(f.updates.isEmpty());
        // The card is chosen first: the panel and the dialog name the same order.
        QCOMPARE(f.selected.size(), 1);
        QCOMPARE(f.selected.first(), dialog->order());
        // Closes the modal dialog before the fixture goes away.
        dialog->reject();
    }

    // The dialog names its order, also one without a name or a readable due time.
    void timeDialogNamesItsOrder_data() {
        QTest::addColumn<QString>("overrides");
        QTest::addColumn<QString>("title");
        QTest::newRow("named")
            << R"({"customer_name":"Tom Wilson","order_for_time":"2024-12-14 16:30:00"})"
            << "Choose new time for Tom Wilson, due 4:30 PM";
        // A name of blanks only counts as missing, and the order's id takes its place.
        QTest::newRow("no name")
            << R"({"customer_name":" ","order_for_time":"2024-12-14 16:30:00"})"
            << "Choose new time for order 7, due 4:30 PM";
        // Without a readable due time the whole ", due ..." part is dropped; no dash appears as it
        // does on the card.
        QTest::newRow("no due time") << R"({"customer_name":"Tom Wilson","order_for_time":"soon"})"
                                     << "Choose new time for Tom Wilson";
    }
    void timeDialogNamesItsOrder() {
        QFETCH(QString, overrides);
        QFETCH(QString, title);
        CardFixture f(SampleOrders::order("7", "accepted", "2024-12-14 16:05:00",
                                          json::parse(overrides.toStdString())));
        ChooseTimeDialog* dialog = f.card.openTimeDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), title);
        dialog->reject();
    }

    void readyLabelFollowsDeliveryOrCollection_data() {
        QTest::addColumn<QString>("overrides");
        QTest::addColumn<QString>("label");
        QTest::newRow("Delivery") << R"({"delivery_collection":"Delivery"})"
                                  << "Ready for delivery";
        QTest::newRow("Collection") << R"({"delivery_collection":"Collection"})"
                                    << "Ready for collection";
        // Only the exact text "Delivery" gives the delivery wording. Other spellings and a missing
        // value read as collection.
        QTest::newRow("lower case") << R"({"delivery_collection":"delivery"})"
                                    << "Ready for collection";
        QTest::newRow("absent") << R"({"delivery_collection":null})"
                                << "Ready for collection";
    }
    void readyLabelFollowsDeliveryOrCollection() {
        QFETCH(QString, overrides);
        QFETCH(QString, label);
        CardFixture f(SampleOrders::order("7", "accepted", "2024-12-14 19:05:00",
                                          json::parse(overrides.toStdString())));
        ChooseTimeDialog* dialog = f.card.openTimeDialog();
        QCOMPARE(dialog->readyButton()->text(), label);
        dialog->reject();
    }

    void readyCompletesAndCloses() {
        CardFixture f(SampleOrders::order("7", "accepted", "2024-12-14 19:05:00"));
        // Held by QPointer because the dialog deletes itself after closing, which the test waits
        // for below.
        QPointer<ChooseTimeDialog> dialog = f.card.openTimeDialog();
        QTest::mouseClick(dialog->readyButton(), Qt::LeftButton);
        QCOMPARE(f.updates.size(), 1);
        QCOMPARE(f.updates.first().action, OrderAction::Complete);
        // Completing leaves the due time alone: 19:45 is the value the sample order came with.
        QCOMPARE(f.card.order()->order_for_time, QStringLiteral("2024-12-14 19:45:00"));
        QTRY_VERIFY(!dialog); // closed at once, before the request has finished
        f.updates.first().done();
        QVERIFY(!f.card.isUpdating());
    }

    void updateTimeMovesTheDueTime_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("spanRow"); // -1: picker untouched
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("due");
        // With no span chosen the dialog adds 15 minutes: 18:10 becomes 18:25. The sum starts from
        // the clock and not from the old due time of 19:45.
        QTest::newRow("untouched: 15 minutes")
            << QDateTime(QDate(2024, 12, 14), QTime(18, 10)) << -1 << "2024-12-14 18:25:00.000"
            << "Due : 6:25 PM";
        QTest::newRow("2 hour at 18:10")
            << QDateTime(QDate(2024, 12, 14), QTime(18, 10)) << 6 << "2024-12-14 20:10:00.000"
            << "Due : 8:10 PM";
        // Row 1 is 30 minutes. Seconds and milliseconds of the clock are carried along and the
        // date moves on: 23:50:30.250 becomes 00:20:30.250 on the 15th.
        QTest::newRow("past midnight") << QDateTime(QDate(2024, 12, 14), QTime(23, 50, 30, 250))
                                       << 1 << "2024-12-15 00:20:30.250"
                                       << "Due : 12:20 AM";
        // Row 5 is 1 hour 45 minutes, so 22:30:05.007 on 31 December becomes 00:15:05.007 on 1
        // January and the year changes too.
        QTest::newRow("past midnight into a new year")
            << QDateTime(QDate(2024, 12, 31), QTime(22, 30, 5, 7)) << 5 << "2025-01-01 00:15:05.007"
            << "Due : 12:15 AM";
        // Row 4 is 1 hour 30 minutes: 10:15 becomes 11:45, still in the morning.
        QTest::newRow("to noon") << QDateTime(QDate(2025, 3, 1), QTime(10, 15)) << 4
                                 << "2025-03-01 11:45:00.000"
                                 << "Due : 11:45 AM";
    }
    void updateTimeMovesTheDueTime() {
        QFETCH(QDateTime, now);
        QFETCH(int, spanRow);
        QFETCH(QString, written);
        QFETCH(QString, due);
        CardFixture f(SampleOrders::order("7", "accepted", "2024-12-14 19:05:00"), now);
        QPointer<ChooseTimeDialog> dialog = f.card.openTimeDialog();
        if (spanRow >= 0) {
            TimeSpanRow* row = dialog->picker()->rows().at(spanRow);
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, row->height() / 2));
            // Makes sure the click reached the intended row; a missed click would leave the 15
            // minutes and fail later with a less clear message.
            QCOMPARE(dialog->picker()->selectedSpan(), spans().at(spanRow));
        }
        QTest::mouseClick(dialog->updateTimeButton(), Qt::LeftButton);
        QCOMPARE(f.updates.size(), 1);
        QCOMPARE(f.updates.first().action, OrderAction::UpdateTime);
        QCOMPARE(f.updates.first().order, f.card.order());
        // The new time is written into the card's own record, with milliseconds, before `done` has
        // run, so the due box changes at once.
        QCOMPARE(f.card.order()->order_for_time, written);
        QCOMPARE(f.card.dueText(), due);
        QTRY_VERIFY(!dialog);
    }

    void closingTheDialogSendsNothing() {
        CardFixture f(SampleOrders::order("7", "accepted", "2024-12-14 19:05:00"));
        QPointer<ChooseTimeDialog> dialog = f.card.openTimeDialog();
        // A span is chosen first, so the test shows that a choice alone has no effect until a
        // button confirms it.
        TimeSpanRow* row = dialog->picker()->rows().at(3);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, 10));
        // QDialog turns Escape into reject(), the same way out as closing the dialog.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!dialog);
        QVERIFY(f.updates.isEmpty());
        QCOMPARE(f.card.order()->order_for_time, QStringLiteral("2024-12-14 19:45:00"));
    }

    void dialogActionOutlivesItsCard() {
        auto order = SampleOrders::order("7", "accepted", "2024-12-14 19:05:00");
        QWidget window;
        QList<Update> updates;
        // Owned by the window through its parent; deleting it by hand below also takes it off the
        // window's list of children, so it is not deleted twice.
        auto* card = new OrderCard(
            order, false, [](OrderPtr) {},
            [&updates](OrderPtr o, OrderAction action, std::function<void()> done) {
                updates.append({o, action, done});
            },
            std::make_shared<FixedClock>(QDateTime(QDate(2024, 12, 14), QTime(18, 10))), &window);
        window.resize(1000, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPointer<ChooseTimeDialog> dialog = card->openTimeDialog();
        delete card; // a rebuild dropped the card while the dialog was open
        QVERIFY(dialog);
        // The dialog has to reach the update handler and the record without going through the
        // card, which no longer exists.
        QTest::mouseClick(dialog->readyButton(), Qt::LeftButton);
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates.first().order, order);
        // The card this would release from its busy state is gone, and the call has to cope with
        // that.
        updates.first().done();
    }
};

QTEST_MAIN(TestOrderCard)
#include "test_order_card.moc"
