#pragma once

#include "data/api_client.h"
#include "data/result.h"
#include "models/order_model.h"
#include "services/url_service.h"

#include <QCoroTask>
#include <nlohmann/json.hpp>

// The orders of every saved source, and staff decisions sent back to an order's own source.
// Keeps no state between calls: the sources are read anew on every fetch.
class OrderService {
public:
    // Over the sources file of the data folder.
    OrderService();
    explicit OrderService(UrlService urls);

    static inline const QString noSourceMessage = QStringLiteral("No URL found to fetch orders");

    // Asks the sources one after another in file order and joins their orders, each tagged with
    // its source's base URL. The first failing source ends the fetch with its failure (message
    // only); later sources are not asked. No source saved: "No URL found to fetch orders".
    // Throws FormatError when a reply is not a JSON array of orders, and StoreFileError when the
    // sources file cannot be used.
    QCoro::Task<Result<OrderList>> getOrders() const;
    // Posts {"id", "status": "accepted", "orderFor"} to the order's own source. Throws
    // MissingValueError when the order has no "order_id", "order_for_time" or url.
    QCoro::Task<Result<nlohmann::ordered_json>> acceptOrder(OrderPtr order) const;
    // The same with "status" "completed".
    QCoro::Task<Result<nlohmann::ordered_json>> completeOrder(OrderPtr order) const;

private:
    QCoro::Task<Result<nlohmann::ordered_json>> updateOrder(OrderPtr order, QString status) const;

    ApiClient m_api;
    UrlService m_urls;
};
