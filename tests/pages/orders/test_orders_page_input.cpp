// The orders page under a finger and under the keyboard: a card being tapped does not move when
// orders arrive, and a new order can be selected and accepted with the keyboard alone.
#include "pages/orders/components/alert_banner.h"
#include "pages/orders/components/choose_time_dialog.h"
#include "pages/orders/components/online_orders.h"
#include "pages/orders/components/order_details.h"
#include "support/orders_page_fixture.h"
#include "support/sample_orders.h"
#include "support/screenshots.h"
#include "widgets/focus_ring.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;
using Fake = FakeOrderSource;

namespace {

constexpr auto noPoll = 600s;

json order(const QString& id, const QString& status, const QString& time) {
    return SampleOrders::json(id, status, time);
}

OrderCard* cardOf(const OrdersPage& page, const QString& id) {
    for (OrderCard* card : page.ordersList()->cards()) {
        if (card->order()->order_id == id)
            return card;
    }
    return nullptr;
}

QStringList cardIds(const OrdersPage& page) {
    QStringList result;
    for (const OrderCard* card : page.ordersList()->cards())
        result.append(card->order()->order_id.value_or("<none>"));
    return result;
}

QPoint onWindow(const QWidget* widget, const QWidget* window) {
    return widget->mapTo(window, QPoint(0, 0));
}

bool openOn(OrdersPageFixture& f, const std::shared_ptr<Fake>& source) {
    f.open(noPoll, source);
    return QTest::qWaitFor([&] { return f.intake()->hasPendingPoll(); });
}

void sendKey(QWidget* to, int key, bool autoRepeat = false) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(to, &release);
}

// Many accepted orders under `fresh` new ones, newest first.
json longList(const QStringList& fresh, int accepted = 14) {
    json orders = json::array();
    int minute = 59;
    for (const QString& id : fresh)
        orders.push_back(
            order(id, "processing", QStringLiteral("2024-12-14 20:%1:00").arg(minute--)));
    for (int i = 0; i < accepted; ++i) {
        orders.push_back(
            order(QStringLiteral("P%1").arg(i), "accepted",
                  QStringLiteral("2024-12-14 19:%1:00").arg(50 - i, 2, 10, QChar('0'))));
    }
    return orders;
}

// The card at a height of the list's visible part (0 the top, 1 the bottom).
OrderCard* cardAt(OnlineOrders* list, double height) {
    QWidget* viewport = list->viewport();
    const QPoint at(viewport->width() / 3, static_cast<int>(viewport->height() * height));
    for (QWidget* w = viewport->childAt(at); w; w = w->parentWidget()) {
        if (auto* card = qobject_cast<OrderCard*>(w))
            return card;
    }
    return nullptr;
}

// A pointer (not a finger) pressed on `widget` at `from`, moved by `steps` of `dy`, released:
// each event at the same place on the screen, wherever the widget has moved to.
void pointerDrag(QWidget* widget, QPoint from, int dy, int steps) {
    const QPoint start = widget->mapToGlobal(from);
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    for (int step = 1; step <= steps; ++step)
        QTest::mouseMove(widget, widget->mapFromGlobal(start + QPoint(0, step * dy)));
    QTest::mouseRelease(widget, Qt::LeftButton, {},
                        widget->mapFromGlobal(start + QPoint(0, steps * dy)));
}

} // namespace

class TestOrdersPageInput : public QObject {
    Q_OBJECT

private slots:
    // Accept is pressed on A while order N arrives: A stays under the finger, N goes in above
    // it, only A is accepted, and a second tap on the same spot (1 s later, when the fetch after
    // the accept has moved A among the accepted orders) still finds A.
    void tapDuringAnArrivalKeepsTheCardInPlace() {
        OrdersPageFixture f;
        auto source = std::make_shared<Fake>();
        const json x = order("X", "accepted", "2024-12-14 19:40:00");
        const json y = order("Y", "completed", "2024-12-14 18:00:00");
        source->answer = {Fake::answered(
            Fake::shopA, json::array({x, order("A", "processing", "2024-12-14 19:30:00"), y}))};
        source->holdActions = true;
        QVERIFY(openOn(f, source));
        OrdersPage* page = f.page();
        // Cards are made a slice per event-loop turn.
        QTRY_COMPARE(cardIds(*page), (QStringList{"A", "X", "Y"}));
        OrderCard* a = cardOf(*page, "A");
        const QPoint place = onWindow(a, &f.window);
        const QPoint tap = a->buttonRect().center();

        QTest::mousePress(a, Qt::LeftButton, {}, tap);
        const json n = order("N", "processing", "2024-12-14 19:50:00");
        source->answer = {Fake::answered(
            Fake::shopA, json::array({n, x, order("A", "processing", "2024-12-14 19:30:00"), y}))};
        f.poll();
        QTRY_COMPARE(cardIds(*page), (QStringList{"N", "A", "X", "Y"}));
        QCOMPARE(cardOf(*page, "A"), a);
        QCOMPARE(onWindow(a, &f.window), place);
        QTest::mouseRelease(a, Qt::LeftButton, {}, tap);
        QCOMPARE(source->actions.size(), 1);
        QCOMPARE(source->actions.first(), std::make_pair(QStringLiteral("A"), OrderAction::Accept));

        // The accept holds at the shop; the fetch after it lists A among the accepted orders.
        source->answer = {Fake::answered(
            Fake::shopA, json::array({n, x, order("A", "accepted", "2024-12-14 19:30:00"), y}))};
        source->releaseAction();
        QTRY_COMPARE(cardIds(*page), (QStringList{"N", "X", "A", "Y"}));
        QCOMPARE(onWindow(a, &f.window), place);
        QTest::qWait(1000);
        QCOMPARE(f.window.childAt(place + tap), a);
        QTest::mouseClick(a, Qt::LeftButton, {}, tap);
        auto* dialog = f.window.findChild<ChooseTimeDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->order()->order_id, QStringLiteral("A"));
        dialog->reject();
        QCOMPARE(source->actions.size(), 1);

        // 1.5 s after the last tap the list takes its own order again.
        QTRY_VERIFY(onWindow(a, &f.window) != place);
        QCOMPARE(onWindow(cardOf(*page, "N"), &f.window).y(),
                 onWindow(page->ordersList()->viewport(), &f.window).y());
    }

    // A pointer drag scrolls the list with the pointer, and the card it began on does nothing;
    // a press and release in place is still a tap.
    void pointerDragScrollsTheList() {
        OrdersPageFixture f;
        auto source = std::make_shared<Fake>();
        source->answer = {Fake::answered(Fake::shopA, longList({"N"}))};
        QVERIFY(openOn(f, source));
        OnlineOrders* list = f.page()->ordersList();
        QTRY_VERIFY(list->isComplete());
        QScrollBar* bar = list->verticalScrollBar();
        QVERIFY(bar->maximum() > 200);
        QCOMPARE(bar->value(), 0);

        OrderCard* pressed = cardAt(list, 0.5);
        QVERIFY(pressed);
        const QString chosen = *f.state()->selectedOrder()->order_id;
        pointerDrag(pressed, QPoint(pressed->width() / 3, pressed->height() / 2), -30, 5);
        QCOMPARE(bar->value(), 150);
        QCOMPARE(*f.state()->selectedOrder()->order_id, chosen);
        QVERIFY(source->actions.isEmpty());
        QVERIFY(!pressed->isDown());
        // Back down, starting on a button.
        OrderCard* other = cardAt(list, 0.5);
        QVERIFY(other);
        pointerDrag(other, other->buttonRect().center(), 20, 4);
        QCOMPARE(bar->value(), 70);
        QVERIFY(f.window.findChildren<ChooseTimeDialog*>().isEmpty());
        QCOMPARE(*f.state()->selectedOrder()->order_id, chosen);

        // A tap that hardly moves (less than the drag distance) still chooses the card.
        OrderCard* tapped = cardAt(list, 0.5);
        QVERIFY(tapped && tapped->order()->order_id != chosen);
        pointerDrag(tapped, QPoint(tapped->width() / 3, tapped->height() / 2), 1, 2);
        QCOMPARE(bar->value(), 70);
        QTRY_COMPARE(f.state()->selectedOrder()->order_id, tapped->order()->order_id);
    }

    // Held keys act once: a held Enter accepts the chosen new order and opens no "Choose new
    // time" for it, also when the window system did not mark the repeats; a held Down moves one
    // card; held keys do nothing more in a dialog.
    void heldKeysActOnce() {
        OrdersPageFixture f;
        auto source = std::make_shared<Fake>();
        source->answer = {Fake::answered(Fake::shopA, longList({"N", "M"}, 4))};
        source->holdActions = true;
        QVERIFY(openOn(f, source));
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        OnlineOrders* list = f.page()->ordersList();
        QTRY_VERIFY(list->isComplete());
        list->setFocus(Qt::TabFocusReason);
        QCOMPARE(f.state()->selectedOrder()->order_id, QStringLiteral("N"));

        QTest::keyClick(list, Qt::Key_Down);
        for (int repeat = 0; repeat < 5; ++repeat)
            sendKey(list, Qt::Key_Down, true);
        QCOMPARE(f.state()->selectedOrder()->order_id, QStringLiteral("M"));
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(f.state()->selectedOrder()->order_id, QStringLiteral("N"));

        // Enter held: the first press accepts; the repeats come as the window system sends
        // them, some marked, some as release and press pairs with one time stamp.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        press.setTimestamp(1000);
        QApplication::sendEvent(list, &press);
        QTRY_COMPARE(source->heldActions(), 1);
        QCOMPARE(cardOf(*f.page(), "N")->button().label, QStringLiteral("Progress"));
        for (quint64 stamp = 1500; stamp < 1700; stamp += 40) {
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
            release.setTimestamp(stamp);
            QApplication::sendEvent(list, &release);
            QKeyEvent again(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            again.setTimestamp(stamp);
            QApplication::sendEvent(list, &again);
            sendKey(list, Qt::Key_Return, true);
        }
        QVERIFY(f.window.findChildren<ChooseTimeDialog*>().isEmpty());
        QCOMPARE(source->actions.size(), 1);
        source->releaseAction();

        // In the dialog of an accepted order, a held Enter on "Ready" chooses once, a held Down
        // in it moves no further.
        OrderCard* accepted = cardOf(*f.page(), "P0");
        ChooseTimeDialog* dialog = accepted->openTimeDialog();
        QTRY_VERIFY(dialog->isVisible());
        QSignalSpy chosen(dialog, &ChooseTimeDialog::actionChosen);
        dialog->readyButton()->setFocus();
        sendKey(dialog->readyButton(), Qt::Key_Space, true);
        sendKey(dialog->readyButton(), Qt::Key_Return, true);
        QCOMPARE(chosen.size(), 0);
        // A fresh press still works.
        sendKey(dialog->readyButton(), Qt::Key_Space);
        QCOMPARE(chosen.size(), 1);
        // Its update ends before the test does.
        QTRY_COMPARE(source->heldActions(), 1);
        source->releaseAction();
        QTRY_COMPARE(source->heldActions(), 0);
    }

    // A tap on "Progress" of a card not chosen chooses it first: the panel and the dialog name
    // the same order.
    void tapOnProgressChoosesItsCard() {
        OrdersPageFixture f;
        auto source = std::make_shared<Fake>();
        source->answer = {Fake::answered(
            Fake::shopA, json::array({order("A", "accepted", "2024-12-14 19:40:00"),
                                      order("B", "accepted", "2024-12-14 19:30:00")}))};
        QVERIFY(openOn(f, source));
        QCOMPARE(f.state()->selectedOrder()->order_id, QStringLiteral("A"));
        OrderCard* b = cardOf(*f.page(), "B");
        QCOMPARE(b->button().label, QStringLiteral("Progress"));
        QTest::mouseClick(b, Qt::LeftButton, {}, b->buttonRect().center());
        auto* dialog = f.window.findChild<ChooseTimeDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->order()->order_id, QStringLiteral("B"));
        QCOMPARE(f.state()->selectedOrder()->order_id, QStringLiteral("B"));
        QCOMPARE(f.page()->details()->order()->order_id, QStringLiteral("B"));
        QVERIFY(b->isSelected());
        dialog->reject();
    }

    // Tab into the list goes to the newest order waiting for staff, not the one chosen before.
    void tabGoesToTheNewestWaitingOrder() {
        OrdersPageFixture f;
        auto source = std::make_shared<Fake>();
        source->answer = {Fake::answered(
            Fake::shopA, json::array({order("A", "accepted", "2024-12-14 19:40:00"),
                                      order("B", "processing", "2024-12-14 19:30:00")}))};
        QVERIFY(openOn(f, source));
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QTRY_VERIFY(cardOf(*f.page(), "A"));
        OrderCard* a = cardOf(*f.page(), "A");
        QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(a->width() / 2, 12));
        QTRY_COMPARE(f.state()->selectedOrder()->order_id, QStringLiteral("A"));
        f.page()->details()->printButton()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(f.page()->details()->printButton()->hasFocus());
        f.page()->ordersList()->setFocus(Qt::BacktabFocusReason);
        QTRY_VERIFY(f.page()->ordersList()->hasFocus());
        QCOMPARE(f.state()->selectedOrder()->order_id, QStringLiteral("B"));
        QVERIFY(cardOf(*f.page(), "B")->hasFocusRing());
    }

    // With the list scrolled down, a new order arriving above shows the chip; a tap on it goes
    // to the top with the new order chosen.
    void newOrderAboveShowsTheChip() {
        OrdersPageFixture f;
        auto source = std::make_shared<Fake>();
        source->answer = {Fake::answered(Fake::shopA, longList({}))};
        QVERIFY(openOn(f, source));
        OnlineOrders* list = f.page()->ordersList();
        QTRY_VERIFY(list->isComplete());
        QScrollBar* bar = list->verticalScrollBar();
        bar->setValue(bar->maximum());
        QVERIFY(!list->newAboveChip()->isVisible());

        source->answer = {Fake::answered(Fake::shopA, longList({"N"}))};
        f.poll();
        QTRY_VERIFY(list->newAboveChip()->isVisible());
        QCOMPARE(list->newAboveChip()->text(), QStringLiteral("1 new order \u2191"));
        QVERIFY(bar->value() > 0);
        const QRect chip(list->newAboveChip()->mapTo(&f.window, QPoint(0, 0)),
                         list->newAboveChip()->size());
        const QRect view(list->viewport()->mapTo(&f.window, QPoint(0, 0)),
                         list->viewport()->size());
        QVERIFY(view.contains(chip));
        QVERIFY(chip.height() >= 44);
        // The new order is chosen and shown beside the list.
        QTRY_VERIFY(f.page()->details() && f.page()->details()->order()->order_id == "N" &&
                    f.page()->details()->printButton()->isVisible());
        QVERIFY(!saveScreenshot(f.window.grab(), QStringLiteral("new-order-above-chip")).isEmpty());

        QTest::mouseClick(list->newAboveChip(), Qt::LeftButton);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(f.state()->selectedOrder()->order_id, QStringLiteral("N"));
        QVERIFY(!list->newAboveChip()->isVisible());
        QVERIFY(cardOf(*f.page(), "N")->visibleRegion().boundingRect() ==
                cardOf(*f.page(), "N")->rect());
    }

    // Accepting the last new order takes the banner away, but the list stays where it is while
    // the card is held and for the hold after the tap; then it takes the room.
    void acceptingTheLastOrderMovesNothingUnderTheFinger() {
        OrdersPageFixture f;
        auto source = std::make_shared<Fake>();
        source->answer = {Fake::answered(
            Fake::shopA, json::array({order("A", "processing", "2024-12-14 19:40:00"),
                                      order("B", "accepted", "2024-12-14 19:30:00")}))};
        QVERIFY(openOn(f, source));
        QTRY_VERIFY(f.page()->alertBanner()->isVisible());
        QTRY_VERIFY(f.page()->ordersList()->isComplete());
        // The shop takes the accept.
        source->answer = {Fake::answered(
            Fake::shopA, json::array({order("A", "accepted", "2024-12-14 19:40:00"),
                                      order("B", "accepted", "2024-12-14 19:30:00")}))};
        OrderCard* a = cardOf(*f.page(), "A");
        OrderCard* b = cardOf(*f.page(), "B");
        const QPoint placeA = onWindow(a, &f.window);
        const QPoint placeB = onWindow(b, &f.window);
        const QPoint list = onWindow(f.page()->ordersList(), &f.window);
        QTest::mouseClick(a, Qt::LeftButton, {}, a->buttonRect().center());
        QTRY_VERIFY(!f.intake()->isAlertOn());
        QVERIFY(!f.page()->alertBanner()->isVisible());
        // B, where a quick second tap would land, has not moved either.
        QCOMPARE(onWindow(b, &f.window), placeB);
        QCOMPARE(onWindow(f.page()->ordersList(), &f.window), list);
        QVERIFY(f.page()->ordersList()->heldCard());
        QCOMPARE(onWindow(a, &f.window), placeA);
        // Once the hold ends the list takes the banner's room.
        QTRY_VERIFY(!f.page()->ordersList()->heldCard());
        QTRY_VERIFY(onWindow(f.page()->ordersList(), &f.window).y() < list.y());
    }

    // Tab to the list, Down and Up through the cards, Enter to accept the selected new order;
    // Tab on to "Print", which Space and Enter press once each, however long the key is held.
    void keyboardAlone() {
        FocusRing ring;
        OrdersPageFixture f;
        auto source = std::make_shared<Fake>();
        source->answer = {Fake::answered(
            Fake::shopA, json::array({order("A", "accepted", "2024-12-14 19:40:00"),
                                      order("B", "processing", "2024-12-14 19:30:00"),
                                      order("C", "processing", "2024-12-14 19:00:00")}))};
        QVERIFY(openOn(f, source));
        QTRY_COMPARE(f.printer->jobs.size(), 2);
        OrdersPage* page = f.page();
        OnlineOrders* list = page->ordersList();
        QCOMPARE(cardIds(*page), (QStringList{"B", "C", "A"}));
        QCOMPARE(f.state()->selectedOrder()->order_id, QStringLiteral("B"));
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));

        // From no focus at all (the window gives its first control the focus when activated).
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        QTest::keyClick(&f.window, Qt::Key_Tab);
        QTRY_VERIFY(list->hasFocus());
        QVERIFY(cardOf(*page, "B")->hasFocusRing());
        QVERIFY(!cardOf(*page, "C")->hasFocusRing());
        // The list draws its own ring, on the selected card.
        QVERIFY(!ring.target());

        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(f.state()->selectedOrder()->order_id, QStringLiteral("C"));
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(f.state()->selectedOrder()->order_id, QStringLiteral("A"));
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(f.state()->selectedOrder()->order_id, QStringLiteral("A"));
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(f.state()->selectedOrder()->order_id, QStringLiteral("C"));
        QVERIFY(cardOf(*page, "C")->hasFocusRing());
        QVERIFY(!cardOf(*page, "B")->hasFocusRing());

        sendKey(list, Qt::Key_Return);
        sendKey(list, Qt::Key_Return, true);
        QTRY_COMPARE(source->actions.size(), 1);
        QCOMPARE(source->actions.first(), std::make_pair(QStringLiteral("C"), OrderAction::Accept));

        // Once the fetch after the accept has been shown.
        QTRY_VERIFY(f.intake()->hasPendingPoll() && page->details()->printButton()->isVisible());
        QTest::keyClick(&f.window, Qt::Key_Tab);
        QPushButton* print = page->details()->printButton();
        QTRY_VERIFY(print->hasFocus());
        QCOMPARE(ring.target(), print);
        QVERIFY(ring.ring()->isVisible());
        const QRect ringed(ring.ring()->mapTo(&f.window, QPoint(0, 0)), ring.ring()->size());
        QVERIFY(ringed.contains(QRect(print->mapTo(&f.window, QPoint(0, 0)), print->size())));

        const qsizetype printed = f.printer->jobs.size();
        sendKey(print, Qt::Key_Space);
        QTRY_COMPARE(f.printer->jobs.size(), printed + 1);
        sendKey(print, Qt::Key_Return);
        sendKey(print, Qt::Key_Return, true);
        sendKey(print, Qt::Key_Return, true);
        QTRY_COMPARE(f.printer->jobs.size(), printed + 2);
        QTest::qWait(200);
        QCOMPARE(f.printer->jobs.size(), printed + 2);
        QCOMPARE(source->actions.size(), 1);

        // A tap hides the ring, and a card tapped shows none.
        QTest::mouseClick(print, Qt::LeftButton);
        QVERIFY(!ring.target());
        OrderCard* a = cardOf(*page, "A");
        QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(a->width() / 2, 12));
        QTRY_COMPARE(f.state()->selectedOrder()->order_id, QStringLiteral("A"));
        QVERIFY(list->hasFocus());
        QVERIFY(!a->hasFocusRing());
        QVERIFY(!ring.target());
    }
};

QTEST_MAIN(TestOrdersPageInput)
#include "test_orders_page_input.moc"
