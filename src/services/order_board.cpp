/*
 * Joins the orders of several sources into one newest-first list and lays over them the staff's
 * changes that the sources have not confirmed yet. beginOverride() stores a change under the
 * order's key, joined() shows it, endOverride() drops it or starts its wait, and
 * confirmOverrides() removes it once a later fetch is applied. The sources' own orders are not
 * altered; the overrides are the state these calls share, so a change has to go through them in
 * that order.
 */
#include "services/order_board.h"

#include "common/date_time.h"
#include "common/instant_cache.h"
#include "services/order_intake.h"

#include <algorithm>
#include <vector>

OrderBoard::OrderBoard(FetchCount fetchesStarted, std::shared_ptr<InstantCache> orderTimes,
                       QObject* parent)
    : QObject(parent), m_fetchesStarted(std::move(fetchesStarted)),
      m_orderTimes(orderTimes ? std::move(orderTimes) : std::make_shared<InstantCache>()) {}

OrderList OrderBoard::joined(const QList<OrderList>& sources) const {
    OrderList all;
    for (const OrderList& orders : sources) {
        for (const OrderPtr& order : orders) {
            const auto change = m_overrides.constFind(OrderIntake::orderKey(*order));
            if (change == m_overrides.cend()) {
                all.append(order);
                continue;
            }
            // The orders are shared with the caller's lists, so the change goes into a copy;
            // written into the original, it would stay after the override is dropped.
            auto shown = std::make_shared<OrderModel>(*order);
            shown->order_status = change->status;
            if (change->orderFor)
                shown->order_for_time = change->orderFor;
            all.append(std::move(shown));
        }
    }
    sortNewestFirst(all, m_orderTimes.get());
    return all;
}

void OrderBoard::sortNewestFirst(OrderList& orders, InstantCache* orderTimes) {
    // Keyed by instants, found once per order (and mostly remembered from the reply's
    // conversion): comparing local date-times converts both on every comparison.
    const auto instant = [orderTimes](const QString& time) {
        return orderTimes ? orderTimes->instantOf(time) : instantOf(time);
    };
    struct Keyed {
        std::optional<qint64> time;
        OrderPtr order;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(static_cast<size_t>(orders.size()));
    for (const OrderPtr& order : orders)
        keyed.push_back({order->order_time ? instant(*order->order_time) : std::nullopt, order});
    // An order with a time goes before one without; two without compare as equal, so the stable
    // sort leaves them as they came.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.time && b.time)
            return *a.time > *b.time;
        return a.time.has_value() && !b.time.has_value();
    });
    for (qsizetype i = 0; i < orders.size(); ++i)
        orders[i] = keyed[static_cast<size_t>(i)].order;
}

QString OrderBoard::beginOverride(const OrderPtr& order, OrderAction action) {
    const QString key = OrderIntake::orderKey(*order);
    Override change;
    change.baseUrl = order->url.value_or(QString());
    change.status = statusSentFor(action);
    change.orderFor = order->order_for_time;
    m_overrides.insert(key, change);
    emit changed();
    return key;
}

void OrderBoard::endOverride(const QString& key, bool held) {
    const auto it = m_overrides.find(key);
    if (it == m_overrides.end())
        return;
    if (!held) {
        m_overrides.erase(it);
        emit changed();
        return;
    }
    // A fetch already on its way may have read the order before the change. With 7 fetches started
    // by now, applying fetch 7 leaves the override in place and applying fetch 8 removes it.
    it->ended = true;
    it->confirmedAfterFetch = m_fetchesStarted(it->baseUrl);
}

void OrderBoard::confirmOverrides(const QString& baseUrl, quint64 fetch) {
    // A poll that started after a staff change ended shows what the source made of it.
    for (auto it = m_overrides.begin(); it != m_overrides.end();) {
        if (it->baseUrl == baseUrl && it->ended && fetch > it->confirmedAfterFetch)
            it = m_overrides.erase(it);
        else
            ++it;
    }
}
