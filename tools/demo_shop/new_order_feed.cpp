#include "new_order_feed.h"

#include "common/diagnostics.h"

#include <QDateTime>
#include <algorithm>

NewOrderFeed::NewOrderFeed(OrderBook& book, SampleOrderGenerator& generator, int intervalSeconds,
                           int firstDelaySeconds, QObject* parent)
    : QObject(parent), m_book(book), m_generator(generator), m_intervalSeconds(intervalSeconds),
      m_firstDelaySeconds(firstDelaySeconds) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &NewOrderFeed::placeOrder);
}

void NewOrderFeed::start() {
    if (m_intervalSeconds <= 0)
        return;
    m_timer.start(std::min(m_intervalSeconds, m_firstDelaySeconds) * 1000);
}

void NewOrderFeed::placeOrder() {
    const ShopOrder& order = m_book.add(m_generator.makeOrder(QDateTime::currentDateTime()));
    printDiagnostic(QStringLiteral("orvak-demo-shop: new order %1").arg(order.orderId));
    m_timer.start(m_intervalSeconds * 1000);
}
