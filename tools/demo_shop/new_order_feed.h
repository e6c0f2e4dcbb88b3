#pragma once

#include "order_book.h"
#include "sample_order_generator.h"

#include <QObject>
#include <QTimer>

// Places a new sample order in the book every `intervalSeconds` (the first one sooner, after at
// most `firstDelaySeconds`) and says so on standard output. An interval of 0 places none.
class NewOrderFeed : public QObject {
    Q_OBJECT
public:
    NewOrderFeed(OrderBook& book, SampleOrderGenerator& generator, int intervalSeconds,
                 int firstDelaySeconds = 5, QObject* parent = nullptr);

    void start();
    // Places one order now (the timer keeps its rhythm) and returns it as stored; a customer
    // name that is not empty replaces the made-up one.
    ShopOrder placeOrder(const QString& customerName = {});

private:
    void placeScheduledOrder();

    OrderBook& m_book;
    SampleOrderGenerator& m_generator;
    int m_intervalSeconds;
    int m_firstDelaySeconds;
    QTimer m_timer;
};
