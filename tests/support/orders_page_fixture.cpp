#include "support/orders_page_fixture.h"

#include "services/printer_service.h"
#include "services/url_service.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

OrdersPageFixture::OrdersPageFixture() : printer(std::make_shared<FakePrintingService>()) {
    PrinterService::setPrintingService(printer);
    saveSource(server.baseUrl());
    window.resize(1600, 900);
}

OrdersPageFixture::~OrdersPageFixture() {
    closePage();
    PrinterService::setPrintingService(nullptr);
}

void OrdersPageFixture::saveSource(const QString& baseUrl, const QString& jwt) {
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

OrdersPage* OrdersPageFixture::open(std::chrono::milliseconds pollInterval, StationHealth* health) {
    auto player = std::make_unique<FakeAlertPlayer>();
    m_player = player.get();
    OrdersPageOptions options;
    options.audioPlayer = std::move(player);
    options.pollInterval = pollInterval;
    options.health = health;
    m_page = new OrdersPage(std::move(options));
    navigator.push(m_page);
    window.show();
    return m_page;
}

void OrdersPageFixture::closePage() {
    delete m_page;
    m_player = nullptr;
}

QStringList OrdersPageFixture::dialogMessages() const {
    QStringList messages;
    for (const QLabel* label : window.findChildren<QLabel*>(QStringLiteral("dialogMessage"))) {
        if (label->isVisible())
            messages.append(label->text());
    }
    return messages;
}

int OrdersPageFixture::activeTimers() const {
    int count = 0;
    if (state()) {
        for (const QTimer* timer : state()->findChildren<QTimer*>())
            count += timer->isActive() ? 1 : 0;
    }
    return count;
}
