/*
 * Keeps the shop's orders in one list in memory, new ones at the end, so list order is placing
 * order. A status change goes through update(), which afterwards trims the completed orders; add()
 * never trims.
 */
#include "order_book.h"

#include <algorithm>

namespace {
const QString completedStatus = QStringLiteral("completed");
}

OrderBook::OrderBook(OrderIdSequence& ids, int keptCompleted)
    : m_ids(ids), m_keptCompleted(keptCompleted) {}

const ShopOrder& OrderBook::add(ShopOrder order) {
    order.orderId = m_ids.take();
    m_orders.append(std::move(order));
    // The reference points into the list, so it holds only until the list next changes.
    return m_orders.constLast();
}

QList<ShopOrder> OrderBook::openOrders() const {
    QList<ShopOrder> open;
    std::copy_if(m_orders.cbegin(), m_orders.cend(), std::back_inserter(open),
                 [](const ShopOrder& order) { return order.status != completedStatus; });
    return open;
}

std::optional<ShopOrder> OrderBook::update(const QString& id, const QString& status,
                                           const QString& orderForTime) {
    const auto found = std::find_if(m_orders.begin(), m_orders.end(),
                                    [&id](const ShopOrder& order) { return order.orderId == id; });
    if (found == m_orders.end())
        return std::nullopt;
    found->status = status;
    found->orderForTime = orderForTime;
    // Copied before the trim, which erases from the same list and may drop this very order: with
    // 200 kept, completing the first-placed order when 200 others are completed removes it at
    // once.
    ShopOrder updated = *found;
    dropOldCompleted();
    return updated;
}

void OrderBook::dropOldCompleted() {
    qsizetype completed =
        std::count_if(m_orders.cbegin(), m_orders.cend(),
                      [](const ShopOrder& order) { return order.status == completedStatus; });
    // Walks from the front, so the completed order that was placed first goes first, whenever it
    // was completed.
    for (auto it = m_orders.begin(); completed > m_keptCompleted && it != m_orders.end();) {
        if (it->status == completedStatus) {
            it = m_orders.erase(it);
            --completed;
        } else {
            ++it;
        }
    }
}
