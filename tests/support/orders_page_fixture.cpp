/*
 * Sets up an orders page against a test server, a fake printer and a saved source, and takes it
 * down again. open builds the order intake with its fakes and then calls reopen, which puts a new
 * page on that intake; closing a page leaves the intake running. Tests script replies through the
 * server or pass their own order source, then read the results from the page and its dialogs.
 */
#include "support/orders_page_fixture.h"

#include "config/data_paths.h"
#include "services/local_data_service.h"
#include "services/order_service.h"
#include "services/url_service.h"

#include <QLabel>
#include <QTest>

OrdersPageFixture::OrdersPageFixture()
    : printer(std::make_shared<FakePrintingService>()),
      printerService(printer, std::make_shared<LocalDataService>(DataPaths::printedIdsFile())) {
    saveSource(server.baseUrl());
    window.resize(1600, 900);
}

OrdersPageFixture::~OrdersPageFixture() {
    // The page holds a plain pointer to the intake, so it has to go first.
    closePage();
    m_intake.reset();
    // Work the page left queued (the resumption of a coroutine whose dialog was just closed or
    // whose request was dropped, deferred deletes) runs now, while its widgets still exist.
    QCoreApplication::sendPostedEvents();
    // Deferred deletes are asked for by type, since a plain sendPostedEvents can leave them
    // queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Prints started by this case end on this case's printer and ledger.
    if (!QTest::qWaitFor([this] { return printerService.callsUnderWay() == 0; }))
        qWarning("Prints still under way at the end of the case");
}

void OrdersPageFixture::saveSource(const QString& baseUrl, const QString& jwt) {
    // The token gets an expiry one hour ahead, so it is still valid while a test runs.
    const RemoteSourceList sources{
        std::make_shared<RemoteSource>(1, baseUrl, jwt, QDateTime::currentSecsSinceEpoch() + 3600)};
    data.writeFile(QStringLiteral("urls.json"), UrlService::encode(sources).toUtf8());
}

void OrdersPageFixture::setOrders(const nlohmann::ordered_json& orders) {
    server.setDefault(ordersPath,
                      TestHttpsServer::Reply::json(QByteArray::fromStdString(orders.dump())));
}

void OrdersPageFixture::enqueueOrders(const nlohmann::ordered_json& orders) {
    server.enqueue(ordersPath,
                   TestHttpsServer::Reply::json(QByteArray::fromStdString(orders.dump())));
}

OrdersPage* OrdersPageFixture::open(std::chrono::milliseconds pollInterval,
                                    std::shared_ptr<OrderSource> source, StationHealth* otherHealth,
                                    std::optional<bool> autoAccept) {
    auto player = std::make_unique<FakeAlertPlayer>();
    // Taken before the move, which empties player. The options and then the intake own the fake,
    // while tests reach it through this pointer; the network watcher below works the same way.
    m_player = player.get();
    auto network = std::make_unique<FakeNetworkWatcher>();
    m_network = network.get();
    OrderIntakeOptions options;
    options.audioPlayer = std::move(player);
    options.pollInterval = pollInterval;
    options.source = source ? std::move(source) : std::make_shared<OrderService>(UrlService());
    options.printer = &printerService;
    options.health = otherHealth ? otherHealth : &health;
    options.network = std::move(network);
    options.autoAccept = autoAccept;
    // Without a clock from the test, the options keep their default.
    if (intakeClock)
        options.clock = intakeClock;
    m_intake = std::make_unique<OrderIntake>(std::move(options));
    // Connected once per intake rather than per page, so a reopened page does not show each notice
    // twice. The handler keeps its own copy of notices and does not reach into the fixture.
    QObject::connect(m_intake.get(), &OrderIntake::notice, m_intake.get(),
                     [sink = notices](const QString& text) { sink->showError(text); });
    return reopen();
}

// Needs an intake from open. The new page gets the same one, so a test can check what outlives a
// closed page.
OrdersPage* OrdersPageFixture::reopen() {
    closePage();
    m_page = new OrdersPage(m_intake.get(), &printerService);
    navigator.push(m_page);
    window.show();
    return m_page;
}

// Relies on m_page being null when no page is open, since reopen and the destructor call this
// without checking.
void OrdersPageFixture::closePage() {
    delete m_page;
}

// Does nothing before open has made an intake.
void OrdersPageFixture::poll() {
    if (m_intake)
        m_intake->poller()->runPendingPollNow();
}

QStringList OrdersPageFixture::dialogMessages() const {
    QStringList messages;
    for (const QLabel* label : window.findChildren<QLabel*>(QStringLiteral("dialogMessage"))) {
        // A label in a hidden dialog is still found among the children but is not visible, so only
        // messages on show are returned.
        if (label->isVisible())
            messages.append(label->text());
    }
    return messages;
}
