#include "support/test_station.h"

#include "config/data_paths.h"
#include "services/local_data_service.h"
#include "services/order_service.h"

#include <QTest>

TestStation::TestStation(Options options)
    : m_history(options.history), m_health(Clock::system(), options.pollInterval),
      m_printer(std::move(options.printing),
                std::make_shared<LocalDataService>(DataPaths::printedIdsFile()), options.history) {
    auto player = std::make_unique<FakeAlertPlayer>();
    m_player = player.get();
    auto network = std::make_unique<FakeNetworkWatcher>();
    m_network = network.get();
    OrderIntakeOptions intake;
    intake.source =
        options.source ? std::move(options.source) : std::make_shared<OrderService>(m_history);
    intake.audioPlayer = std::move(player);
    intake.printer = &m_printer;
    intake.health = &m_health;
    intake.network = std::move(network);
    intake.pollInterval = options.pollInterval;
    intake.autoAccept = options.autoAccept;
    m_intake = std::make_unique<OrderIntake>(std::move(intake));
}

TestStation::~TestStation() {
    m_intake.reset();
    // Prints started by this case end on this case's printer and ledger.
    if (!QTest::qWaitFor([this] { return m_printer.callsUnderWay() == 0; }))
        qWarning("Prints still under way at the end of the case");
}
