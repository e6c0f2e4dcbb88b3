#pragma once

#include "shop_order.h"

#include <QDateTime>
#include <QList>
#include <QRandomGenerator>

// Makes orders that look like a take-away's: a few menu items with line prices (some with a
// "~" option, now and then a free dip without price), delivery or collection, cash or card, a
// discount on larger collections, sometimes a note. The total is always the sum of the item
// lines plus the delivery charge minus the discount. Orders come without id.
class SampleOrderGenerator {
public:
    explicit SampleOrderGenerator(quint32 seed = QRandomGenerator::global()->generate());

    // A new order placed at `placedAt`, status "processing".
    ShopOrder makeOrder(const QDateTime& placedAt);
    // `count` orders spread over today until `now`, oldest first, so that the station's history
    // shows a whole day: the newest one still "processing", the older ones "accepted".
    QList<ShopOrder> initialOrders(int count, const QDateTime& now);

private:
    QList<QDateTime> placedTimesToday(int count, const QDateTime& now);
    int pick(int count);
    bool chance(int percent);

    QRandomGenerator m_random;
};
