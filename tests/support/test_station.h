#pragma once

#include "services/order_intake.h"
#include "services/printer_service.h"
#include "services/station_health.h"
#include "services/station_services.h"
#include "services/url_service.h"
#include "support/fake_alert_player.h"
#include "support/fake_network_watcher.h"

#include <chrono>
#include <memory>
#include <optional>

class OrderHistory;
class PrintingService;

// A station's long-lived services for a test, made as main makes them: an intake over the
// station's own OrderService on the data folder (or a fake source), a printer service over the
// given printing service and the data folder's ledger, and a health model; a fake alert player
// and network watcher. Make it after the test's data folder; it ends only after every print
// under way has ended.
class TestStation {
public:
    // `printing` null: printing fails. `source` null: OrderService over the data folder.
    // `autoAccept` unset: as station.json says. `paperWait`: how long an order accepted
    // automatically waits for its receipt to be on paper. `clock`: the intake's (null: the
    // system's).
    explicit TestStation(std::shared_ptr<PrintingService> printing,
                         std::chrono::milliseconds pollInterval = std::chrono::seconds(30),
                         std::shared_ptr<OrderSource> source = nullptr,
                         std::optional<bool> autoAccept = std::nullopt,
                         OrderHistory* history = nullptr,
                         std::chrono::milliseconds paperWait = std::chrono::minutes(2),
                         std::shared_ptr<const Clock> clock = nullptr);
    ~TestStation();

    OrderIntake& intake() { return *m_intake; }
    PrinterService& printer() { return m_printer; }
    StationHealth& health() { return m_health; }
    FakeAlertPlayer& player() { return *m_player; }
    FakeNetworkWatcher& network() { return *m_network; }
    UrlService& sources() { return m_sources; }
    StationServices services() {
        return {.intake = m_intake.get(),
                .printer = &m_printer,
                .history = m_history,
                .health = &m_health,
                .sources = &m_sources};
    }

private:
    // The sources file of the data folder.
    UrlService m_sources;
    OrderHistory* m_history;
    StationHealth m_health;
    PrinterService m_printer;
    FakeAlertPlayer* m_player = nullptr;
    FakeNetworkWatcher* m_network = nullptr;
    std::unique_ptr<OrderIntake> m_intake;
};
