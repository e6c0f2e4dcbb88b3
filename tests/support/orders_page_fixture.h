#pragma once

#include "pages/orders/orders_page.h"
#include "services/order_intake.h"
#include "services/order_poller.h"
#include "services/printer_service.h"
#include "services/station_health.h"
#include "support/fake_alert_player.h"
#include "support/fake_network_watcher.h"
#include "support/fake_order_source.h"
#include "support/fake_printing_service.h"
#include "support/scoped_ca_file.h"
#include "support/scoped_env.h"
#include "support/test_data_dir.h"
#include "support/test_https_server.h"
#include "ui/navigator.h"
#include "widgets/notice_sink.h"

#include <QPointer>
#include <QStackedWidget>
#include <chrono>
#include <nlohmann/json.hpp>

// An orders page in a main window with a navigator and a notice sink over it, over an intake
// with a fake alert player, a fake network watcher, a recording printer and a health model. Its
// orders come from one scripted HTTPS back-end (the saved source), or from a fake source handed
// to open(). The intake outlives the page: closePage() and reopen() show another page over it.
// The fixture ends only after every print under way has ended, so none lands in the next case.
class OrdersPageFixture {
public:
    static inline const QByteArray ordersPath = "/app/v1/orders.php/post";
    static inline const QByteArray updatePath = "/app/v1/update.php";
    static inline const QByteArray loginPath = "/app/v1/login.php/post";

    OrdersPageFixture();
    ~OrdersPageFixture();

    // The source's base URL and token as saved in the sources file.
    void saveSource(const QString& baseUrl, const QString& jwt = QStringLiteral("token-1"));
    void setOrders(const nlohmann::ordered_json& orders);
    void enqueueOrders(const nlohmann::ordered_json& orders);

    // Makes the intake and the page and shows it in the window; the first fetch follows.
    // Without a source, the station's own over the data folder; it reports into `health`, or
    // the fixture's own. Automatic accept off, or as station.json says when `autoAccept` is
    // unset (station.json is then read before every poll, so a poll no longer ends at once).
    OrdersPage* open(std::chrono::milliseconds pollInterval,
                     std::shared_ptr<OrderSource> source = nullptr, StationHealth* health = nullptr,
                     std::optional<bool> autoAccept = false);
    // A new page over the same intake, as when the main layout shows the orders page again.
    OrdersPage* reopen();
    // The intake's pending poll runs now, as when its timer runs out.
    void poll();
    // The page goes away, as when the main layout shows another page; the intake goes on.
    void closePage();

    OrdersPageState* state() const { return m_page ? m_page->state() : nullptr; }
    OrderIntake* intake() const { return m_intake.get(); }
    OrdersPage* page() const { return m_page; }
    FakeAlertPlayer* player() const { return m_player; }
    FakeNetworkWatcher* network() const { return m_network; }
    int ordersRequests() const { return static_cast<int>(server.requests(ordersPath).size()); }
    // The texts of the open notices and dialogs' messages.
    QStringList dialogMessages() const;

    TestDataDir data;
    TestHttpsServer server;
    ScopedCaFile trust{TestHttpsServer::caFile()};
    ScopedEnv username{"ORVAK_CLIENT_USERNAME", QStringLiteral("station-7")};
    ScopedEnv secret{"ORVAK_CLIENT_SECRET", QStringLiteral("not-a-real-secret")};
    ScopedEnv printerDir{"ORVAK_PRINTER_DIR", std::nullopt};
    std::shared_ptr<FakePrintingService> printer;
    PrinterService printerService;
    QStackedWidget window;
    Navigator navigator{&window};
    std::shared_ptr<DialogNoticeSink> notices = std::make_shared<DialogNoticeSink>(&window);
    StationHealth health{Clock::system(), std::chrono::seconds(30)};
    // The intake's clock, when set before open(); the system clock otherwise.
    std::shared_ptr<const Clock> intakeClock;

private:
    std::unique_ptr<OrderIntake> m_intake;
    QPointer<OrdersPage> m_page;
    FakeAlertPlayer* m_player = nullptr;
    FakeNetworkWatcher* m_network = nullptr;
};
