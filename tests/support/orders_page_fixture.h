#pragma once

#include "app/navigator.h"
#include "pages/orders/orders_page.h"
#include "support/fake_alert_player.h"
#include "support/fake_printing_service.h"
#include "support/scoped_ca_file.h"
#include "support/scoped_env.h"
#include "support/test_data_dir.h"
#include "support/test_https_server.h"

#include <QPointer>
#include <QStackedWidget>
#include <chrono>
#include <nlohmann/json.hpp>

// An orders page in a main window with a navigator, its one source a scripted HTTPS back-end,
// a fake alert player and a recording printer.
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

    // Makes the page and shows it in the window; its first fetch follows. It reports into
    // `health` when one is given.
    OrdersPage* open(std::chrono::milliseconds pollInterval, StationHealth* health = nullptr);
    // The page goes away, as when the main layout shows another page.
    void closePage();

    OrdersPageState* state() const { return m_page ? m_page->state() : nullptr; }
    OrdersPage* page() const { return m_page; }
    FakeAlertPlayer* player() const { return m_player; }
    int ordersRequests() const { return static_cast<int>(server.requests(ordersPath).size()); }
    // The texts of the open notices and dialogs' messages.
    QStringList dialogMessages() const;
    // The active poll timers of the page's state.
    int activeTimers() const;

    TestDataDir data;
    TestHttpsServer server;
    ScopedCaFile trust{TestHttpsServer::caFile()};
    ScopedEnv username{"ORVAK_CLIENT_USERNAME", QStringLiteral("station-7")};
    ScopedEnv secret{"ORVAK_CLIENT_SECRET", QStringLiteral("not-a-real-secret")};
    ScopedEnv printerDir{"ORVAK_PRINTER_DIR", std::nullopt};
    std::shared_ptr<FakePrintingService> printer;
    QStackedWidget window;
    Navigator navigator{&window};

private:
    QPointer<OrdersPage> m_page;
    FakeAlertPlayer* m_player = nullptr;
};
