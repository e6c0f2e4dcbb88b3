// AutoAcceptor over a fake order source: each new order is claimed once per run, accepted with
// the card's action only after printing, and handed to staff when anything goes wrong.
#include "common/errors.h"
#include "services/auto_acceptor.h"
#include "support/await.h"
#include "support/fake_order_source.h"
#include "support/sample_orders.h"

#include <QTest>

namespace {

const QString placed = QStringLiteral("2026-12-16 19:05:00");

OrderPtr newOrder(const QString& id, const QString& url = FakeOrderSource::shopA) {
    return SampleOrders::order(id, QStringLiteral("processing"), placed, {}, url);
}

QStringList idsOf(const QList<AutoAcceptor::Failure>& failures) {
    QStringList ids;
    for (const AutoAcceptor::Failure& failure : failures)
        ids.append(failure.order->order_id.value_or(QString()));
    return ids;
}

QStringList idsOf(const OrderList& orders) {
    QStringList ids;
    for (const OrderPtr& order : orders)
        ids.append(order->order_id.value_or(QString()));
    return ids;
}

} // namespace

class TestAutoAcceptor : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeOrderSource> source;

private slots:
    void init() { source = std::make_shared<FakeOrderSource>(); }

    void offClaimsNothingAndLeavesEveryOrderToStaff() {
        AutoAcceptor acceptor(source);
        const OrderList orders{newOrder("7")};
        QVERIFY(acceptor.claim(orders).isEmpty());
        QVERIFY(acceptor.needsStaff(orders));
        QVERIFY(source->actions.isEmpty());
    }

    // Claimed once: the same order at later polls (also under the same id from another source
    // it is another order) is not claimed again.
    void eachOrderIsClaimedOncePerRun() {
        AutoAcceptor acceptor(source);
        acceptor.setEnabled(true);
        const OrderPtr first = newOrder("7");
        QCOMPARE(idsOf(acceptor.claim({first})), QStringList{"7"});
        QVERIFY(acceptor.claim({newOrder("7")}).isEmpty());
        QCOMPARE(idsOf(acceptor.claim({newOrder("7"), newOrder("8")})), QStringList{"8"});
        QCOMPARE(acceptor.claim({newOrder("7", FakeOrderSource::shopB)}).size(), 1);
        QVERIFY(!acceptor.needsStaff({first}));
        QVERIFY(source->actions.isEmpty()); // nothing is sent before printing
    }

    // After printing: Accept goes to the source for each order; a failed reply or an order that
    // cannot be sent is handed to staff with plain words, the others are not.
    void acceptsThePrintedOrdersWithTheCardsAction_data() {
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QStringList>("failed");
        QTest::newRow("all accepted") << QStringList{} << QStringList{};
        QTest::newRow("one refused") << QStringList{"8"} << QStringList{"8"};
        QTest::newRow("all refused") << QStringList{"7", "8"} << QStringList{"7", "8"};
    }
    void acceptsThePrintedOrdersWithTheCardsAction() {
        QFETCH(QStringList, failing);
        QFETCH(QStringList, failed);
        source->actionFailsFor = failing;
        AutoAcceptor acceptor(source);
        acceptor.setEnabled(true);
        const OrderList orders{newOrder("7"), newOrder("8")};
        const OrderList claimed = acceptor.claim(orders);

        const QList<AutoAcceptor::Failure> failures = await(acceptor.acceptPrinted(claimed));
        QCOMPARE(source->actions.size(), 2);
        for (const auto& [id, action] : std::as_const(source->actions))
            QVERIFY2(action == OrderAction::Accept, qPrintable(id));
        QCOMPARE(source->actions[0].first, QStringLiteral("7"));
        QCOMPARE(source->actions[1].first, QStringLiteral("8"));
        QCOMPARE(idsOf(failures), failed);
        for (const AutoAcceptor::Failure& failure : failures) {
            QCOMPARE(failure.problem,
                     QStringLiteral("Automatic accept failed for order %1: %2")
                         .arg(*failure.order->order_id, FakeOrderSource::actionFailure));
        }
        QCOMPARE(acceptor.needsStaff(orders), !failed.isEmpty());
        // Never a second time in this run, whatever happened.
        QVERIFY(acceptor.claim(orders).isEmpty());
    }

    void anOrderThatCannotBeSentGoesToStaff() {
        // The station's own source throws for an order without a due time; so does this one.
        struct Throwing : FakeOrderSource {
            QCoro::Task<Result<nlohmann::ordered_json>> sendAction(OrderPtr, OrderAction) override {
                throw MissingValueError(QStringLiteral("order_for_time"));
                co_return Result<nlohmann::ordered_json>::ok({});
            }
        };
        AutoAcceptor throwing(std::make_shared<Throwing>());
        throwing.setEnabled(true);
        const OrderList orders{newOrder("9")};
        const QList<AutoAcceptor::Failure> failures =
            await(throwing.acceptPrinted(throwing.claim(orders)));
        QCOMPARE(idsOf(failures), QStringList{"9"});
        QCOMPARE(failures.first().problem,
                 QStringLiteral(
                     "Automatic accept failed for order 9: missing value \"order_for_time\""));
        QVERIFY(throwing.needsStaff(orders));
    }

    void printingFailedAcceptsNothing() {
        AutoAcceptor acceptor(source);
        acceptor.setEnabled(true);
        const OrderList orders{newOrder("7")};
        const QList<AutoAcceptor::Failure> failures =
            acceptor.printingFailed(acceptor.claim(orders), QStringLiteral("No default printer"));
        QCOMPARE(failures.first().problem,
                 QStringLiteral("Automatic accept failed for order 7: receipt not printed (No "
                                "default printer)"));
        QVERIFY(source->actions.isEmpty());
        QVERIFY(acceptor.needsStaff(orders));
        QVERIFY(acceptor.claim(orders).isEmpty());
    }

    // An accept the source took but that did not hold: still new at a later poll. Told once;
    // an order still being printed is no failure.
    void stillNewAfterTheAcceptIsAFailureToldOnce() {
        AutoAcceptor acceptor(source);
        acceptor.setEnabled(true);
        const OrderList sent{newOrder("7")};
        QVERIFY(await(acceptor.acceptPrinted(acceptor.claim(sent))).isEmpty());
        const OrderList printing = acceptor.claim({newOrder("8")});
        QCOMPARE(printing.size(), 1);

        const OrderList poll{newOrder("7"), newOrder("8")};
        const QList<AutoAcceptor::Failure> failures = acceptor.stillNew(poll);
        QCOMPARE(idsOf(failures), QStringList{"7"});
        QCOMPARE(failures.first().problem,
                 QStringLiteral("Automatic accept failed for order 7: still new at the source"));
        QVERIFY(acceptor.needsStaff(poll));
        QVERIFY(acceptor.stillNew(poll).isEmpty());
        QCOMPARE(source->actions.size(), 1);
    }

    void anAcceptorGoneMeanwhileEndsQuietly() {
        source->holdActions = true;
        auto acceptor = std::make_unique<AutoAcceptor>(source);
        acceptor->setEnabled(true);
        QCoro::Task<QList<AutoAcceptor::Failure>> task =
            acceptor->acceptPrinted(acceptor->claim({newOrder("7"), newOrder("8")}));
        QTRY_COMPARE(source->heldActions(), 1);
        acceptor.reset();
        source->releaseAction();
        QVERIFY(await(std::move(task)).isEmpty());
        QCOMPARE(source->actions.size(), 1); // the second order is not sent
    }
};

QTEST_MAIN(TestAutoAcceptor)
#include "test_auto_acceptor.moc"
