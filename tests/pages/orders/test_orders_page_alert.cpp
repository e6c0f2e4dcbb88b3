// The orders page's alert that does not depend on sound: the flashing banner and cards, the
// window brought to the front, and the sound light when the alert cannot be heard.
#include "pages/orders/components/alert_banner.h"
#include "pages/orders/components/health_band.h"
#include "pages/orders/components/online_orders.h"
#include "services/station_health.h"
#include "support/fixed_clock.h"
#include "support/orders_page_fixture.h"
#include "support/sample_orders.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

namespace {

constexpr auto shortPoll = 120ms;
constexpr auto noPoll = 600s; // long enough that no timer poll happens during a test

json order(const QString& id, const QString& status, const QString& time) {
    return SampleOrders::json(id, status, time);
}

OrderCard* card(const OrdersPage& page, const QString& id) {
    for (OrderCard* c : page.ordersList()->cards()) {
        if (c->order()->order_id == id)
            return c;
    }
    return nullptr;
}

// The banner's face and each card's tint at every flash.
struct FlashLog {
    QList<bool> banner;
    QList<bool> newCard;
    QList<bool> otherCard;
};

} // namespace

class TestOrdersPageAlert : public QObject {
    Q_OBJECT

private slots:
    // While the alert is on the banner and the new orders' cards flash in step; other cards stay
    // plain. Accepting ends the alert: the banner goes and the list gets its room back once the
    // tapped card is no longer held.
    void bannerAndNewCardsFlashUntilAccepted_data() {
        QTest::addColumn<int>("newOrders");
        QTest::addColumn<QString>("bannerText");
        QTest::newRow("one new order") << 1 << "NEW ORDER \u2013 accept it to stop the alert";
        QTest::newRow("two new orders") << 2 << "2 NEW ORDERS \u2013 accept them to stop the alert";
    }
    void bannerAndNewCardsFlashUntilAccepted() {
        QFETCH(int, newOrders);
        QFETCH(QString, bannerText);
        OrdersPageFixture f;
        const QString secondStatus = newOrders == 2 ? "processing" : "accepted";
        f.setOrders(json::array({order("A", "processing", "2024-12-14 19:30:00"),
                                 order("B", secondStatus, "2024-12-14 19:20:00"),
                                 order("C", "completed", "2024-12-14 19:00:00")}));
        f.server.setDefault(f.updatePath, TestHttpsServer::Reply::json(R"({"success":true})"));
        OrdersPage* page = f.open(noPoll);
        AlertBanner* banner = page->alertBanner();
        QVERIFY(!banner->isVisible());
        const int fullListHeight = int(f.window.height() * 0.9);

        QTRY_VERIFY(f.intake()->isAlertOn());
        QVERIFY(banner->isVisible());
        QVERIFY(banner->isFlashing());
        QCOMPARE(banner->text(), bannerText);
        QCOMPARE(page->ordersList()->height(),
                 fullListHeight - AlertBanner::bannerHeight - AlertBanner::bannerGap);
        // The banner lies over the list.
        QVERIFY(banner->mapTo(page, QPoint(0, banner->height())).y() <=
                page->ordersList()->mapTo(page, QPoint(0, 0)).y());

        FlashLog log;
        connect(banner, &AlertBanner::flashed, this, [&](bool lit) {
            log.banner.append(lit);
            log.newCard.append(card(*page, "A")->isAlertLit());
            log.otherCard.append(card(*page, "C")->isAlertLit());
        });
        QTRY_VERIFY(log.banner.count(true) >= 2 && log.banner.count(false) >= 2);
        QCOMPARE(log.newCard, log.banner);
        QVERIFY(!log.otherCard.contains(true));
        QCOMPARE(card(*page, "B")->isAlertLit(), newOrders == 2 && banner->isLit());
        disconnect(banner, &AlertBanner::flashed, this, nullptr);

        // Accept every new order.
        f.setOrders(json::array({order("A", "accepted", "2024-12-14 19:30:00"),
                                 order("B", "accepted", "2024-12-14 19:20:00"),
                                 order("C", "completed", "2024-12-14 19:00:00")}));
        const QStringList toAccept = newOrders == 2 ? QStringList{"A", "B"} : QStringList{"A"};
        for (const QString& id : toAccept) {
            OrderCard* c = card(*page, id);
            QTest::mouseClick(c, Qt::LeftButton, {}, c->buttonRect().center());
        }
        QVERIFY(!f.intake()->isAlertOn());
        QTRY_VERIFY(!banner->isVisible());
        QVERIFY(!banner->isFlashing());
        QTRY_COMPARE(f.intake()->orders()->first()->order_status, QStringLiteral("accepted"));
        QVERIFY(!banner->isVisible());
        for (OrderCard* c : page->ordersList()->cards())
            QVERIFY(!c->isAlertLit());
        // Once the tapped card is no longer held, the list takes the banner's room.
        QTRY_VERIFY(!page->ordersList()->heldCard());
        QTRY_COMPARE(page->ordersList()->height(), fullListHeight);
    }

    // A new order brings the window back from minimised as it was, or from behind another
    // window, raised and active.
    void newOrderBringsTheWindowToTheFront_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<Qt::WindowState>("restoredAs");
        QTest::newRow("minimised from normal") << "minimised" << Qt::WindowNoState;
        QTest::newRow("minimised from maximised") << "maximised" << Qt::WindowMaximized;
        QTest::newRow("behind another window") << "behind" << Qt::WindowNoState;
    }
    void newOrderBringsTheWindowToTheFront() {
        QFETCH(QString, how);
        QFETCH(Qt::WindowState, restoredAs);
        OrdersPageFixture f;
        f.setOrders(json::array({order("A", "accepted", "2024-12-14 19:30:00")}));
        f.open(shortPoll);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QTRY_VERIFY(f.intake()->orders());

        QWidget other;
        other.resize(400, 300);
        if (how == QLatin1String("maximised"))
            f.window.showMaximized();
        if (how == QLatin1String("behind")) {
            other.show();
            other.activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), &other);
        } else {
            f.window.showMinimized();
            QTRY_VERIFY(f.window.isMinimized());
        }

        f.setOrders(json::array({order("N", "processing", "2024-12-14 19:40:00"),
                                 order("A", "accepted", "2024-12-14 19:30:00")}));
        QTRY_VERIFY(f.intake()->isAlertOn());
        QTRY_VERIFY(!f.window.isMinimized());
        QCOMPARE(f.window.windowState() & ~Qt::WindowActive, Qt::WindowStates(restoredAs));
        QVERIFY(f.window.isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), &f.window);
    }

    // The alert player failing turns the sound light red at once, with the player's words.
    void soundFailureTurnsTheSoundLightRed() {
        OrdersPageFixture f;
        auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 16), QTime(21, 40)));
        StationHealth health(clock, 30s);
        health.soundPlayable();
        f.setOrders(json::array({order("A", "processing", "2024-12-14 19:30:00")}));
        f.open(noPoll, nullptr, &health);
        QTRY_VERIFY(f.intake()->isAlertOn());
        QCOMPARE(health.soundLevel(), HealthLevel::Fine);
        f.player()->fail(QStringLiteral("Could not open the audio device"));
        QCOMPARE(health.soundLevel(), HealthLevel::Down);
        QCOMPARE(health.sound().problem, QStringLiteral("Could not open the audio device"));
        // The banner keeps flashing: the order is still seen.
        QVERIFY(f.page()->alertBanner()->isFlashing());
    }

    // The alert follows what waits for staff: once no order is left to accept, however that came
    // about, the banner, its count, the cards' flash and the looping sound end at that poll.
    void alertEndsWhenNothingWaits_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("automatic accept switched on") << "automatic";
        QTest::newRow("accepted at the shop") << "shop";
        QTest::newRow("gone from the reply") << "gone";
    }
    void alertEndsWhenNothingWaits() {
        QFETCH(QString, how);
        OrdersPageFixture f;
        f.data.writeFile("station.json", R"({"autoAccept":false})");
        auto source = std::make_shared<FakeOrderSource>();
        const json waiting = json::array({order("A", "processing", "2024-12-14 19:30:00"),
                                          order("B", "processing", "2024-12-14 19:20:00"),
                                          order("C", "accepted", "2024-12-14 19:00:00")});
        source->answer = {FakeOrderSource::answered(FakeOrderSource::shopA, waiting)};
        f.open(noPoll, source, nullptr, std::nullopt);
        OrdersPage* page = f.page();
        QTRY_VERIFY(f.intake()->isAlertOn() && page->alertBanner()->isFlashing());
        QCOMPARE(page->alertBanner()->text(),
                 QStringLiteral("2 NEW ORDERS \u2013 accept them to stop the alert"));
        QVERIFY(f.player()->isPlaying());
        QTRY_VERIFY(card(*page, "A") && card(*page, "A")->isAlertLit());
        QTRY_VERIFY(f.intake()->hasPendingPoll());

        if (how == "automatic") {
            f.data.writeFile("station.json", R"({"autoAccept":true})");
        } else {
            source->answer = {FakeOrderSource::answered(
                FakeOrderSource::shopA,
                how == "shop" ? json::array({order("A", "accepted", "2024-12-14 19:30:00"),
                                             order("B", "accepted", "2024-12-14 19:20:00"),
                                             order("C", "accepted", "2024-12-14 19:00:00")})
                              : json::array({order("C", "accepted", "2024-12-14 19:00:00")}))};
        }
        if (how == "automatic")
            source->holdActions = true;
        const int polls = source->polls;
        const int stops = f.player()->stops;
        // The polls the shop had been asked when the alert ended.
        std::optional<int> pollsAtEnd;
        QObject watcher;
        QObject::connect(f.intake(), &OrderIntake::alertChanged, &watcher, [&] {
            if (!pollsAtEnd && !f.intake()->isAlertOn())
                pollsAtEnd = source->polls;
        });
        f.poll();
        QTRY_VERIFY(pollsAtEnd);
        QCOMPARE(*pollsAtEnd, polls + 1);
        QVERIFY(!page->alertBanner()->isVisible());
        QVERIFY(!page->alertBanner()->isFlashing());
        QVERIFY(f.intake()->waitingOrders().isEmpty());
        QVERIFY(f.player()->stops > stops);
        QVERIFY(!f.player()->isPlaying());
        for (OrderCard* shown : page->ordersList()->cards())
            QVERIFY2(!shown->isAlertLit(), qPrintable(*shown->order()->order_id));
        if (how == "shop") {
            // The cards say what the shop says, without leaving the page.
            QCOMPARE(card(*page, "A")->button().label, card(*page, "C")->button().label);
        }
        if (how == "automatic") {
            // The station accepts both by itself, one after the other; the shop then lists them
            // accepted.
            QTRY_COMPARE(source->heldActions(), 1);
            source->answer = {FakeOrderSource::answered(
                FakeOrderSource::shopA,
                json::array({order("A", "accepted", "2024-12-14 19:30:00"),
                             order("B", "accepted", "2024-12-14 19:20:00"),
                             order("C", "accepted", "2024-12-14 19:00:00")}))};
            source->releaseAction();
            QTRY_COMPARE(source->heldActions(), 1);
            source->releaseAction();
            QCOMPARE(source->actions.size(), 2);
            QTRY_COMPARE(card(*page, "B")->button().label, card(*page, "C")->button().label);
            QVERIFY(!f.intake()->isAlertOn());
            QVERIFY(!page->alertBanner()->isVisible());
        }
        // The sound is not started again by a later poll.
        const int played = static_cast<int>(f.player()->played.size());
        const int before = source->polls;
        QTRY_VERIFY(f.intake()->hasPendingPoll());
        f.poll();
        QTRY_VERIFY(source->polls > before && f.intake()->hasPendingPoll());
        QCOMPARE(f.player()->played.size(), played);
        QVERIFY(!f.intake()->isAlertOn());
    }

    // While one order still waits, a change to another one keeps the alert and counts down.
    void alertCountFollowsTheOrdersLeft() {
        OrdersPageFixture f;
        auto source = std::make_shared<FakeOrderSource>();
        source->answer = {FakeOrderSource::answered(
            FakeOrderSource::shopA,
            json::array({order("A", "processing", "2024-12-14 19:30:00"),
                         order("B", "processing", "2024-12-14 19:20:00")}))};
        f.open(noPoll, source);
        OrdersPage* page = f.page();
        QTRY_VERIFY(page->alertBanner()->isFlashing());
        QTRY_VERIFY(f.intake()->hasPendingPoll());
        source->answer = {FakeOrderSource::answered(
            FakeOrderSource::shopA,
            json::array({order("A", "accepted", "2024-12-14 19:30:00"),
                         order("B", "processing", "2024-12-14 19:20:00")}))};
        f.poll();
        QTRY_COMPARE(page->alertBanner()->text(),
                     QStringLiteral("NEW ORDER \u2013 accept it to stop the alert"));
        QVERIFY(f.intake()->isAlertOn());
        QVERIFY(f.player()->isPlaying());
        QCOMPARE(f.intake()->waitingOrders().size(), 1);
        QCOMPARE(f.intake()->waitingOrders().first()->order_id, QStringLiteral("B"));
        QTRY_VERIFY(card(*page, "B")->isAlertLit());
        QVERIFY(!card(*page, "A")->isAlertLit());
    }

    // With automatic accept on, the page says so, and an order the station accepted by itself
    // flashes green for ten seconds.
    void automaticAcceptIsShown() {
        OrdersPageFixture f;
        auto clock = std::make_shared<FixedClock>(QDateTime::currentDateTime());
        f.intakeClock = clock;
        auto source = std::make_shared<FakeOrderSource>();
        source->answer = {FakeOrderSource::answered(
            FakeOrderSource::shopA, json::array({order("A", "processing", "2024-12-14 19:30:00"),
                                                 order("B", "accepted", "2024-12-14 19:00:00")}))};
        source->holdActions = true;
        f.open(noPoll, source, nullptr, true);
        OrdersPage* page = f.page();
        // The shop takes the accept: its list says so from then on.
        QTRY_COMPARE(source->heldActions(), 1);
        source->answer = {FakeOrderSource::answered(
            FakeOrderSource::shopA, json::array({order("A", "accepted", "2024-12-14 19:30:00"),
                                                 order("B", "accepted", "2024-12-14 19:00:00")}))};
        source->releaseAction();
        QCOMPARE(source->actions.size(), 1);
        QVERIFY(page->healthBand()->isVisible());
        QVERIFY(page->healthBand()->showsAutoAccept());
        QVERIFY(page->healthBand()->problems().isEmpty());
        QTRY_VERIFY(card(*page, "A") && card(*page, "A")->isAutoAcceptLit());
        QTRY_VERIFY(!card(*page, "A")->isAutoAcceptLit());
        QTRY_VERIFY(card(*page, "A")->isAutoAcceptLit());
        QVERIFY(!card(*page, "B")->isAutoAcceptLit());
        QVERIFY(!card(*page, "A")->isAlertLit());

        clock->set(clock->now().addSecs(OrdersPage::autoAcceptFlash.count()));
        QTRY_VERIFY(!card(*page, "A")->isAutoAcceptLit());
        QTest::qWait(1200);
        QVERIFY(!card(*page, "A")->isAutoAcceptLit());
    }
};

QTEST_MAIN(TestOrdersPageAlert)
#include "test_orders_page_alert.moc"
