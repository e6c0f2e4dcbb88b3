/*
 * Adds generated orders to the book, on a timer or on request, with both ways going through
 * placeOrder(). The timer is single-shot and is set again after each scheduled order; orders on
 * request do not shift it.
 */
#include "new_order_feed.h"

#include "common/diagnostics.h"

#include <QDateTime>
#include <algorithm>

NewOrderFeed::NewOrderFeed(OrderBook& book, SampleOrderGenerator& generator, int intervalSeconds,
                           int firstDelaySeconds, QObject* parent)
    : QObject(parent), m_book(book), m_generator(generator), m_intervalSeconds(intervalSeconds),
      m_firstDelaySeconds(firstDelaySeconds) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &NewOrderFeed::placeScheduledOrder);
}

void NewOrderFeed::start() {
    // An interval of zero or less turns scheduled orders off, while placeOrder() still works.
    if (m_intervalSeconds <= 0)
        return;
    // The first order comes after the shorter wait: an interval of 60 with a first delay of 5
    // gives 5000 ms.
    m_timer.start(std::min(m_intervalSeconds, m_firstDelaySeconds) * 1000);
}

ShopOrder NewOrderFeed::placeOrder(const QString& customerName) {
    ShopOrder made = m_generator.makeOrder(QDateTime::currentDateTime());
    if (!customerName.isEmpty())
        made.customerName = customerName;
    // The order is read back from the book after adding, since made has been moved from.
    const ShopOrder& order = m_book.add(std::move(made));
    printDiagnostic(QStringLiteral("orvak-demo-shop: new order %1").arg(order.orderId));
    return order;
}

void NewOrderFeed::placeScheduledOrder() {
    placeOrder();
    m_timer.start(m_intervalSeconds * 1000);
}
