/*
 * Drives the scrolling list of order cards through its public interface and checks which cards
 * exist, where they lie and which handler a touch reaches. A test builds a ListFixture, feeds it
 * records from ordersFromIds and reads the outcome through cards() and marks(). The fixture's
 * handlers only write down their arguments, so a test sees calls as data and can run a stored
 * `done` later. The rebuild tests call setOrders twice on one list and compare card pointers,
 * which tells a kept card from a newly made one.
 */
#include "pages/orders/components/online_orders.h"
#include "support/fixed_clock.h"
#include "support/sample_orders.h"

#include <QScrollBar>
#include <QSet>
#include <QTest>

using json = nlohmann::ordered_json;

namespace {

struct ListFixture {
    ListFixture()
        : list([this](OrderPtr o) { selected.append(o); },
               [this](OrderPtr o, OrderAction action, std::function<void()> done) {
                   updates.append({o, action});
                   dones.append(done);
               },
               std::make_shared<FixedClock>(QDateTime(QDate(2024, 12, 14), QTime(18, 0)))) {
        // At this width a card is 864 / 5 = 172 high, so three cards with two gaps take 536 and
        // need no scroll bar, while ten take 1810 and do.
        list.resize(864, 972);
        list.show();
    }
    QList<OrderPtr> selected;
    QList<std::pair<OrderPtr, OrderAction>> updates;
    // Filled together with `updates`: entry i here ends the update in entry i there.
    QList<std::function<void()>> dones;
    // Must stay the last member: the handlers passed to it write into the lists above, which
    // therefore have to be constructed before it and destroyed after it.
    OnlineOrders list;
};

// "1,2,-" : orders with ids 1 and 2 and one without id.
OrderList ordersFromIds(const QString& ids, const QString& url = "https://a.test") {
    OrderList orders;
    // Counts down so that later ids get earlier times: "1,2,3" becomes 19:59, 19:58 and 19:57.
    int minute = 59;
    // Without SkipEmptyParts an empty text would give one order with an empty id instead of an
    // empty list.
    for (const QString& id : ids.split(',', Qt::SkipEmptyParts)) {
        const QString time = QStringLiteral("2024-12-14 19:%1:00").arg(minute--);
        orders.append(
            id == "-" ? SampleOrders::order("x", "accepted", time, json{{"order_id", nullptr}}, url)
                      : SampleOrders::order(id, "accepted", time, json::object(), url));
    }
    return orders;
}

// Gives one character per card in list order, so a single comparison checks both the number of
// cards and the selection: ".x." is three cards with the second selected.
QString marks(const OnlineOrders& list) {
    QStringList result;
    for (const OrderCard* card : list.cards())
        result.append(card->isSelected() ? "x" : ".");
    return result.join("");
}

// Counts the paint events of the given cards.
struct PaintCounter : QObject {
    explicit PaintCounter(const QList<OrderCard*>& cards) {
        for (OrderCard* card : cards)
            card->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // `count` proves that nothing painted at all, while `painted` tells which cards did; a
        // card painted twice counts twice but is in the set once.
        if (event->type() == QEvent::Paint) {
            ++count;
            painted.insert(watched);
        }
        // False passes the event on to the card. True would swallow it, and the card would not
        // paint.
        return false;
    }
    void reset() {
        count = 0;
        painted.clear();
    }
    int count = 0;
    QSet<QObject*> painted;
};

} // namespace

class TestOnlineOrders : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs a slot named with the ending _data first and then calls the slot without that
    // ending once for each row added.
    void selectionMarks_data() {
        QTest::addColumn<QString>("ids");
        QTest::addColumn<QString>("selectedId"); // "<none>" for no selection
        QTest::addColumn<QString>("marks");
        QTest::newRow("empty list") << ""
                                    << "1"
                                    << "";
        QTest::newRow("second selected") << "1,2,3"
                                         << "2"
                                         << ".x.";
        QTest::newRow("no match") << "1,2,3"
                                  << "9"
                                  << "...";
        // A match on the beginning or on a part of the text would wrongly mark 123 as well.
        QTest::newRow("whole text only") << "12,1,123"
                                         << "12"
                                         << "x..";
        // Orders are not merged by id: both records numbered 5 get a card, and both cards are
        // marked.
        QTest::newRow("same id twice") << "5,6,5"
                                       << "5"
                                       << "x.x";
        // An empty selected id must not match an order whose id is missing.
        QTest::newRow("order without id") << "-,1"
                                          << ""
                                          << "..";
        QTest::newRow("no selection") << "1,-"
                                      << "<none>"
                                      << "..";
    }
    void selectionMarks() {
        QFETCH(QString, ids);
        QFETCH(QString, selectedId);
        ListFixture f;
        const OrderList orders = ordersFromIds(ids);
        f.list.setOrders(orders, selectedId == "<none>" ? std::nullopt
                                                        : std::optional<QString>(selectedId));
        QTEST(marks(f.list), "marks");
        QCOMPARE(f.list.cards().size(), orders.size());
        for (int i = 0; i < orders.size(); ++i)
            QCOMPARE(f.list.cards().at(i)->order(), orders.at(i));
    }

    void cardsAreOneFifthAsHighAsWideTenApart() {
        ListFixture f;
        f.list.setOrders(ordersFromIds("1,2,3"), QStringLiteral("1"));
        const auto& cards = f.list.cards();
        QVERIFY(!f.list.verticalScrollBar()->isVisible());
        QCOMPARE(cards.at(0)->width(), f.list.width());
        QCOMPARE(cards.at(0)->height(), f.list.width() / 5);
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1: a card at 0
        // with height 172 has its bottom at 171, the next starts at 182, and 182 - 171 - 1 = 10.
        QCOMPARE(cards.at(1)->y() - cards.at(0)->geometry().bottom() - 1, 10);
        QCOMPARE(cards.at(2)->y() - cards.at(1)->geometry().bottom() - 1, 10);

        // Resizing keeps the proportion, down to the height at which a card's texts and its
        // finger-high button fit.
        f.list.resize(800, 691);
        QCOMPARE(cards.at(0)->width(), 800);
        QCOMPARE(cards.at(0)->height(), 160);
        f.list.resize(460, 691);
        QCOMPARE(cards.at(0)->height(), OrderCard::minimumHeight());
        // Keeps the check above meaningful: a fifth of 460 is 92, and only a minimum above that
        // shows that the height was held up.
        QVERIFY(OrderCard::minimumHeight() > 460 / 5);
        QCOMPARE(cards.at(0)->buttonRect().height(), 44);
        QVERIFY(cards.at(0)->buttonRect().top() > cards.at(0)->dueBoxRect().bottom());
    }

    void manyOrdersScroll() {
        ListFixture f;
        f.list.setOrders(ordersFromIds("1,2,3,4,5,6,7,8,9,10"), QStringLiteral("10"));
        // Retries while the event loop runs, since the bar need not be there as soon as setOrders
        // returns.
        QTRY_VERIFY(f.list.verticalScrollBar()->isVisible());
        QVERIFY(f.list.verticalScrollBar()->maximum() > 0);
        const OrderCard* first = f.list.cards().first();
        QCOMPARE(first->height(), first->width() / 5);
        QCOMPARE(first->width(), f.list.viewport()->width());
        // The list does not scroll to the selected card by itself.
        QCOMPARE(f.list.verticalScrollBar()->value(), 0);
    }

    // A finger dragged up the list scrolls it, and it goes on a little after the finger lifts;
    // a tap stays a tap.
    void aFingerScrollsTheList() {
        ListFixture f;
        f.list.setOrders(ordersFromIds("1,2,3,4,5,6,7,8,9,10,11,12"), QStringLiteral("1"));
        // The drag covers 400 pixels, so the range has to be larger, or the list would reach its
        // end and have no room to run on after the finger lifts.
        QTRY_VERIFY(f.list.verticalScrollBar()->maximum() > 400);
        const std::unique_ptr<QPointingDevice> finger(QTest::createTouchDevice());
        QWidget* viewport = f.list.viewport();
        // Starting at 700 and moving up 20 times by 20 ends at 300, inside the view all the way.
        QPoint at(viewport->width() / 2, 700);
        // A touch sequence sends its event when the temporary object dies at the end of the
        // statement, so press, moves and release arrive one by one.
        QTest::touchEvent(viewport, finger.get()).press(0, at);
        for (int step = 0; step < 20; ++step) {
            at.ry() -= 20;
            // Spreads the moves over at least 200 ms and lets the list handle each before the
            // next.
            QTest::qWait(10);
            QTest::touchEvent(viewport, finger.get()).move(0, at);
        }
        QTest::touchEvent(viewport, finger.get()).release(0, at);
        QTRY_VERIFY(f.list.verticalScrollBar()->value() >= 300);
        const int lifted = f.list.verticalScrollBar()->value();
        // No touch is sent after the release, so a further increase can only come from the list's
        // own movement.
        QTRY_VERIFY(f.list.verticalScrollBar()->value() > lifted);
        QVERIFY(f.selected.isEmpty());
        QVERIFY(f.updates.isEmpty());
    }

    void cardsHandOverTheHandlers() {
        ListFixture f;
        const OrderList orders = ordersFromIds("1,2");
        f.list.setOrders(orders, QStringLiteral("1"));
        OrderCard* second = f.list.cards().at(1);
        // Twelve pixels below the top edge is above the button, so this tap lands on the card's
        // body.
        QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(second->width() / 2, 12));
        QCOMPARE(f.selected, QList<OrderPtr>{orders.at(1)});
        QTest::mouseClick(second, Qt::LeftButton, {}, second->buttonRect().center());
        QVERIFY(f.updates.isEmpty()); // "Progress" opens the dialog first
    }

    void rebuildKeepsTheCardsOfListedOrders() {
        ListFixture f;
        const OrderList first{
            SampleOrders::order("1", "processing", "2024-12-14 19:00:00"),
            SampleOrders::order("2", "accepted", "2024-12-14 18:00:00"),
        };
        f.list.setOrders(first, QStringLiteral("1"));
        OrderCard* busy = f.list.cards().at(0);
        // A "processing" order offers Accept, which calls the update handler at once and leaves
        // the card busy until the stored `done` runs.
        QTest::mouseClick(busy, Qt::LeftButton, {}, busy->buttonRect().center());
        QVERIFY(busy->isUpdating());

        // The next fetch brings fresh records: a new order on top, order 2 gone.
        const OrderList second{
            SampleOrders::order("3", "processing", "2024-12-14 19:30:00"),
            SampleOrders::order("1", "processing", "2024-12-14 19:00:00"),
        };
        // Taken before the rebuild, because index 1 then belongs to another card; QPointer turns
        // null when the widget is destroyed.
        QPointer<OrderCard> dropped = f.list.cards().at(1);
        f.list.setOrders(second, QStringLiteral("3"));
        QCOMPARE(f.list.cards().size(), 2);
        // The same widget moved from place 0 to place 1, and it stays busy although it now holds a
        // fresh record.
        QCOMPARE(f.list.cards().at(1), busy);
        QCOMPARE(busy->order(), second.at(1));
        QVERIFY(busy->isUpdating());
        QCOMPARE(marks(f.list), QStringLiteral("x."));
        QTRY_VERIFY(!dropped);

        // This callback was handed out before the rebuild and still has to reach the kept card.
        f.dones.first()();
        QVERIFY(!busy->isUpdating());
    }

    // A poll brings fresh records with the same values: every card stays, and none repaints.
    void unchangedOrdersKeepTheirCardsWithoutRepaint() {
        ListFixture f;
        f.list.setOrders(ordersFromIds("1,2,3"), QStringLiteral("1"));
        // A window that is not exposed gets no paint events, and a count of zero would then prove
        // nothing.
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        const QList<OrderCard*> before = f.list.cards();
        PaintCounter paints(before);
        // Lets the paints caused by showing the list arrive now, so that reset() discards them.
        QCoreApplication::processEvents();
        paints.reset();

        OrderList again = ordersFromIds("1,2,3");
        f.list.setOrders(again, QStringLiteral("1"));
        QCOMPARE(f.list.cards(), before);
        QCOMPARE(before.at(2)->order(), again.at(2)); // the card holds the current record
        // Repaints are queued, so a wrongly requested one needs this time to show up in the count.
        QTest::qWait(50);
        QCOMPARE(paints.count, 0);

        // A changed value repaints that card only.
        again = ordersFromIds("1,2,3");
        again[1]->order_total = QStringLiteral("99.00");
        f.list.setOrders(again, QStringLiteral("1"));
        QCOMPARE(f.list.cards(), before);
        // The set was empty up to here, so it holds only what the changed total caused. Waiting
        // for card 1 first gives the other two their chance to paint before they are checked.
        QTRY_VERIFY(paints.painted.contains(before.at(1)));
        QVERIFY(!paints.painted.contains(before.at(0)));
        QVERIFY(!paints.painted.contains(before.at(2)));
    }

    // A long list is made in slices, one per event-loop turn, and ends up complete and in order;
    // only the cards near the view are shown.
    void longListIsMadeInSlicesInOrder() {
        ListFixture f;
        QStringList ids;
        for (int i = 1; i <= 3000; ++i)
            ids.append(QString::number(i));
        const OrderList orders = ordersFromIds(ids.join(','));
        f.list.setOrders(orders, QStringLiteral("1"));
        QVERIFY(!f.list.isComplete()); // 3000 cards take longer than one slice here
        QVERIFY(!f.list.cards().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(f.list.isComplete(), 30000);
        const QList<OrderCard*> cards = f.list.cards();
        QCOMPARE(cards.size(), orders.size());
        for (int i = 0; i < orders.size(); ++i)
            QCOMPARE(cards.at(i)->order(), orders.at(i));
        QVERIFY(cards.first()->isVisible());
        QVERIFY(!cards.last()->isVisible());
        QCOMPARE(marks(f.list).count('x'), 1);

        // Scrolled to the end, the last cards show.
        f.list.verticalScrollBar()->setValue(f.list.verticalScrollBar()->maximum());
        // Checked with no event-loop turn after setValue, so scrolling itself has to show and hide
        // the cards.
        QVERIFY(cards.last()->isVisible());
        QVERIFY(!cards.first()->isVisible());
    }

    // A new list while slices are still being made starts over from it, keeping made cards.
    void newListDuringSlicesWins() {
        ListFixture f;
        QStringList ids;
        for (int i = 1; i <= 3000; ++i)
            ids.append(QString::number(i));
        f.list.setOrders(ordersFromIds(ids.join(',')), std::nullopt);
        // setOrders makes the first slice before it returns, so there is a card to take although
        // the event loop has not run.
        OrderCard* first = f.list.cards().first();
        const OrderList shorter = ordersFromIds("1,2,3");
        f.list.setOrders(shorter, QStringLiteral("2"));
        // The short list is finished on return, and no slice of the earlier 3000 may add to it.
        QVERIFY(f.list.isComplete());
        QCOMPARE(f.list.cards().size(), 3);
        QCOMPARE(f.list.cards().first(), first);
        QCOMPARE(marks(f.list), QStringLiteral(".x."));
    }

    // A card is recognised by source and id together: order 1 of one shop must not take over the
    // card, or the busy state, of order 1 of another.
    void sameIdFromAnotherSourceIsAnotherCard() {
        ListFixture f;
        f.list.setOrders(ordersFromIds("1", "https://a.test"), std::nullopt);
        OrderCard* a = f.list.cards().first();
        f.list.setOrders(ordersFromIds("1", "https://b.test"), std::nullopt);
        QVERIFY(f.list.cards().first() != a);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestOnlineOrders)
#include "test_online_orders.moc"
