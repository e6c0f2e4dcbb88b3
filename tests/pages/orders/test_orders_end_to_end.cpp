// The orders page against the demo shop back-end (a separate process, real HTTPS) and the folder
// printer: a new order placed at the shop shows, rings, prints once, and accepting it reaches the
// shop's order book.
#include "config/app_config.h"
#include "pages/orders/components/online_orders.h"
#include "pages/orders/orders_page.h"
#include "platform/default_printing_service.h"
#include "services/auth_service.h"
#include "services/printer_service.h"
#include "services/url_service.h"
#include "support/await.h"
#include "support/demo_shop_process.h"
#include "support/fake_alert_player.h"
#include "support/scoped_ca_file.h"
#include "support/scoped_env.h"
#include "support/stdout_capture.h"
#include "support/test_data_dir.h"
#include "support/test_station.h"
#include "ui/navigator.h"

#include <QDir>
#include <QFile>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

namespace {

constexpr auto pollInterval = 1000ms;
// Generous: the machine may be busy with other builds and tests.
constexpr int deadlineMs = 30'000;

int lines(const QByteArray& output, const QByteArray& line) {
    int count = 0;
    for (const QByteArray& l : output.split('\n'))
        count += l == line ? 1 : 0;
    return count;
}

OrderCard* cardOf(OrdersPage& page, const QString& id) {
    for (OrderCard* card : page.ordersList()->cards()) {
        if (card->order()->order_id == id)
            return card;
    }
    return nullptr;
}

} // namespace

class TestOrdersEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void newOrderFromTheShopIsShownPrintedAndAccepted() {
        QTemporaryDir folders;
        QVERIFY(folders.isValid());
        const QString printerDir = folders.filePath("printer");

        // An empty book, and new orders only when the test places them.
        DemoShopProcess shop(
            {"--new-order-every", "0", "--token-lifetime", "3600", "--initial-orders", "0"});
        QVERIFY2(shop.start(), qPrintable(shop.failure()));

        TestDataDir data;
        ScopedCaFile trust(shop.caFile());
        ScopedEnv username("ORVAK_CLIENT_USERNAME", DemoShopProcess::username());
        ScopedEnv clientSecret("ORVAK_CLIENT_SECRET", DemoShopProcess::secret());
        ScopedEnv printer("ORVAK_PRINTER_DIR", printerDir);

        // The station's saved source, logged in as the stand-by dialog would do it.
        const RemoteSourceList sources{std::make_shared<RemoteSource>(1, shop.baseUrl(), "", 0)};
        await(UrlService().write(sources));
        const Result<QString> login = await(AuthService(UrlService()).refreshToken(sources));
        QVERIFY2(login.success, qPrintable(login.message.value_or("")));

        QStackedWidget window;
        window.resize(1600, 900);
        Navigator navigator(&window);
        TestStation station(createPrintingService(AppConfig::load()), // as main does
                            pollInterval);
        FakeAlertPlayer* alert = &station.player();
        OrderIntake& intake = station.intake();
        auto* page = new OrdersPage(&intake, &station.printer());
        navigator.push(page);

        StdoutCapture out;
        window.show();
        // Nothing yet: the page waits.
        QTRY_VERIFY_WITH_TIMEOUT(lines(out.bytes(), "Success") >= 1, deadlineMs);
        QVERIFY(alert->played.isEmpty());

        const DemoShopProcess::Reply placed =
            shop.request("POST", QStringLiteral("/demo/orders"), {}, {}, deadlineMs);
        QCOMPARE(placed.status, 201);
        const auto order = nlohmann::json::parse(placed.body.toStdString(), nullptr, false);
        QVERIFY(order.is_object() && order.value("order_id", "") != "");
        const QString id = QString::fromStdString(order.value("order_id", ""));
        const int fetchesBefore = lines(out.bytes(), "Success");
        QTRY_VERIFY_WITH_TIMEOUT(intake.newOrders() && intake.newOrders()->first()->order_id == id,
                                 deadlineMs);
        // Within one poll: the fetch under way when it was placed, or the next one.
        QVERIFY2(lines(out.bytes(), "Success") <= fetchesBefore + 2,
                 qPrintable(QString::number(lines(out.bytes(), "Success") - fetchesBefore)));
        QCOMPARE(page->state()->selectedOrder()->order_id, id);
        QVERIFY(intake.isAlertOn());
        QCOMPARE(alert->played, QStringList{"sounds/spn.mp3"});
        QVERIFY(cardOf(*page, id)->isSelected());

        // Printed once, also over the following polls.
        const auto receipts = [&] {
            return QDir(printerDir).entryList({"*.pdf"}, QDir::Files, QDir::Name);
        };
        QTRY_COMPARE_WITH_TIMEOUT(receipts().size(), 1, deadlineMs);
        const int fetchesPrinted = lines(out.bytes(), "Success");
        QTRY_VERIFY_WITH_TIMEOUT(lines(out.bytes(), "Success") >= fetchesPrinted + 3, deadlineMs);
        QCOMPARE(receipts().size(), 1);
        QCOMPARE(data.readFile("printed_ids.json"), (id + ",").toUtf8());
        QFile pdf(QDir(printerDir).filePath(receipts().first()));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5) == "%PDF-");

        // Accept: the alert stops, and the shop's book has the order accepted.
        QCOMPARE(shop.orderStatus(id), QStringLiteral("processing"));
        OrderCard* card = cardOf(*page, id);
        QTest::mouseClick(card, Qt::LeftButton, {}, card->buttonRect().center());
        QVERIFY(!intake.isAlertOn());
        QVERIFY(!alert->isPlaying());
        QTRY_COMPARE_WITH_TIMEOUT(shop.orderStatus(id), QStringLiteral("accepted"), deadlineMs);
        QTRY_COMPARE_WITH_TIMEOUT(cardOf(*page, id)->button().label, QStringLiteral("Progress"),
                                  deadlineMs);
        QVERIFY(!intake.isAlertOn());
        QCOMPARE(alert->played.size(), 1);
        QCOMPARE(receipts().size(), 1);
        delete page;
    }
};

QTEST_MAIN(TestOrdersEndToEnd)
#include "test_orders_end_to_end.moc"
