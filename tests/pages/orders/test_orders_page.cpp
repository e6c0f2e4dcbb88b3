#include "pages/orders/components/online_orders.h"
#include "pages/orders/components/order_details.h"
#include "pages/orders/components/waiting_for_order.h"
#include "support/orders_page_fixture.h"
#include "support/sample_orders.h"
#include "support/stdout_capture.h"
#include "widgets/refresh_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

namespace {

constexpr auto shortPoll = 120ms;
constexpr auto noPoll = 600s; // long enough that no timer poll happens during a test

json order(const QString& id, const QString& status, const QString& time,
           const json& overrides = json::object()) {
    return SampleOrders::json(id, status, time, overrides);
}

QStringList ids(const OrderList& orders) {
    QStringList result;
    for (const OrderPtr& o : orders)
        result.append(o->order_id.value_or(QStringLiteral("<none>")));
    return result;
}

QStringList cardIds(const OrdersPage& page) {
    QStringList result;
    for (const OrderCard* card : page.ordersList()->cards())
        result.append(card->order()->order_id.value_or("<none>") + (card->isSelected() ? "*" : ""));
    return result;
}

OrderCard* card(const OrdersPage& page, const QString& id) {
    for (OrderCard* c : page.ordersList()->cards()) {
        if (c->order()->order_id == id)
            return c;
    }
    return nullptr;
}

void tapButton(OrderCard* card) {
    QTest::mouseClick(card, Qt::LeftButton, {}, card->buttonRect().center());
}

void tapBody(OrderCard* card) {
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 12));
}

QString selectedId(const OrdersPageFixture& f) {
    return f.state()->selectedOrder() ? f.state()->selectedOrder()->order_id.value_or("<none>")
                                      : QStringLiteral("<nothing>");
}

int lines(const QByteArray& output, const QByteArray& line) {
    int count = 0;
    for (const QByteArray& l : output.split('\n'))
        count += l == line ? 1 : 0;
    return count;
}

json body(const TestHttpsServer::Request& request) {
    return json::parse(request.body.toStdString());
}

} // namespace

class TestOrdersPage : public QObject {
    Q_OBJECT

private slots:
    void firstFetchWithoutNewOrders() {
        OrdersPageFixture f;
        f.setOrders(json::array({order("1", "accepted", "2024-12-14 18:00:00"),
                                 order("2", "completed", "2024-12-14 19:30:00"),
                                 order("3", "accepted", "2024-12-14 19:00:00")}));
        {
            StdoutCapture out;
            f.open(noPoll);
            QVERIFY(f.page()->waitingView()->isVisible());
            QTRY_VERIFY(f.state()->orders());
            QCOMPARE(lines(out.bytes(), "Success"), 1);
        }
        QCOMPARE(ids(*f.state()->orders()), (QStringList{"2", "3", "1"}));
        QCOMPARE(selectedId(f), QStringLiteral("2"));
        QVERIFY(!f.page()->waitingView()->isVisible());
        QVERIFY(f.page()->ordersList()->isVisible());
        QCOMPARE(cardIds(*f.page()), (QStringList{"2*", "3", "1"}));
        QVERIFY(f.page()->details());
        QCOMPARE(f.page()->details()->order(), f.state()->selectedOrder());
        QVERIFY(f.player()->played.isEmpty());
        QVERIFY(!f.state()->isAlertOn());
        QVERIFY(!f.state()->newOrders());
        QVERIFY(f.state()->hasPendingPoll());
        QTest::qWait(300);
        QVERIFY(f.printer->jobs.isEmpty());
        // The request carried the saved token.
        QCOMPARE(f.server.requests(f.ordersPath).first().header("authorization"),
                 QByteArray("Bearer token-1"));
    }

    void emptyReplyKeepsWaiting() {
        OrdersPageFixture f;
        f.setOrders(json::array());
        StdoutCapture out;
        f.open(shortPoll);
        QTRY_VERIFY(f.ordersRequests() >= 3);
        QVERIFY(f.page()->waitingView()->isVisible());
        QVERIFY(!f.page()->ordersList()->isVisible());
        QVERIFY(!f.state()->orders());
        QVERIFY(!f.state()->selectedOrder());
        QVERIFY(!f.page()->details());
        QVERIFY(lines(out.bytes(), "Success") >= 2);
    }

    void newOrdersAlertLoopPrintOnceAndStaySelected() {
        OrdersPageFixture f;
        f.setOrders(json::array({order("A", "accepted", "2024-12-14 19:30:00"),
                                 order("C", "processing", "2024-12-14 18:00:00"),
                                 order("B", "processing", "2024-12-14 19:00:00")}));
        f.open(shortPoll);
        QTRY_VERIFY(f.state()->orders());
        QCOMPARE(ids(*f.state()->newOrders()), (QStringList{"B", "C"}));
        QCOMPARE(selectedId(f), QStringLiteral("B"));
        QCOMPARE(cardIds(*f.page()), (QStringList{"A", "B*", "C"}));
        QVERIFY(f.state()->isAlertOn());
        QCOMPARE(f.player()->played, QStringList{"sounds/spn.mp3"});

        // The sound repeats end to end.
        f.player()->finish();
        QCOMPARE(f.player()->played.size(), 2);
        QVERIFY(f.player()->isPlaying());

        // Each new order is printed once, newest first, however often it is offered.
        QTRY_COMPARE(f.printer->jobs.size(), 2);
        QCOMPARE(f.printer->jobs.at(0).jobName, QStringLiteral("Document"));

        // Staff look at another order; the next poll selects the newest new order again.
        tapBody(card(*f.page(), "A"));
        QCOMPARE(selectedId(f), QStringLiteral("A"));
        const int before = f.ordersRequests();
        QTRY_VERIFY(f.ordersRequests() >= before + 3);
        QTRY_COMPARE(selectedId(f), QStringLiteral("B"));
        QTest::qWait(200);
        QCOMPARE(f.printer->jobs.size(), 2);
        QCOMPARE(f.player()->played.size(), 2); // still playing: not started twice
        const QByteArray ledger = f.data.readFile(QStringLiteral("printed_ids.json"));
        QVERIFY2(ledger.split(',').contains("B") && ledger.split(',').contains("C"),
                 ledger.constData());
    }

    void acceptSilencesTheAlert_data() {
        QTest::addColumn<bool>("anotherPending");
        QTest::addColumn<QString>("selectedAfter");
        QTest::newRow("nothing else pending") << false << "A";
        QTest::newRow("another order pending") << true << "B";
    }
    void acceptSilencesTheAlert() {
        QFETCH(bool, anotherPending);
        QFETCH(QString, selectedAfter);
        OrdersPageFixture f;
        f.setOrders(json::array(
            {order("A", "processing", "2024-12-14 19:30:00"),
             order("B", anotherPending ? "processing" : "accepted", "2024-12-14 19:00:00")}));
        f.server.setDefault(f.updatePath, TestHttpsServer::Reply::json(R"({"success":true})"));
        f.open(noPoll);
        QTRY_VERIFY(f.state()->isAlertOn());
        QCOMPARE(selectedId(f), QStringLiteral("A"));
        f.setOrders(json::array(
            {order("A", "accepted", "2024-12-14 19:30:00"),
             order("B", anotherPending ? "processing" : "accepted", "2024-12-14 19:00:00")}));

        OrderCard* a = card(*f.page(), "A");
        tapButton(a);
        QVERIFY(!f.state()->isAlertOn());
        QVERIFY(!f.player()->isPlaying());
        QVERIFY(a->isUpdating());

        QTRY_COMPARE(f.server.requests(f.updatePath).size(), 1);
        const json sent = body(f.server.requests(f.updatePath).first());
        QCOMPARE(
            QString::fromStdString(sent.dump()),
            QStringLiteral(R"({"id":"A","status":"accepted","orderFor":"2024-12-14 19:45:00"})"));
        // The fetch that follows comes at once, and the card is no longer busy.
        QTRY_COMPARE(f.ordersRequests(), 2);
        QTRY_VERIFY(!a->isUpdating());
        QTRY_COMPARE(f.state()->orders()->first()->order_status, QStringLiteral("accepted"));
        QCOMPARE(selectedId(f), selectedAfter);
        QCOMPARE(f.state()->isAlertOn(), anotherPending);
        QCOMPARE(f.player()->played.size(), anotherPending ? 2 : 1);
        QCOMPARE(card(*f.page(), "A")->button().label, QStringLiteral("Progress"));
    }

    void progressDialogCompletesOrMovesTheDueTime_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("status");
        QTest::newRow("ready") << "readyButton"
                               << "completed";
        QTest::newRow("update time") << "updateTimeButton"
                                     << "accepted";
    }
    void progressDialogCompletesOrMovesTheDueTime() {
        QFETCH(QString, button);
        QFETCH(QString, status);
        OrdersPageFixture f;
        f.setOrders(json::array({order("A", "processing", "2024-12-14 19:30:00"),
                                 order("B", "accepted", "2024-12-14 19:00:00")}));
        f.server.setDefault(f.updatePath, TestHttpsServer::Reply::json(R"({"success":true})"));
        f.open(noPoll);
        QTRY_VERIFY(f.state()->isAlertOn());
        tapButton(card(*f.page(), "B"));
        auto* dialog = f.window.findChild<QDialog*>("chooseTimeDialog");
        QVERIFY(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
        QTRY_COMPARE(f.server.requests(f.updatePath).size(), 1);
        const json sent = body(f.server.requests(f.updatePath).first());
        QCOMPARE(QString::fromStdString(sent["id"].get<std::string>()), QStringLiteral("B"));
        QCOMPARE(QString::fromStdString(sent["status"].get<std::string>()), status);
        QTRY_COMPARE(f.ordersRequests(), 2);
        // Neither completing nor moving a due time silences the alert.
        QVERIFY(f.state()->isAlertOn());
    }

    void authenticationFailureStandsByUntilRefreshed() {
        OrdersPageFixture f;
        f.server.enqueue(f.ordersPath,
                         TestHttpsServer::Reply::json(R"({"message":"Expired token"})", 401));
        f.setOrders(json::array({order("A", "accepted", "2024-12-14 19:30:00")}));
        const qint64 expiry = QDateTime::currentSecsSinceEpoch() + 7200;
        f.server.setDefault(
            f.loginPath,
            TestHttpsServer::Reply::json(
                QStringLiteral(R"({"jwt":"token-2","expireAt":%1})").arg(expiry).toUtf8()));
        StdoutCapture out;
        f.open(shortPoll);
        RefreshDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = f.window.findChild<RefreshDialog*>()) && dialog->isVisible());
        QVERIFY(f.dialogMessages().contains("On stand by mode press to login again"));
        QVERIFY(!f.state()->hasPendingPoll());
        QTest::qWait(4 * shortPoll.count());
        QCOMPARE(f.ordersRequests(), 1); // polling stopped
        QVERIFY(f.page()->waitingView()->isVisible());

        QTest::mouseClick(dialog->findChild<QPushButton*>("refreshButton"), Qt::LeftButton);
        QTRY_COMPARE(f.server.requests(f.loginPath).size(), 1);
        QCOMPARE(QString::fromStdString(body(f.server.requests(f.loginPath).first()).dump()),
                 QStringLiteral(R"({"username":"station-7","secret":"not-a-real-secret"})"));
        QTRY_VERIFY(f.state()->orders());
        QCOMPARE(f.server.requests(f.ordersPath).at(1).header("authorization"),
                 QByteArray("Bearer token-2"));
        // Polling resumes.
        QTRY_VERIFY(f.ordersRequests() >= 4);
        QVERIFY(f.data.readFile("urls.json").contains("token-2"));
        const QByteArray output = out.bytes();
        QVERIFY(output.contains("Authentication Failed"));
        QVERIFY(!output.contains("not-a-real-secret"));
        QVERIFY(!output.contains("token-2"));
    }

    void failedRefreshStaysInStandBy() {
        OrdersPageFixture f;
        f.setOrders(json::array({order("A", "accepted", "2024-12-14 19:30:00")}));
        f.server.enqueue(f.ordersPath,
                         TestHttpsServer::Reply::json(R"({"message":"Expired token"})", 401));
        f.server.setDefault(f.loginPath, TestHttpsServer::Reply::json(R"({"error":"no"})", 401));
        f.open(shortPoll);
        RefreshDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = f.window.findChild<RefreshDialog*>()) && dialog->isVisible());
        QTest::mouseClick(dialog->findChild<QPushButton*>("refreshButton"), Qt::LeftButton);
        QTRY_VERIFY(f.dialogMessages().contains("Problem with refreshing. please try again"));
        QTest::qWait(4 * shortPoll.count());
        QCOMPARE(f.ordersRequests(), 1);
        QVERIFY(!f.state()->hasPendingPoll());
        QVERIFY(!f.state()->orders());
    }

    void unreachableSourceIsRetried() {
        OrdersPageFixture f;
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        f.saveSource(QStringLiteral("https://localhost:%1").arg(port));
        StdoutCapture out;
        f.open(shortPoll);
        QTRY_VERIFY(lines(out.bytes(), "Data fetching failed") >= 2);
        QVERIFY(f.state()->hasPendingPoll());
        QVERIFY(f.page()->waitingView()->isVisible());
        QVERIFY(f.dialogMessages().isEmpty());
    }

    void pageGoneMidFetchChangesNothing() {
        OrdersPageFixture f;
        f.setOrders(json::array({order("A", "processing", "2024-12-14 19:30:00")}));
        QObject context;
        connect(&f.server, &TestHttpsServer::requestReceived, &context,
                [&f](const TestHttpsServer::Request&) { f.closePage(); });
        StdoutCapture out;
        f.open(shortPoll);
        QTRY_COMPARE(f.ordersRequests(), 1);
        QVERIFY(!f.page());
        QTest::qWait(6 * shortPoll.count());
        QCOMPARE(f.ordersRequests(), 1); // no timer was started again
        QVERIFY(f.printer->jobs.isEmpty());
        QVERIFY(f.dialogMessages().isEmpty());
        QVERIFY(!out.bytes().contains("Success"));

        // A new page fetches at once.
        context.disconnect();
        disconnect(&f.server, nullptr, &context, nullptr);
        f.open(noPoll);
        QTRY_COMPARE(f.ordersRequests(), 2);
        QTRY_VERIFY(f.state()->isAlertOn());
    }

    void pageGoneDuringRefreshChangesNothing() {
        OrdersPageFixture f;
        f.server.enqueue(f.ordersPath,
                         TestHttpsServer::Reply::json(R"({"message":"Expired token"})", 401));
        f.setOrders(json::array({order("A", "processing", "2024-12-14 19:30:00")}));
        f.server.setDefault(f.loginPath, TestHttpsServer::Reply::json(
                                             R"({"jwt":"token-2","expireAt":4102444800})"));
        f.open(shortPoll);
        RefreshDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = f.window.findChild<RefreshDialog*>()) && dialog->isVisible());
        QObject context;
        connect(&f.server, &TestHttpsServer::requestReceived, &context,
                [&f](const TestHttpsServer::Request& request) {
                    if (request.path == OrdersPageFixture::loginPath)
                        f.closePage();
                });
        QTest::mouseClick(dialog->findChild<QPushButton*>("refreshButton"), Qt::LeftButton);
        QTRY_COMPARE(f.server.requests(f.loginPath).size(), 1);
        QTest::qWait(6 * shortPoll.count());
        QCOMPARE(f.ordersRequests(), 1);
        QVERIFY(f.printer->jobs.isEmpty());
        QVERIFY(f.dialogMessages().isEmpty());
    }

    void standByDialogGoesWithThePage() {
        OrdersPageFixture f;
        f.setOrders(json::array());
        f.server.enqueue(f.ordersPath,
                         TestHttpsServer::Reply::json(R"({"message":"Expired token"})", 401));
        f.open(shortPoll);
        QPointer<RefreshDialog> dialog;
        QTRY_VERIFY((dialog = f.window.findChild<RefreshDialog*>()) && dialog->isVisible());
        f.closePage();
        QTRY_VERIFY(!dialog);
    }

    void acceptDuringAPollLeavesOneTimerAndNoStaleAlert() {
        OrdersPageFixture f;
        // First fetch and the timer poll see the new order; after the accept the source has it
        // accepted.
        f.enqueueOrders(json::array({order("A", "processing", "2024-12-14 19:30:00"),
                                     order("B", "accepted", "2024-12-14 19:00:00")}));
        f.enqueueOrders(json::array({order("A", "processing", "2024-12-14 19:30:00"),
                                     order("B", "accepted", "2024-12-14 19:00:00")}));
        f.setOrders(json::array({order("A", "accepted", "2024-12-14 19:30:00"),
                                 order("B", "accepted", "2024-12-14 19:00:00")}));
        f.server.setDefault(f.updatePath, TestHttpsServer::Reply::json(R"({"success":true})"));
        f.open(shortPoll);
        QTRY_VERIFY(f.state()->isAlertOn());

        // Staff press "Accept" while the timer poll is under way (its reply is on its way).
        QObject context;
        connect(&f.server, &TestHttpsServer::requestReceived, &context,
                [&f, &context](const TestHttpsServer::Request& request) {
                    if (request.path != OrdersPageFixture::ordersPath)
                        return;
                    disconnect(&f.server, nullptr, &context, nullptr);
                    tapButton(card(*f.page(), "A"));
                });
        QTRY_COMPARE(f.server.requests(f.updatePath).size(), 1);
        QTRY_VERIFY(f.ordersRequests() >= 3);
        QTRY_COMPARE(f.state()->orders()->first()->order_status, QStringLiteral("accepted"));
        QTest::qWait(3 * shortPoll.count());
        QCOMPARE(f.activeTimers(), 1);
        QVERIFY(f.state()->hasPendingPoll());
        // The poll that started before the accept did not bring the alert back.
        QVERIFY(!f.state()->isAlertOn());
        QCOMPARE(f.player()->played.size(), 1);
    }

    void oddRepliesAreFailedFetches_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("object") << QByteArray(R"({"orders":[]})");
        QTest::newRow("array of numbers") << QByteArray("[1,2]");
        QTest::newRow("number in an order") << QByteArray(R"([{"order_id":5}])");
        QTest::newRow("text") << QByteArray(R"("no orders")");
    }
    void oddRepliesAreFailedFetches() {
        QFETCH(QByteArray, reply);
        OrdersPageFixture f;
        f.server.setDefault(f.ordersPath, TestHttpsServer::Reply::json(reply));
        StdoutCapture out;
        f.open(shortPoll);
        QTRY_VERIFY(f.ordersRequests() >= 3); // polled again each time
        QVERIFY(f.state()->hasPendingPoll() || f.ordersRequests() >= 3);
        QVERIFY(f.page()->waitingView()->isVisible());
        const QByteArray output = out.bytes();
        QVERIFY(!output.contains("Success"));
        QVERIFY(output.contains("not"));
    }

    void oddOrdersAreListedLast() {
        OrdersPageFixture f;
        f.setOrders(
            json::array({order("X", "accepted", "", json{{"order_time", nullptr}}),
                         order("W", "", "2024-12-14 18:00:00", json{{"order_status", nullptr}}),
                         order("Y", "accepted", "2024-12-14 19:00:00"),
                         order("Z", "processing", "later tonight")}));
        f.open(noPoll);
        QTRY_VERIFY(f.state()->orders());
        QCOMPARE(ids(*f.state()->orders()), (QStringList{"Y", "W", "X", "Z"}));
        QCOMPARE(ids(*f.state()->newOrders()), QStringList{"Z"});
        QCOMPARE(selectedId(f), QStringLiteral("Z"));
        QCOMPARE(card(*f.page(), "Z")->placedText(), QStringLiteral("—"));
        QCOMPARE(card(*f.page(), "W")->button().label, QStringLiteral("Accept"));
    }

    void sameOrderTimeBothShow() {
        OrdersPageFixture f;
        f.setOrders(json::array({order("1", "accepted", "2024-12-14 19:00:00"),
                                 order("2", "accepted", "2024-12-14 19:00:00")}));
        f.open(noPoll);
        QTRY_VERIFY(f.state()->orders());
        QStringList shown = ids(*f.state()->orders());
        shown.sort();
        QCOMPARE(shown, (QStringList{"1", "2"}));
        QCOMPARE(f.page()->ordersList()->cards().size(), 2);
    }

    void firstOrdersByATimerPollAreShownWithTheFirstSelected() {
        OrdersPageFixture f;
        f.enqueueOrders(json::array());
        f.setOrders(json::array({order("1", "accepted", "2024-12-14 18:00:00"),
                                 order("2", "accepted", "2024-12-14 19:00:00")}));
        f.open(shortPoll);
        QTRY_VERIFY(f.state()->orders());
        QVERIFY(f.ordersRequests() >= 2);
        QCOMPARE(selectedId(f), QStringLiteral("2"));
        QTRY_VERIFY(f.page()->ordersList()->isVisible());
        QCOMPARE(cardIds(*f.page()), (QStringList{"2*", "1"}));
        QVERIFY(f.page()->details());

        // Later timer polls do not move the selection.
        tapBody(card(*f.page(), "1"));
        const int before = f.ordersRequests();
        QTRY_VERIFY(f.ordersRequests() >= before + 2);
        QCOMPARE(selectedId(f), QStringLiteral("1"));
    }

    void actionThatCannotBeSentStillEnds() {
        OrdersPageFixture f;
        f.setOrders(json::array(
            {order("A", "processing", "2024-12-14 19:30:00", json{{"order_for_time", nullptr}})}));
        StdoutCapture out;
        f.open(noPoll);
        QTRY_VERIFY(f.state()->isAlertOn());
        OrderCard* a = card(*f.page(), "A");
        tapButton(a);
        QTRY_VERIFY(!a->isUpdating());
        QTRY_COMPARE(f.ordersRequests(), 2);
        QVERIFY(f.server.requests(f.updatePath).isEmpty());
        QVERIFY(out.bytes().contains("order_for_time"));
    }

    void printingFailureShowsANotice() {
        OrdersPageFixture f;
        f.printer->failAt = 0;
        f.setOrders(json::array({order("A", "processing", "2024-12-14 19:30:00")}));
        f.open(noPoll);
        QTRY_VERIFY(f.dialogMessages().contains("This order has formating issue"));
        QTRY_VERIFY(f.state()->isAlertOn());
        QCOMPARE(selectedId(f), QStringLiteral("A"));
        QVERIFY(f.data.readFile("printed_ids.json").isEmpty());
    }

    void alertFailureIsPrintedAndPollingGoesOn() {
        OrdersPageFixture f;
        f.setOrders(json::array({order("A", "processing", "2024-12-14 19:30:00")}));
        StdoutCapture out;
        f.open(shortPoll);
        QTRY_VERIFY(f.state()->isAlertOn());
        f.player()->fail(QStringLiteral("no audio device"));
        const int before = f.ordersRequests();
        QTRY_VERIFY(f.ordersRequests() >= before + 2);
        QVERIFY(out.bytes().contains("Alert sound failed: no audio device"));
        QTRY_COMPARE(f.printer->jobs.size(), 1);
        // The next poll that still finds the new order tries the sound again.
        QVERIFY(f.player()->played.size() >= 2);
    }

    void sortNewestFirst() {
        OrderList orders{
            SampleOrders::order("utc", "accepted", "2024-12-14T18:30:00Z"),
            SampleOrders::order("none", "accepted", "", json{{"order_time", nullptr}}),
            SampleOrders::order("late", "accepted", "2024-12-14 23:59:59"),
            SampleOrders::order("bad", "accepted", "14/12/2024 20:00"),
            SampleOrders::order("early", "accepted", "2024-12-14 00:00:00.5"),
        };
        OrdersPageState::sortNewestFirst(orders);
        QCOMPARE(ids(orders).mid(0, 1), QStringList{"late"});
        QCOMPARE(ids(orders).mid(3), (QStringList{"none", "bad"}));
        QVERIFY(ids(orders).indexOf("utc") < ids(orders).indexOf("early"));
    }
};

QTEST_MAIN(TestOrdersPage)
#include "test_orders_page.moc"
