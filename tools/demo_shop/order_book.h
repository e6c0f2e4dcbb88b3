#pragma once

#include "order_id_sequence.h"
#include "shop_order.h"

#include <QList>
#include <QString>
#include <optional>

// The demo shop's orders, in the order they were placed. Orders get their ids from the
// sequence. Completed orders stay in the book (the inspection endpoint shows them) until more
// than `keptCompleted` of them pile up; then the oldest completed ones are dropped.
class OrderBook {
public:
    explicit OrderBook(OrderIdSequence& ids, int keptCompleted = 200);

    // Adds the order under a fresh id and returns the stored copy.
    const ShopOrder& add(ShopOrder order);
    // Orders whose status is not "completed", oldest first.
    QList<ShopOrder> openOrders() const;
    // Every order, oldest first.
    const QList<ShopOrder>& allOrders() const { return m_orders; }
    // Sets status and due time of the order with `id` and returns the order as updated; nothing
    // when there is no such order.
    std::optional<ShopOrder> update(const QString& id, const QString& status,
                                    const QString& orderForTime);

private:
    void dropOldCompleted();

    OrderIdSequence& m_ids;
    QList<ShopOrder> m_orders;
    int m_keptCompleted;
};
