/*
 * Builds an order intake around this object's printer, history and health model, with fakes for
 * sound and network, and takes it apart in a fixed order. The constructor hands both fakes over to
 * the intake but keeps raw pointers to them, so these are good only while the intake lives. The
 * destructor ends the intake first and then waits for prints still running.
 */
#include "support/test_station.h"

#include "common/instant_cache.h"
#include "config/data_paths.h"
#include "services/local_data_service.h"
#include "services/order_service.h"

#include <QTest>

TestStation::TestStation(std::shared_ptr<PrintingService> printing,
                         std::chrono::milliseconds pollInterval,
                         std::shared_ptr<OrderSource> source, std::optional<bool> autoAccept,
                         OrderHistory* history, std::chrono::milliseconds paperWait,
                         std::shared_ptr<const Clock> clock)
    : m_history(history), m_health(Clock::system(), pollInterval),
      m_printer(std::move(printing),
                std::make_shared<LocalDataService>(DataPaths::printedIdsFile()), history) {
    auto player = std::make_unique<FakeAlertPlayer>();
    m_player = player.get();
    auto network = std::make_unique<FakeNetworkWatcher>();
    m_network = network.get();
    OrderIntakeOptions intake;
    intake.orderTimes = std::make_shared<InstantCache>();
    // source is tested before it is moved from. The OrderService shares orderTimes with the
    // intake, so that must be set first.
    intake.source = source
                        ? std::move(source)
                        : std::make_shared<OrderService>(m_sources, m_history, intake.orderTimes);
    intake.audioPlayer = std::move(player);
    intake.printer = &m_printer;
    intake.history = m_history;
    intake.health = &m_health;
    intake.network = std::move(network);
    intake.pollInterval = pollInterval;
    intake.autoAccept = autoAccept;
    intake.paperWait = paperWait;
    intake.clock = std::move(clock);
    m_intake = std::make_unique<OrderIntake>(std::move(intake));
}

TestStation::~TestStation() {
    // The intake points to m_printer and m_health and must go before them.
    m_intake.reset();
    // Prints started by this case end on this case's printer and ledger.
    if (!QTest::qWaitFor([this] { return m_printer.callsUnderWay() == 0; }))
        qWarning("Prints still under way at the end of the case");
}
