#include "common/date_time.h"
#include "common/errors.h"
#include "pages/orders/components/online_orders.h"
#include "pages/orders/components/order_details.h"
#include "pages/orders/components/waiting_for_order.h"
#include "services/printer_service.h"
#include "support/disk_full.h"
#include "support/fixed_clock.h"
#include "support/orders_page_fixture.h"
#include "support/sample_orders.h"
#include "support/stdout_capture.h"
#include "widgets/refresh_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;
using Fake = FakeOrderSource;

namespace {

constexpr auto noPoll = 600s; // no timer runs out during a test: the test makes polls due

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

// A fake source whose only shop answers with these orders.
std::shared_ptr<Fake> shopWith(const json& orders) {
    auto source = std::make_shared<Fake>();
    source->answer = {Fake::answered(Fake::shopA, orders)};
    return source;
}

// Opens the page on the fake source; true once its first fetch has ended (or, when polls are
// held, has been asked).
bool openOn(OrdersPageFixture& f, const std::shared_ptr<Fake>& source) {
    f.open(noPoll, source);
    return QTest::qWaitFor([&] {
        return source->holdPolls ? source->heldPolls() == 1 : f.intake()->hasPendingPoll();
    });
}

// Every print and ledger write under way has ended.
bool printsEnded(const OrdersPageFixture& f) {
    return QTest::qWaitFor([&f] { return f.printerService.callsUnderWay() == 0; });
}

RefreshDialog* standBy(const OrdersPageFixture& f) {
    RefreshDialog* dialog = f.window.findChild<RefreshDialog*>();
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

const HealthRecord* sourceHealth(const OrdersPageFixture& f, const QString& url) {
    for (const SourceHealth& one : f.health.sources()) {
        if (one.baseUrl == url)
            return &one.record;
    }
    return nullptr;
}

} // namespace

class TestOrdersPage : public QObject {
    Q_OBJECT

private slots:
    // Real HTTPS: the saved token goes out and the first list is shown.
    void firstFetchWithoutNewOrders() {
        OrdersPageFixture f;
        f.setOrders(json::array({order("1", "accepted", "2024-12-14 18:00:00"),
                                 order("2", "completed", "2024-12-14 19:30:00"),
                                 order("3", "accepted", "2024-12-14 19:00:00")}));
        {
            StdoutCapture out;
            f.open(noPoll);
            QVERIFY(f.page()->waitingView()->isVisible());
            QTRY_VERIFY(f.intake()->orders());
            QCOMPARE(lines(out.bytes(), "Success"), 1);
        }
        QCOMPARE(ids(*f.intake()->orders()), (QStringList{"2", "3", "1"}));
        QCOMPARE(selectedId(f), QStringLiteral("2"));
        QVERIFY(!f.page()->waitingView()->isVisible());
        QVERIFY(f.page()->ordersList()->isVisible());
        QCOMPARE(cardIds(*f.page()), (QStringList{"2*", "3", "1"}));
        QVERIFY(f.page()->details());
        QCOMPARE(f.page()->details()->order(), f.state()->selectedOrder());
        QVERIFY(f.player()->played.isEmpty());
        QVERIFY(!f.intake()->isAlertOn());
        QVERIFY(!f.intake()->newOrders());
        QVERIFY(f.intake()->hasPendingPoll());
        QVERIFY(printsEnded(f));
        QVERIFY(f.printer->jobs.isEmpty());
        QCOMPARE(f.server.requests(f.ordersPath).first().header("authorization"),
                 QByteArray("Bearer token-1"));
        QVERIFY(sourceHealth(f, f.server.baseUrl()));
        QCOMPARE(f.health.levelOf(*sourceHealth(f, f.server.baseUrl())), HealthLevel::Fine);
    }

    void emptyReplyKeepsWaiting() {
        OrdersPageFixture f;
        auto source = shopWith(json::array());
        StdoutCapture out;
        QVERIFY(openOn(f, source));
        f.poll();
        f.poll();
        QCOMPARE(source->polls, 3);
        QVERIFY(f.intake()->hasPendingPoll());
        QVERIFY(f.page()->waitingView()->isVisible());
        QVERIFY(!f.page()->ordersList()->isVisible());
        QVERIFY(!f.intake()->orders());
        QVERIFY(!f.state()->selectedOrder());
        QVERIFY(!f.page()->details());
        QCOMPARE(lines(out.bytes(), "Success"), 3);
    }

    void newOrdersAlertLoopPrintOnceAndStaySelected() {
        OrdersPageFixture f;
        auto clock = std::make_shared<FixedClock>(QDateTime::currentDateTime());
        f.intakeClock = clock;
        auto source = shopWith(json::array({order("A", "accepted", "2024-12-14 19:30:00"),
                                            order("C", "processing", "2024-12-14 18:00:00"),
                                            order("B", "processing", "2024-12-14 19:00:00")}));
        QVERIFY(openOn(f, source));
        QCOMPARE(ids(*f.intake()->newOrders()), (QStringList{"B", "C"}));
        QCOMPARE(selectedId(f), QStringLiteral("B"));
        // The orders waiting to be accepted head the list, newest first, above the newer A.
        QCOMPARE(cardIds(*f.page()), (QStringList{"B*", "C", "A"}));
        QVERIFY(f.intake()->isAlertOn());
        QCOMPARE(f.player()->played, QStringList{"sounds/spn.mp3"});

        // The sound repeats end to end, and a sound that played says it can be heard.
        f.player()->finish();
        QCOMPARE(f.player()->played.size(), 2);
        QVERIFY(f.player()->isPlaying());
        QCOMPARE(f.health.soundLevel(), HealthLevel::Fine);
        QVERIFY(f.health.sound().lastSuccess);
        // A sound that plays to its end where nothing can be heard keeps the light red.
        f.player()->notHeard = QStringLiteral("No audio output device");
        f.player()->finish();
        QCOMPARE(f.health.soundLevel(), HealthLevel::Down);
        QCOMPARE(f.health.sound().problem, QStringLiteral("No audio output device"));
        f.player()->notHeard.reset();
        f.player()->finish();
        QCOMPARE(f.health.soundLevel(), HealthLevel::Fine);
        QCOMPARE(f.player()->played.size(), 4);

        // Each new order is printed once, newest first, however often it is offered.
        QTRY_COMPARE(f.printer->jobs.size(), 2);
        // The job names its order, so the station finds it again in the queue after a restart.
        QCOMPARE(f.printer->jobs.at(0).jobName, QStringLiteral("Order B from https://a.shop.test"));
        QVERIFY(printsEnded(f));
        QVERIFY(f.health.printer().lastSuccess);

        // Staff look at another order: for a minute the polls leave it in the details panel,
        // then the next poll selects the newest new order again.
        tapBody(card(*f.page(), "A"));
        QCOMPARE(selectedId(f), QStringLiteral("A"));
        f.poll();
        clock->set(clock->now().addSecs(59));
        f.poll();
        QCOMPARE(selectedId(f), QStringLiteral("A"));
        clock->set(clock->now().addSecs(1));
        f.poll();
        QCOMPARE(selectedId(f), QStringLiteral("B"));
        QVERIFY(printsEnded(f));
        QCOMPARE(f.printer->jobs.size(), 2);
        QCOMPARE(f.player()->played.size(), 4); // still playing: not started twice
        const QByteArray ledger = f.data.readFile(QStringLiteral("printed_ids.json"));
        QVERIFY2(ledger.split(',').contains("B") && ledger.split(',').contains("C"),
                 ledger.constData());
    }

    // Real HTTPS: the accept goes out with its body, and the fetch after it shows its effect.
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
        QTRY_VERIFY(f.intake()->isAlertOn());
        QCOMPARE(selectedId(f), QStringLiteral("A"));
        f.setOrders(json::array(
            {order("A", "accepted", "2024-12-14 19:30:00"),
             order("B", anotherPending ? "processing" : "accepted", "2024-12-14 19:00:00")}));

        OrderCard* a = card(*f.page(), "A");
        tapButton(a);
        QVERIFY(!f.intake()->isAlertOn());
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
        QTRY_COMPARE(f.intake()->orders()->first()->order_status, QStringLiteral("accepted"));
        // A shows accepted at once; the fetch's answer may come a little later.
        QTRY_COMPARE(selectedId(f), selectedAfter);
        QTRY_COMPARE(f.intake()->isAlertOn(), anotherPending);
        QTRY_COMPARE(f.player()->played.size(), anotherPending ? 2 : 1);
        QCOMPARE(card(*f.page(), "A")->button().label, QStringLiteral("Progress"));
    }

    void progressDialogCompletesOrMovesTheDueTime_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("action");
        QTest::newRow("ready") << "readyButton" << int(OrderAction::Complete);
        QTest::newRow("update time") << "updateTimeButton" << int(OrderAction::UpdateTime);
    }
    void progressDialogCompletesOrMovesTheDueTime() {
        QFETCH(QString, button);
        QFETCH(int, action);
        OrdersPageFixture f;
        auto source = shopWith(json::array({order("A", "processing", "2024-12-14 19:30:00"),
                                            order("B", "accepted", "2024-12-14 19:00:00")}));
        QVERIFY(openOn(f, source));
        QVERIFY(f.intake()->isAlertOn());
        tapButton(card(*f.page(), "B"));
        auto* dialog = f.window.findChild<QDialog*>("chooseTimeDialog");
        QVERIFY(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
        QTRY_COMPARE(source->polls, 2);
        QCOMPARE(source->actions.size(), 1);
        QCOMPARE(source->actions.first().first, QStringLiteral("B"));
        QCOMPARE(int(source->actions.first().second), action);
        // Neither completing nor moving a due time silences the alert.
        QVERIFY(f.intake()->isAlertOn());
    }

    // A refused token: the station logs in again by itself at once and fetches; no dialog.
    // Real HTTPS end to end, with the station's own login.
    void refusedTokenIsRenewedWithoutAClick() {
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
        f.open(noPoll);
        QTRY_VERIFY(f.intake()->orders());
        QCOMPARE(f.server.requests(f.loginPath).size(), 1);
        QCOMPARE(QString::fromStdString(body(f.server.requests(f.loginPath).first()).dump()),
                 QStringLiteral(R"({"username":"station-7","secret":"not-a-real-secret"})"));
        QCOMPARE(f.server.requests(f.ordersPath).at(1).header("authorization"),
                 QByteArray("Bearer token-2"));
        QVERIFY(f.data.readFile("urls.json").contains("token-2"));
        QVERIFY(!standBy(f));
        QVERIFY(f.intake()->refusedSources().isEmpty());
        QTRY_VERIFY(f.intake()->hasPendingPoll());
        const QByteArray output = out.bytes();
        QVERIFY(output.contains("Authentication Failed"));
        QVERIFY(!output.contains("not-a-real-secret"));
        QVERIFY(!output.contains("token-2"));
    }

    // The station's login fails: stand-by opens; polls go on and a login is tried again once
    // per poll interval; a success closes the dialog and fetches at once.
    void failedAutomaticLoginStandsByAndRetriesEachInterval() {
        OrdersPageFixture f;
        auto source = std::make_shared<Fake>();
        source->answer = {Fake::refused(Fake::shopA)};
        source->loginRefusedBy = {Fake::shopA};
        f.open(100ms, source, nullptr, false);
        QTRY_VERIFY(standBy(f));
        QVERIFY(f.dialogMessages().contains(OrdersPageState::standByMessage));
        QCOMPARE(f.intake()->refusedSources(), QSet<QString>{Fake::shopA});
        QCOMPARE(f.health.levelOf(*sourceHealth(f, Fake::shopA)), HealthLevel::Down);
        // Polling goes on, one login attempt per interval, one dialog.
        QTRY_VERIFY(source->logins.size() >= 3);
        QVERIFY(source->logins.size() <= source->sourcePolls.value(Fake::shopA));
        QCOMPARE(f.window.findChildren<RefreshDialog*>().size(), 1);

        // The shop takes the login again.
        source->loginRefusedBy.clear();
        source->onLoggedIn = [&source](const QString&) {
            source->answer = {Fake::answered(
                Fake::shopA, json::array({order("A", "processing", "2024-12-14 19:30:00")}))};
        };
        QPointer<RefreshDialog> dialog = standBy(f);
        QTRY_VERIFY(f.intake()->orders());
        QVERIFY(!f.state()->isStandByDialogOpen());
        QTRY_VERIFY(dialog.isNull()); // deleted once its opener has resumed
        QVERIFY(f.intake()->isAlertOn());
        QCOMPARE(source->loginsToAll, 0);
    }

    // The dialog's button keeps the all-or-nothing login of every source.
    void standByButtonLogsInToEverySource_data() {
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("logged in") << true;
        QTest::newRow("refused") << false;
    }
    void standByButtonLogsInToEverySource() {
        QFETCH(bool, succeeds);
        OrdersPageFixture f;
        auto source = std::make_shared<Fake>();
        source->answer = {Fake::refused(Fake::shopA)};
        source->loginRefusedBy = {Fake::shopA};
        source->loginToAllSucceeds = succeeds;
        QVERIFY(openOn(f, source));
        QTRY_VERIFY(standBy(f));
        source->answer = {Fake::answered(
            Fake::shopA, json::array({order("A", "accepted", "2024-12-14 19:30:00")}))};
        QTest::mouseClick(standBy(f)->findChild<QPushButton*>("refreshButton"), Qt::LeftButton);
        QTRY_COMPARE(source->loginsToAll, 1);
        if (succeeds) {
            QTRY_VERIFY(f.intake()->orders());
            QVERIFY(f.intake()->refusedSources().isEmpty());
            QVERIFY(f.dialogMessages().isEmpty());
        } else {
            QTRY_VERIFY(f.dialogMessages().contains(OrderIntake::refreshFailedText));
            QVERIFY(!f.intake()->orders());
        }
    }

    // Two shops: one refuses its token, the other's orders come in as usual; logins go only to
    // the refusing shop.
    void aRefusedSourceStopsNoOther() {
        OrdersPageFixture f;
        auto source = std::make_shared<Fake>();
        source->holdLogins = true;
        source->answer = {Fake::refused(Fake::shopA),
                          Fake::answered(Fake::shopB, json::array({order("B1", "processing",
                                                                         "2024-12-14 19:30:00")}))};
        QVERIFY(openOn(f, source));
        QCOMPARE(ids(*f.intake()->orders()), QStringList{"B1"});
        QCOMPARE(selectedId(f), QStringLiteral("B1"));
        QVERIFY(f.intake()->isAlertOn());
        QTRY_COMPARE(f.printer->jobs.size(), 1);
        QCOMPARE(source->logins, QStringList{Fake::shopA});
        QVERIFY(!standBy(f));
        QCOMPARE(f.health.levelOf(*sourceHealth(f, Fake::shopA)), HealthLevel::Down);
        QCOMPARE(f.health.levelOf(*sourceHealth(f, Fake::shopB)), HealthLevel::Fine);
        // While that login hangs, polls go on and start no second login to that shop.
        f.poll();
        QCOMPARE(source->polls, 2);
        QCOMPARE(source->logins.size(), 1);
        source->loginRefusedBy = {Fake::shopA};
        source->releaseLogin(Fake::shopA);
        QTRY_VERIFY(standBy(f));
        QVERIFY(printsEnded(f));
        QCOMPARE(f.printer->jobs.size(), 1);
    }

    // Each refused shop is logged in to on its own; one that hangs does not hold up another.
    void aHangingLoginDoesNotBlockAnother() {
        OrdersPageFixture f;
        auto source = std::make_shared<Fake>();
        source->holdLogins = true;
        source->answer = {Fake::refused(Fake::shopA), Fake::refused(Fake::shopB)};
        QVERIFY(openOn(f, source));
        QCOMPARE(source->logins, (QStringList{Fake::shopA, Fake::shopB}));
        source->answer = {Fake::refused(Fake::shopA),
                          Fake::answered(Fake::shopB, json::array({order("B1", "accepted",
                                                                         "2024-12-14 19:00")}))};
        source->releaseLogin(Fake::shopB);
        // B's login fetched at once; A's still hangs.
        QTRY_COMPARE(source->polls, 2);
        QTRY_COMPARE(f.intake()->refusedSources(), QSet<QString>{Fake::shopA});
        QCOMPARE(ids(*f.intake()->orders()), QStringList{"B1"});
        QCOMPARE(source->heldLogins(), 1);
        QVERIFY(!standBy(f));
        source->releaseLogin(Fake::shopA);
        QTRY_COMPARE(source->polls, 3);
        // Still refused: no second login within the poll interval.
        QCOMPARE(source->heldLogins(), 0);
        QCOMPARE(source->logins.size(), 2);
    }

    // A shop that fails keeps its last orders on the list; the others come in as usual, and the
    // failure is reported in plain words.
    void aFailingSourceHidesNothing() {
        OrdersPageFixture f;
        auto source = std::make_shared<Fake>();
        source->answer = {
            Fake::answered(Fake::shopA,
                           json::array({order("A1", "accepted", "2024-12-14 18:00:00")})),
            Fake::answered(Fake::shopB,
                           json::array({order("B1", "accepted", "2024-12-14 18:30:00")}))};
        QVERIFY(openOn(f, source));
        QCOMPARE(ids(*f.intake()->orders()), (QStringList{"B1", "A1"}));
        source->answer = {
            Fake::failed(Fake::shopA, QStringLiteral("HTTP 500")),
            Fake::answered(Fake::shopB,
                           json::array({order("B2", "processing", "2024-12-14 19:30:00"),
                                        order("B1", "accepted", "2024-12-14 18:30:00")}))};
        f.poll();
        QCOMPARE(ids(*f.intake()->orders()), (QStringList{"B2", "B1", "A1"}));
        QCOMPARE(selectedId(f), QStringLiteral("B2"));
        // Its orders say since when they are not current; the others say nothing.
        const QDateTime since = *f.intake()->notCurrentSince(Fake::shopA);
        QCOMPARE(card(*f.page(), "A1")->notCurrentText(),
                 QStringLiteral("not updated since %1").arg(formatClockTime(since.time())));
        QVERIFY(card(*f.page(), "B1")->notCurrentText().isEmpty());
        QVERIFY(f.intake()->isAlertOn());
        QTRY_COMPARE(f.printer->jobs.size(), 1);
        const HealthRecord* a = sourceHealth(f, Fake::shopA);
        QVERIFY(a);
        QCOMPARE(a->problem, QStringLiteral("HTTP 500"));
        QCOMPARE(f.health.levelOf(*a), HealthLevel::Failing);
        QVERIFY(f.dialogMessages().isEmpty());
        QVERIFY(f.intake()->hasPendingPoll());

        // A shop no longer saved leaves the report.
        source->answer = {Fake::answered(Fake::shopB, json::array())};
        f.poll();
        QVERIFY(!sourceHealth(f, Fake::shopA));
    }

    void unreachableSourceIsRetried() {
        OrdersPageFixture f;
        auto source = std::make_shared<Fake>();
        source->answer = {Fake::failed(Fake::shopA, "No answer from " + Fake::shopA)};
        StdoutCapture out;
        QVERIFY(openOn(f, source));
        f.poll();
        QCOMPARE(source->polls, 2);
        // Said when the failure starts, not at every try.
        QCOMPARE(lines(out.bytes(), "Data fetching failed"), 1);
        QVERIFY(f.intake()->hasPendingPoll());
        QVERIFY(f.page()->waitingView()->isVisible());
        QVERIFY(f.dialogMessages().isEmpty());
        QCOMPARE(sourceHealth(f, Fake::shopA)->problem, "No answer from " + Fake::shopA);
    }

    // The network comes back: a poll at once.
    void networkBackPollsAtOnce() {
        OrdersPageFixture f;
        auto source = shopWith(json::array());
        QVERIFY(openOn(f, source));
        f.network()->comeBack();
        QCOMPARE(source->polls, 2);
        QVERIFY(f.intake()->hasPendingPoll());
    }

    // The page goes while a fetch is under way: the intake goes on without it, prints and rings;
    // a new page shows the current list at once, without waiting for a poll.
    void pageGoneMidFetchTheIntakeGoesOn() {
        OrdersPageFixture f;
        auto source = shopWith(json::array({order("A", "processing", "2024-12-14 19:30:00"),
                                            order("B", "accepted", "2024-12-14 19:00:00")}));
        source->holdPolls = true;
        QVERIFY(openOn(f, source));
        f.closePage();
        source->releasePoll();
        QTRY_COMPARE(f.printer->jobs.size(), 1);
        QVERIFY(f.intake()->isAlertOn());
        QVERIFY(f.intake()->hasPendingPoll());

        OrdersPage* page = f.reopen();
        QCOMPARE(cardIds(*page), (QStringList{"A*", "B"}));
        QCOMPARE(selectedId(f), QStringLiteral("A"));
        QVERIFY(page->details());
        QCOMPARE(source->polls, 1);
        QVERIFY(printsEnded(f));
        QCOMPARE(f.printer->jobs.size(), 1);
    }

    // A login that ends after the page went: its fetch still comes in and prints.
    void pageGoneDuringALoginTheIntakeGoesOn() {
        OrdersPageFixture f;
        auto source = std::make_shared<Fake>();
        source->answer = {Fake::refused(Fake::shopA)};
        source->holdLogins = true;
        QVERIFY(openOn(f, source));
        QCOMPARE(source->heldLogins(), 1);
        source->answer = {Fake::answered(
            Fake::shopA, json::array({order("A", "processing", "2024-12-14 19:30:00")}))};
        f.closePage();
        source->releaseLogin(Fake::shopA);
        QTRY_COMPARE(f.printer->jobs.size(), 1);
        QCOMPARE(source->polls, 2);
        QVERIFY(f.intake()->refusedSources().isEmpty());
        QVERIFY(f.dialogMessages().isEmpty());
    }

    void standByDialogGoesWithThePage() {
        OrdersPageFixture f;
        auto source = std::make_shared<Fake>();
        source->answer = {Fake::refused(Fake::shopA)};
        source->loginRefusedBy = {Fake::shopA};
        QVERIFY(openOn(f, source));
        QPointer<RefreshDialog> dialog;
        QTRY_VERIFY((dialog = standBy(f)));
        f.closePage();
        QTRY_VERIFY(dialog.isNull());
    }

    // Staff accept while a timer poll is under way; that poll, answered after the accept with
    // the order still new, brings back neither the alert nor a second timer.
    void acceptDuringAPollLeavesOneTimerAndNoStaleAlert() {
        OrdersPageFixture f;
        const json pending = json::array({order("A", "processing", "2024-12-14 19:30:00"),
                                          order("B", "accepted", "2024-12-14 19:00:00")});
        const json accepted = json::array({order("A", "accepted", "2024-12-14 19:30:00"),
                                           order("B", "accepted", "2024-12-14 19:00:00")});
        auto source = shopWith(pending);
        QVERIFY(openOn(f, source));
        QVERIFY(f.intake()->isAlertOn());
        source->holdPolls = true;
        f.poll(); // under way
        tapButton(card(*f.page(), "A"));
        QVERIFY(!f.intake()->isAlertOn());
        // The shop is asked once at a time: the fetch after the accept waits for that poll.
        QTRY_COMPARE(source->actions.size(), 1);
        QCOMPARE(source->heldPolls(), 1);
        source->holdPolls = false;
        source->answer = {Fake::answered(Fake::shopA, accepted)};
        // Answered with the order still new: the staff's accept still shows.
        source->releasePoll(0, {Fake::answered(Fake::shopA, pending)});
        QTRY_COMPARE(source->sourcePolls.value(Fake::shopA), 3); // the fetch after the accept
        QTRY_VERIFY(f.intake()->hasPendingPoll());
        QVERIFY(!f.intake()->isAlertOn());
        QCOMPARE(f.intake()->orders()->first()->order_status, QStringLiteral("accepted"));
        QCOMPARE(f.player()->played.size(), 1);
    }

    // A poll that starts while an accept is under way and is answered before the accept ends
    // (the source still has the order new) does not bring the alert back.
    void pollDuringAnAcceptBringsNoAlertBack() {
        OrdersPageFixture f;
        const json pending = json::array({order("A", "processing", "2024-12-14 19:30:00")});
        auto source = shopWith(pending);
        source->holdActions = true;
        QVERIFY(openOn(f, source));
        tapButton(card(*f.page(), "A"));
        QCOMPARE(source->heldActions(), 1);
        f.poll();
        QCOMPARE(source->polls, 2);
        QVERIFY(!f.intake()->isAlertOn());
        QCOMPARE(f.player()->played.size(), 1);
        source->answer = {Fake::answered(
            Fake::shopA, json::array({order("A", "accepted", "2024-12-14 19:30:00")}))};
        source->releaseAction();
        QTRY_COMPARE(source->polls, 3);
        QTRY_COMPARE(f.intake()->orders()->first()->order_status, QStringLiteral("accepted"));
        QVERIFY(!f.intake()->isAlertOn());
    }

    // A shop is asked once at a time: polls asked for while its fetch is under way (the timer,
    // the network back) make one fetch right after it, and one timer is pending afterwards.
    void pollsOfOneSourceNeverOverlap() {
        OrdersPageFixture f;
        auto source = shopWith(json::array({order("A", "accepted", "2024-12-14 19:30:00")}));
        QVERIFY(openOn(f, source));
        source->holdPolls = true;
        f.poll();
        f.network()->comeBack();
        QCOMPARE(source->heldPolls(), 1);
        source->holdPolls = false;
        source->releasePoll(0);
        QTRY_COMPARE(source->sourcePolls.value(Fake::shopA), 3);
        QTRY_VERIFY(f.intake()->hasPendingPoll());
        QCOMPARE(source->sourcePolls.value(Fake::shopA), 3);
    }

    // Real HTTPS: a reply of the wrong shape is a failed fetch that names what is wrong, and
    // the next poll is scheduled.
    void oddRepliesAreFailedFetches_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("said");
        QTest::newRow("object") << QByteArray(R"({"orders":[]})") << "is not a JSON list";
        QTest::newRow("array of numbers") << QByteArray("[1,2]") << "is not valid: ";
        QTest::newRow("number in an order")
            << QByteArray(R"([{"order_id":5}])") << "is not valid: ";
        QTest::newRow("text") << QByteArray(R"("no orders")") << "is not a JSON list";
    }
    void oddRepliesAreFailedFetches() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, said);
        OrdersPageFixture f;
        f.server.setDefault(f.ordersPath, TestHttpsServer::Reply::json(reply));
        StdoutCapture out;
        f.open(noPoll);
        QTRY_VERIFY(f.intake()->hasPendingPoll());
        QCOMPARE(f.ordersRequests(), 1);
        f.poll();
        QTRY_COMPARE(f.ordersRequests(), 2);
        QTRY_VERIFY(f.intake()->hasPendingPoll()); // still polled after the second odd reply
        QVERIFY(f.page()->waitingView()->isVisible());
        const QByteArray output = out.bytes();
        QVERIFY(!output.contains("Success"));
        const QString expected =
            QStringLiteral("the orders reply of %1 %2").arg(f.server.baseUrl(), said);
        QVERIFY2(output.contains(expected.toUtf8()), output.constData());
        QCOMPARE(sourceHealth(f, f.server.baseUrl())->problem, QStringLiteral("Unreadable reply"));
    }

    void oddOrdersAreListedLast() {
        OrdersPageFixture f;
        auto source = shopWith(
            json::array({order("X", "accepted", "", json{{"order_time", nullptr}}),
                         order("W", "", "2024-12-14 18:00:00", json{{"order_status", nullptr}}),
                         order("Y", "accepted", "2024-12-14 19:00:00"),
                         order("Z", "processing", "later tonight")}));
        QVERIFY(openOn(f, source));
        QCOMPARE(ids(*f.intake()->orders()), (QStringList{"Y", "W", "X", "Z"}));
        QCOMPARE(ids(*f.intake()->newOrders()), QStringList{"Z"});
        QCOMPARE(selectedId(f), QStringLiteral("Z"));
        QCOMPARE(card(*f.page(), "Z")->placedText(), QStringLiteral("—"));
        QCOMPARE(card(*f.page(), "W")->button().label, QStringLiteral("Accept"));
    }

    void sameOrderTimeBothShow() {
        OrdersPageFixture f;
        auto source = shopWith(json::array({order("1", "accepted", "2024-12-14 19:00:00"),
                                            order("2", "accepted", "2024-12-14 19:00:00")}));
        QVERIFY(openOn(f, source));
        QStringList shown = ids(*f.intake()->orders());
        shown.sort();
        QCOMPARE(shown, (QStringList{"1", "2"}));
        QCOMPARE(f.page()->ordersList()->cards().size(), 2);
    }

    void firstOrdersByATimerPollAreShownWithTheFirstSelected() {
        OrdersPageFixture f;
        auto source = shopWith(json::array({order("1", "accepted", "2024-12-14 18:00:00"),
                                            order("2", "accepted", "2024-12-14 19:00:00")}));
        source->queued = {SourcesPoll{Fake::answered(Fake::shopA, json::array())}};
        QVERIFY(openOn(f, source));
        QVERIFY(!f.intake()->orders());
        f.poll();
        QVERIFY(f.intake()->orders());
        QCOMPARE(selectedId(f), QStringLiteral("2"));
        QVERIFY(f.page()->ordersList()->isVisible());
        QCOMPARE(cardIds(*f.page()), (QStringList{"2*", "1"}));
        QVERIFY(f.page()->details());

        // Later timer polls do not move the selection.
        tapBody(card(*f.page(), "1"));
        f.poll();
        f.poll();
        QCOMPARE(source->polls, 4);
        QCOMPARE(selectedId(f), QStringLiteral("1"));
    }

    // Real service: an order that cannot be sent still ends the card's wait, and a fetch follows.
    void actionThatCannotBeSentStillEnds() {
        OrdersPageFixture f;
        f.setOrders(json::array(
            {order("A", "processing", "2024-12-14 19:30:00", json{{"order_for_time", nullptr}})}));
        StdoutCapture out;
        f.open(noPoll);
        QTRY_VERIFY(f.intake()->isAlertOn());
        OrderCard* a = card(*f.page(), "A");
        tapButton(a);
        QTRY_VERIFY(!a->isUpdating());
        QTRY_COMPARE(f.ordersRequests(), 2);
        QVERIFY(f.server.requests(f.updatePath).isEmpty());
        QVERIFY(out.bytes().contains("The order cannot be updated (accept)"));
        QVERIFY(out.bytes().contains("order_for_time"));
    }

    // A failing printer: one notice however many polls offer the order, and the printer's
    // health says why.
    // An order made ready (or gone from the reply) leaves the list and the details panel with
    // it; an order that stays keeps its panel, showing its current record.
    void detailsFollowTheChosenOrder() {
        OrdersPageFixture f;
        auto source = shopWith(json::array({order("A", "accepted", "2024-12-14 19:30:00"),
                                            order("B", "accepted", "2024-12-14 19:00:00")}));
        QVERIFY(openOn(f, source));
        QCOMPARE(f.page()->details()->order()->order_id, QStringLiteral("A"));
        source->answer = {Fake::answered(
            Fake::shopA, json::array({order("A", "accepted", "2024-12-14 19:30:00",
                                            json{{"customer_name", "Ben Okafor"}}),
                                      order("B", "accepted", "2024-12-14 19:00:00")}))};
        f.poll();
        QTRY_COMPARE(f.page()->details()->order()->customer_name, QStringLiteral("Ben Okafor"));
        QCOMPARE(f.state()->selectedOrder(), f.intake()->orders()->first());

        source->answer = {Fake::answered(
            Fake::shopA, json::array({order("B", "accepted", "2024-12-14 19:00:00")}))};
        QTRY_VERIFY(f.intake()->hasPendingPoll());
        f.poll();
        QTRY_COMPARE(cardIds(*f.page()), QStringList{"B"});
        QVERIFY(!f.state()->selectedOrder());
        QVERIFY(!f.page()->details());
    }

    void printingFailureShowsOneNotice() {
        OrdersPageFixture f;
        f.printer->printers[0].isDefault = false; // no default printer: every print fails
        auto source = shopWith(json::array({order("A", "processing", "2024-12-14 19:30:00")}));
        QVERIFY(openOn(f, source));
        QVERIFY(printsEnded(f));
        f.poll();
        QVERIFY(printsEnded(f));
        f.poll();
        QVERIFY(printsEnded(f));
        QCOMPARE(f.dialogMessages(), QStringList{OrderIntake::printFailedText});
        QVERIFY(f.intake()->isAlertOn());
        QCOMPARE(selectedId(f), QStringLiteral("A"));
        QVERIFY(f.data.readFile("printed_ids.json").isEmpty());
        QCOMPARE(f.health.printerLevel(), HealthLevel::Failing);
        QVERIFY(!f.health.printer().problem.isEmpty());

        // Once the printer works, the order prints and the light is green again.
        f.printer->printers[0].isDefault = true;
        f.poll();
        QTRY_COMPARE(f.printer->jobs.size(), 1);
        QVERIFY(printsEnded(f));
        QCOMPARE(f.health.printerLevel(), HealthLevel::Fine);
    }

#ifdef ORVAK_HAS_DISK_FULL
    // The ledger cannot be written: the order prints once in this run, one notice names the
    // file, and the printer light is red.
    void unwritableLedgerPrintsOnceAndSaysSo() {
        OrdersPageFixture f;
        auto source = shopWith(json::array({order("A", "processing", "2024-12-14 19:30:00")}));
        source->holdPolls = true;
        QVERIFY(openOn(f, source));
        {
            DiskFull full;
            QVERIFY(full.active());
            source->releasePoll();
            QTRY_COMPARE(f.printer->jobs.size(), 1);
            QVERIFY(printsEnded(f));
        }
        source->holdPolls = false;
        f.poll();
        f.poll();
        QVERIFY(printsEnded(f));
        QCOMPARE(f.printer->jobs.size(), 1);
        const QStringList notices = f.dialogMessages();
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.first().contains(f.data.file(QStringLiteral("printed_ids.json"))),
                 qPrintable(notices.first()));
        QCOMPARE(f.health.printerLevel(), HealthLevel::Down);
    }
#endif

    void alertFailureIsPrintedAndPollingGoesOn() {
        OrdersPageFixture f;
        auto source = shopWith(json::array({order("A", "processing", "2024-12-14 19:30:00")}));
        StdoutCapture out;
        QVERIFY(openOn(f, source));
        QVERIFY(f.intake()->isAlertOn());
        f.player()->fail(QStringLiteral("no audio device"));
        QCOMPARE(f.health.soundLevel(), HealthLevel::Down);
        QCOMPARE(f.health.sound().problem, QStringLiteral("no audio device"));
        f.poll();
        f.poll();
        QCOMPARE(source->polls, 3);
        QVERIFY(out.bytes().contains("Alert sound failed: no audio device"));
        QTRY_COMPARE(f.printer->jobs.size(), 1);
        // The next poll that still finds the new order tries the sound again.
        QCOMPARE(f.player()->played.size(), 2);
    }

    // The sources file cannot be read: one notice naming it, polling goes on.
    void unreadableSourcesFileIsSaidOnce() {
        OrdersPageFixture f;
        auto source = std::make_shared<Fake>();
        source->throwOnPoll = [] {
            throw StoreFileError(QStringLiteral("urls.json"), QStringLiteral("not a JSON array"));
        };
        QVERIFY(openOn(f, source));
        f.poll();
        QCOMPARE(source->polls, 2);
        QCOMPARE(f.dialogMessages().size(), 1);
        QVERIFY(f.dialogMessages().first().contains("urls.json"));
        QVERIFY(f.intake()->hasPendingPoll());
    }

    void sortNewestFirst() {
        OrderList orders{
            SampleOrders::order("utc", "accepted", "2024-12-14T18:30:00Z"),
            SampleOrders::order("none", "accepted", "", json{{"order_time", nullptr}}),
            SampleOrders::order("late", "accepted", "2024-12-14 23:59:59"),
            SampleOrders::order("bad", "accepted", "14/12/2024 20:00"),
            SampleOrders::order("early", "accepted", "2024-12-14 00:00:00.5"),
        };
        OrderIntake::sortNewestFirst(orders);
        QCOMPARE(ids(orders).mid(0, 1), QStringList{"late"});
        QCOMPARE(ids(orders).mid(3), (QStringList{"none", "bad"}));
        QVERIFY(ids(orders).indexOf("utc") < ids(orders).indexOf("early"));
    }
};

QTEST_MAIN(TestOrdersPage)
#include "test_orders_page.moc"
