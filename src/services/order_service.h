#pragma once

#include "data/api_client.h"
#include "data/result.h"
#include "models/order_model.h"
#include "services/order_source.h"
#include "services/url_service.h"

#include <QCoroTask>
#include <QPointer>
#include <memory>
#include <nlohmann/json.hpp>

// The orders of every saved source, staff decisions sent back to an order's own source, and the
// logins of the sources. Keeps no state between calls: the sources are read anew on every call.
class InstantCache;
class OrderHistory;

// Orders received and staff decisions that hold are recorded in `history` when one is given.
class OrderService : public OrderSource {
public:
    // `urls` is the station's sources store. The instants of the orders' times are found into
    // `orderTimes`, when given, as each reply is converted (on a worker for a long one), for the
    // intake's sorting.
    explicit OrderService(UrlService urls, OrderHistory* history = nullptr,
                          std::shared_ptr<InstantCache> orderTimes = nullptr);

    static inline const QString noSourceMessage = QStringLiteral("No URL found to fetch orders");

    QCoro::Task<RemoteSourceList> savedSources() override;
    // The orders are tagged with the source's base URL. A reply that is not a JSON array of
    // orders fails ("Unreadable reply").
    QCoro::Task<SourceOrders> pollSource(RemoteSourcePtr source) override;
    // pollSource for every saved source, one after another in file order. No source saved: an
    // empty list. Throws StoreFileError when the sources file cannot be used.
    QCoro::Task<SourcesPoll> pollSources();
    // Accept and UpdateTime send status "accepted", Complete "completed".
    QCoro::Task<Result<nlohmann::ordered_json>> sendAction(OrderPtr order,
                                                           OrderAction action) override;
    // AuthService::refreshToken over the saved sources.
    QCoro::Task<Result<QString>> loginToAll() override;
    // Logs in to that source; on success its new token and expiry replace the old ones in the
    // sources file as it is at the save's turn (other sources' records are kept as saved).
    // "Authentication failed" when the source is not saved or the
    // login fails; nothing is sent when no user name or secret is configured.
    QCoro::Task<Result<QString>> loginTo(QString baseUrl) override;

    // Posts {"id", "status": "accepted", "orderFor"} to the order's own source. Throws
    // MissingValueError when the order has no "order_id", "order_for_time" or url.
    QCoro::Task<Result<nlohmann::ordered_json>> acceptOrder(OrderPtr order) const;
    // The same with "status" "completed".
    QCoro::Task<Result<nlohmann::ordered_json>> completeOrder(OrderPtr order) const;

private:
    QCoro::Task<Result<nlohmann::ordered_json>> updateOrder(OrderPtr order, QString status) const;

    ApiClient m_api;
    UrlService m_urls;
    QPointer<OrderHistory> m_history;
    std::shared_ptr<InstantCache> m_orderTimes;
};
