// Screenshots of the orders screen in the station's own frame, for review: the page with a
// realistic evening's orders at two common screen sizes, the waiting view, the time dialog and
// the new-order banner in both faces of its flash.
// Saved into $ORVAK_TEST_BINARY_DIR/screenshots/.
#include "layout/main_layout.h"
#include "pages/orders/components/alert_banner.h"
#include "pages/orders/components/choose_time_dialog.h"
#include "pages/orders/components/online_orders.h"
#include "pages/orders/components/order_details.h"
#include "pages/orders/components/waiting_for_order.h"
#include "pages/orders/orders_page.h"
#include "services/printer_service.h"
#include "services/url_service.h"
#include "support/fake_printing_service.h"
#include "support/sample_orders.h"
#include "support/scoped_ca_file.h"
#include "support/scoped_env.h"
#include "support/screenshots.h"
#include "support/test_data_dir.h"
#include "support/test_https_server.h"
#include "support/test_station.h"
#include "ui/navigator.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using json = nlohmann::ordered_json;

namespace {

// Both the stub reply and the count of requests in waitingView() go by this path, so it has to
// match what the station asks for.
const QByteArray ordersPath = "/app/v1/orders.php/post";

// Seven orders dated today, pushed newest first from 19:42 back to 17:48. The tests lean on their
// order and status: 10482 stands first and is the one still "processing", so it is selected and
// raises the alert, and 10481 is an accepted collection, which the time dialog needs.
json eveningOrders() {
    const QDate today = QDate::currentDate();
    const auto at = [&](int hour, int minute) {
        return QDateTime(today, QTime(hour, minute)).toString("yyyy-MM-dd HH:mm:ss");
    };
    json orders = json::array();
    const auto add = [&](const QString& id, const QString& status, int h, int m, json extra) {
        json order = SampleOrders::json(id, status, at(h, m), extra);
        // Each order is wanted 40 minutes after it was placed, with the carry into the next hour
        // done by hand: 19:42 gives 19 + 82 / 60 = 20 and 82 % 60 = 22, so 20:22. The hour has to
        // stay below 24, or QDateTime falls back to midnight of the same day.
        order["order_for_time"] = at(h + (m + 40) / 60, (m + 40) % 60).toStdString();
        orders.push_back(order);
    };
    add("10482", "processing", 19, 42,
        {{"customer_name", "Priya Raman"},
         {"customer_tel", "07700 900418"},
         {"items", "2x Chicken Tikka Masala - 9.50<br>1x Pilau Rice - 3.20<br>2x Garlic Naan - "
                   "2.80<br>1x Onion Bhaji~Mint sauce on the side"},
         {"order_total", "30.80"},
         {"payment_method", "Card"},
         {"delAdd", "14 Kirkgate<br>Flat 2<br>Otley LS21 3HW"},
         {"order_note", "Please ring the bell twice, the knocker is broken"}});
    // The total follows from the items: 11.00 + 3.50 + 2 x 1.50 = 17.50, less the discount of
    // 1.75, is 15.75.
    add("10481", "accepted", 19, 31,
        {{"customer_name", "Tom Whitaker"},
         {"customer_tel", "07700 900233"},
         {"delivery_collection", "Collection"},
         {"payment_method", "Cash"},
         {"items", "1x Large Margherita - 11.00<br>1x Garlic Bread - 3.50<br>2x Coca-Cola - 1.50"},
         {"order_total", "15.75"},
         {"discount_value", "1.75"},
         {"delAdd", ""},
         {"order_note", ""}});
    add("10479", "accepted", 19, 18,
        {{"customer_name", "Grace O'Neill"},
         {"customer_tel", "07700 900871"},
         {"items", "3x Cheeseburger - 6.20<br>3x Fries - 2.40<br>1x Milkshake - 3.90"},
         {"order_total", "31.70"},
         {"delAdd", "7 Station Road<br>Ilkley LS29 8HA"}});
    add("10476", "completed", 18, 55,
        {{"customer_name", "Daniel Kowalski"},
         {"customer_tel", "07700 900562"},
         {"delivery_collection", "Collection"},
         {"items", "2x Fish and Chips - 8.90"},
         {"order_total", "17.80"},
         {"payment_method", "Card"}});
    add("10473", "completed", 18, 37,
        {{"customer_name", "Sophie Clarke"},
         {"customer_tel", "07700 900119"},
         {"items", "1x Vegetable Korma - 8.20<br>1x Boiled Rice - 2.90"},
         {"order_total", "13.10"},
         {"payment_method", "Cash"}});
    add("10470", "completed", 18, 12,
        {{"customer_name", "Mohammed Aziz"},
         {"customer_tel", "07700 900740"},
         {"items", "4x Lamb Doner Kebab - 7.50"},
         {"order_total", "32.00"}});
    add("10466", "completed", 17, 48,
        {{"customer_name", "Ellie Marsh"},
         {"customer_tel", "07700 900305"},
         {"delivery_collection", "Collection"},
         {"items", "1x Sweet and Sour Chicken - 7.80"},
         {"order_total", "7.80"}});
    return orders;
}

// The station's window: the main layout in the navigator's stack, as the application root has it,
// over the station's services.
struct StationWindow {
    StationWindow(QSize size, std::shared_ptr<PrintingService> printing)
        : services(std::move(printing)) {
        // The size is set before the window is shown, so the page's first layout is already the
        // one under test.
        window.resize(size);
        layout = new MainLayout(24.0, services.services());
        navigator.push(layout);
        window.show();
    }
    OrdersPage* page() const { return layout->findChild<OrdersPage*>(); }
    OrderIntake* intake() { return &services.intake(); }

    // The order of these members matters. The services are built first because the constructor
    // hands them to the layout, and the window comes before the navigator that takes its address.
    // Destruction runs backwards, so the window and the widgets in it go while the services still
    // exist.
    TestStation services;
    QStackedWidget window;
    Navigator navigator{&window};
    MainLayout* layout;
};

// Maps the widget's rectangle into the window's coordinates and asks for full containment: in a
// window 768 high, a widget 100 high at y = 700 fails. The window has to be an ancestor of the
// widget, as mapTo() requires, and neither may be null.
bool inside(const QWidget* widget, const QWidget* window) {
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return window->rect().contains(area);
}

} // namespace

// The data folder, server and printing service are shared by all tests and live for the whole run.
// Each test therefore sets the server's reply itself before it builds its own StationWindow, and
// does not rely on what an earlier test left there.
class TestOrdersPageScreenshots : public QObject {
    Q_OBJECT

private:
    TestDataDir m_data;
    TestHttpsServer m_server;
    ScopedCaFile m_trust{TestHttpsServer::caFile()};
    std::shared_ptr<FakePrintingService> m_printer = std::make_shared<FakePrintingService>();

    // Writes the single source that the stations read orders from. The server's address is known
    // only at run time, so the file can't be a fixed one, and its time lies 3600 seconds ahead,
    // well beyond the length of a run.
    void saveSource() {
        const RemoteSourceList sources{std::make_shared<RemoteSource>(
            1, m_server.baseUrl(), "token-1", QDateTime::currentSecsSinceEpoch() + 3600)};
        m_data.writeFile("urls.json", UrlService::encode(sources).toUtf8());
    }

private slots:
    void initTestCase() { saveSource(); }

    void ordersPage_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1920x1080") << QSize(1920, 1080);
        QTest::newRow("1366x768") << QSize(1366, 768);
    }
    void ordersPage() {
        QFETCH(QSize, size);
        m_server.setDefault(ordersPath, TestHttpsServer::Reply::json(
                                            QByteArray::fromStdString(eveningOrders().dump())));
        StationWindow station(size, m_printer);
        OrdersPage* page = station.page();
        QVERIFY(page);
        // Orders arrive over the network and the details panel is built after them, so both are
        // polled for while the event loop runs. The checks below use the panel without testing it
        // again.
        QTRY_VERIFY(station.intake()->orders() && page->details());
        QCOMPARE(page->ordersList()->cards().size(), 7);
        QCOMPARE(page->state()->selectedOrder()->order_id, QStringLiteral("10482"));
        QTest::qWait(100);
        QVERIFY(!saveScreenshot(station.window.grab(),
                                QString("orders-page-%1x%2").arg(size.width()).arg(size.height()))
                     .isEmpty());
        // Everything the page shows fits the window: list, panel and the panel's last row.
        QVERIFY(inside(page->ordersList(), &station.window));
        QVERIFY(inside(page->details(), &station.window));
        QVERIFY(inside(page->details()->findChild<QWidget*>("totalRow"), &station.window));
        // Order 10482 is new: the alert banner takes its room above the list and the panel.
        QVERIFY(page->alertBanner()->isVisible());
        QVERIFY(inside(page->alertBanner(), &station.window));
        const int bannerRoom = AlertBanner::bannerHeight + AlertBanner::bannerGap;
        // Sizes are shares of the window cut to whole pixels, less the banner's room where it
        // applies. At 1366x768 the list is int(691.2) = 691 high before that room is taken off and
        // int(614.7) = 614 wide, and the panel starts from int(706.56) = 706.
        QCOMPARE(page->ordersList()->height(), int(size.height() * 0.9) - bannerRoom);
        QCOMPARE(page->ordersList()->width(), int(size.width() * 0.45));
        QCOMPARE(page->details()->height(), int(size.height() * 0.92) - bannerRoom);
    }

    // The new-order banner and card as staff see them across the kitchen, lit and dim.
    void alertBanner() {
        m_server.setDefault(ordersPath, TestHttpsServer::Reply::json(
                                            QByteArray::fromStdString(eveningOrders().dump())));
        StationWindow station(QSize(1920, 1080), m_printer);
        OrdersPage* page = station.page();
        QTRY_VERIFY(station.intake()->isAlertOn() && page->details());
        AlertBanner* banner = page->alertBanner();
        QVERIFY(banner->isFlashing());
        for (const bool lit : {true, false}) {
            // A new spy for each face counts only flashes from here on, so the wait ends on a
            // fresh change to the wanted face. The checks and the grab then follow without a
            // return to the event loop, which leaves the banner no chance to turn in between.
            QSignalSpy flashed(banner, &AlertBanner::flashed);
            QTRY_VERIFY(!flashed.isEmpty() && flashed.last().first().toBool() == lit);
            OrderCard* newCard = page->ordersList()->cards().first();
            QCOMPARE(newCard->order()->order_id, QStringLiteral("10482"));
            QCOMPARE(newCard->isAlertLit(), lit);
            QVERIFY(!page->ordersList()->cards().at(1)->isAlertLit());
            QVERIFY(!saveScreenshot(station.window.grab(),
                                    lit ? "orders-alert-banner-lit" : "orders-alert-banner-dim")
                         .isEmpty());
        }
    }

    void waitingView() {
        m_server.setDefault(ordersPath, TestHttpsServer::Reply::json("[]"));
        StationWindow station(QSize(1366, 768), m_printer);
        OrdersPage* page = station.page();
        // Earlier tests asked the same server, so the count need not start at zero. What is
        // awaited is one request more than there were at this point.
        const int before = int(m_server.requests(ordersPath).size());
        QTRY_VERIFY(m_server.requests(ordersPath).size() > before);
        // The server sees a request before the page has its answer, so the empty list gets a
        // moment to arrive and be shown.
        QTest::qWait(300);
        QVERIFY(page->waitingView()->isVisible());
        QVERIFY(inside(page->waitingView(), &station.window));
        QVERIFY(!saveScreenshot(station.window.grab(), "orders-waiting").isEmpty());
    }

    void timeDialog() {
        m_server.setDefault(ordersPath, TestHttpsServer::Reply::json(
                                            QByteArray::fromStdString(eveningOrders().dump())));
        StationWindow station(QSize(1366, 768), m_printer);
        OrdersPage* page = station.page();
        QTRY_VERIFY(station.intake()->orders() && page->details());
        OrderCard* accepted = nullptr;
        for (OrderCard* card : page->ordersList()->cards()) {
            if (card->order()->order_id == "10481")
                accepted = card;
        }
        QVERIFY(accepted);
        // The card's button is an area within the card, so the click goes to the card itself at
        // the middle of that area. The dialog must exist as soon as the click returns, as it is
        // looked up without a wait.
        QTest::mouseClick(accepted, Qt::LeftButton, {}, accepted->buttonRect().center());
        auto* dialog = station.window.findChild<ChooseTimeDialog*>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QTest::qWait(100);
        QVERIFY(!saveScreenshot(grabWithDialog(&station.window, dialog), "orders-time-dialog")
                     .isEmpty());
        // On the screen the order and its details stay visible under the barrier, dimmed and not
        // black: also on an X server without a compositor (this test runs there too).
        QVERIFY(QTest::qWaitForWindowExposed(&station.window));
        // For the panel and the card, a pixel near the top left corner is read from the widget's
        // own grab, which leaves the dialog out, and then from the screen at the same place. The
        // first must be opaque, since the dimmed colour expected on the screen is worked out from
        // it.
        for (QWidget* below : QList<QWidget*>{page->details(), accepted}) {
            const QPoint at(6, 6);
            const QColor behind = below->grab().toImage().pixelColor(at);
            QCOMPARE(behind.alpha(), 255);
            const QPoint probe = below->mapTo(&station.window, at);
            // A point under the dialog's card would show the card's colour and say nothing about
            // the barrier.
            QVERIFY(!dialog->card()->geometry().contains(dialog->mapFrom(&station.window, probe)));
            const QColor expected = underBarrier(behind);
            QTRY_VERIFY2(nearColour(onScreen(&station.window).pixelColor(probe), expected),
                         qPrintable(onScreen(&station.window).pixelColor(probe).name() +
                                    " instead of " + expected.name()));
        }
        // Keeps the comparison above meaningful: if the dimmed colour itself were almost black, a
        // black screen would match it. Lightness runs from 0 to 255.
        QVERIFY(underBarrier(page->details()->palette().color(QPalette::Window)).lightness() > 40);
        QCOMPARE(dialog->readyButton()->text(), QStringLiteral("Ready for collection"));
        dialog->reject();
    }
};

// QTEST_MAIN sets up the QApplication that widgets need. The moc include has to follow the class
// because a Q_OBJECT class defined in a .cpp file has its generated code compiled here.
QTEST_MAIN(TestOrdersPageScreenshots)
#include "test_orders_page_screenshots.moc"
