// The order board on its own: how long a staff change shows over what its source answered, and
// the joined list of several sources.
#include "services/order_board.h"
#include "support/sample_orders.h"

#include <QHash>
#include <QSignalSpy>
#include <QTest>

using json = nlohmann::ordered_json;

namespace {

const QString shopA = QStringLiteral("https://a.shop.test");
const QString shopB = QStringLiteral("https://b.shop.test");

OrderPtr newOrder(const QString& id, const QString& url, const QString& time) {
    return SampleOrders::order(id, QStringLiteral("processing"), time, json(), url);
}

// The status shown for the order with this id.
QString shownStatus(const OrderList& orders, const QString& id) {
    for (const OrderPtr& order : orders) {
        if (order->order_id == id)
            return order->order_status.value_or(QStringLiteral("<none>"));
    }
    return QStringLiteral("<missing>");
}

} // namespace

class TestOrderBoard : public QObject {
    Q_OBJECT

private slots:
    // A change ends held or not, then a fetch of some source is applied: the status shown for
    // the order.
    void overrideShowsUntilConfirmed_data() {
        QTest::addColumn<bool>("ends");
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("fetchedSource");
        QTest::addColumn<quint64>("fetch");
        QTest::addColumn<QString>("shown");

        // Three fetches of shop A had started when the change ended.
        QTest::newRow("not held: the source's status at once")
            << true << false << QString() << quint64(0) << "processing";
        QTest::newRow("held: a fetch started before it ended confirms nothing")
            << true << true << shopA << quint64(3) << "accepted";
        QTest::newRow("held: a fetch started after it ended shows the source's status")
            << true << true << shopA << quint64(4) << "processing";
        QTest::newRow("held: another source's fetch confirms nothing")
            << true << true << shopB << quint64(9) << "accepted";
        QTest::newRow("under way: no fetch confirms it")
            << false << false << shopA << quint64(9) << "accepted";
    }
    void overrideShowsUntilConfirmed() {
        QFETCH(bool, ends);
        QFETCH(bool, held);
        QFETCH(QString, fetchedSource);
        QFETCH(quint64, fetch);
        QFETCH(QString, shown);

        QHash<QString, quint64> fetchesStarted{{shopA, 1}, {shopB, 9}};
        OrderBoard board([&](const QString& baseUrl) { return fetchesStarted.value(baseUrl); });
        const OrderPtr a1 = newOrder("A1", shopA, "2024-12-14 19:30:00");
        const QList<OrderList> sources{{a1}, {newOrder("B1", shopB, "2024-12-14 19:31:00")}};

        const QString key = board.beginOverride(a1, OrderAction::Accept);
        QCOMPARE(shownStatus(board.joined(sources), "A1"), "accepted");
        // Fetches that started while the change was under way do not confirm it.
        fetchesStarted[shopA] = 3;
        if (ends)
            board.endOverride(key, held);
        if (!fetchedSource.isEmpty())
            board.confirmOverrides(fetchedSource, fetch);

        const OrderList joined = board.joined(sources);
        QCOMPARE(shownStatus(joined, "A1"), shown);
        QCOMPARE(shownStatus(joined, "B1"), "processing");
        // The order the source sent is left as it was.
        QCOMPARE(a1->order_status.value_or(QString()), "processing");
    }

    // The shown order carries the due time staff chose; an action that changes no due time
    // keeps the source's.
    void overrideShowsTheChosenDueTime() {
        OrderBoard board([](const QString&) { return quint64(0); });
        const OrderPtr sent = newOrder("A1", shopA, "2024-12-14 19:30:00");
        auto chosen = std::make_shared<OrderModel>(*sent);
        chosen->order_for_time = QStringLiteral("2024-12-14 20:15:00");

        board.beginOverride(chosen, OrderAction::UpdateTime);
        OrderList joined = board.joined({{sent}});
        QCOMPARE(joined.first()->order_status.value_or(QString()), "accepted");
        QCOMPARE(joined.first()->order_for_time.value_or(QString()), "2024-12-14 20:15:00");

        board.beginOverride(sent, OrderAction::Complete);
        joined = board.joined({{sent}});
        QCOMPARE(joined.first()->order_status.value_or(QString()), "completed");
        QCOMPARE(joined.first()->order_for_time.value_or(QString()), "2024-12-14 19:45:00");
    }

    // changed() tells when the list shown differs: a change begins, or ends not held.
    void changedWhenTheShownListDiffers() {
        OrderBoard board([](const QString&) { return quint64(1); });
        QSignalSpy changed(&board, &OrderBoard::changed);
        const OrderPtr a1 = newOrder("A1", shopA, "2024-12-14 19:30:00");
        const OrderPtr a2 = newOrder("A2", shopA, "2024-12-14 19:32:00");

        const QString held = board.beginOverride(a1, OrderAction::Accept);
        const QString refused = board.beginOverride(a2, OrderAction::Accept);
        QCOMPARE(changed.size(), 2);
        board.endOverride(held, true);
        QCOMPARE(changed.size(), 2);
        board.endOverride(refused, false);
        QCOMPARE(changed.size(), 3);
        board.confirmOverrides(shopA, 2);
        QCOMPARE(changed.size(), 3);
        QCOMPARE(shownStatus(board.joined({{a1, a2}}), "A1"), "processing");
        // An unknown key changes nothing.
        board.endOverride(held, false);
        QCOMPARE(changed.size(), 3);
    }

    // Every source's orders in one list, newest first; the same id at two sources is two orders.
    void joinsSourcesNewestFirst() {
        OrderBoard board([](const QString&) { return quint64(0); });
        const QList<OrderList> sources{
            {newOrder("9001", shopA, "2024-12-14 19:30:00"),
             newOrder("A0", shopA, "2024-12-14 18:00:00")},
            {newOrder("9001", shopB, "2024-12-14 19:31:00")},
        };
        const OrderPtr changedAtB = sources.at(1).first();
        board.beginOverride(changedAtB, OrderAction::Complete);

        QStringList shown;
        for (const OrderPtr& order : board.joined(sources))
            shown.append(order->order_id.value_or(QString()) + "@" +
                         order->url.value_or(QString()) + " " +
                         order->order_status.value_or(QString()));
        QCOMPARE(shown,
                 (QStringList{"9001@" + shopB + " completed", "9001@" + shopA + " processing",
                              "A0@" + shopA + " processing"}));
    }
};

QTEST_MAIN(TestOrderBoard)
#include "test_order_board.moc"
