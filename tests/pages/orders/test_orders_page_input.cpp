// The orders page under a finger and under the keyboard: a card being tapped does not move when
// orders arrive, and a new order can be selected and accepted with the keyboard alone.
#include "pages/orders/components/choose_time_dialog.h"
#include "pages/orders/components/online_orders.h"
#include "pages/orders/components/order_details.h"
#include "support/orders_page_fixture.h"
#include "support/sample_orders.h"
#include "widgets/focus_ring.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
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
        QCOMPARE(cardIds(*page), (QStringList{"A", "X", "Y"}));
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
