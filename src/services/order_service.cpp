#include "services/order_service.h"

#include "common/errors.h"
#include "services/order_history.h"

namespace {

using Json = nlohmann::ordered_json;

// The orders of one reply, in reply order. Throws FormatError for a reply of the wrong shape.
OrderList ordersOf(const Json& reply, const QString& baseUrl) {
    if (!reply.is_array())
        throw FormatError(QStringLiteral("the orders reply of %1 is not a JSON list").arg(baseUrl));
    OrderList orders;
    orders.reserve(static_cast<qsizetype>(reply.size()));
    for (const Json& element : reply) {
        try {
            orders.append(OrderModel::fromJson(element, baseUrl));
        } catch (const FormatError& error) {
            throw FormatError(QStringLiteral("the orders reply of %1 is not valid: %2")
                                  .arg(baseUrl, error.text()));
        }
    }
    return orders;
}

} // namespace

OrderService::OrderService() : OrderService(UrlService()) {}

OrderService::OrderService(UrlService urls) : m_urls(std::move(urls)) {}

QCoro::Task<Result<OrderList>> OrderService::getOrders() const {
    // Copies: the service may be gone before this fetch ends.
    const ApiClient api = m_api;
    const UrlService urls = m_urls;

    const Result<RemoteSourceList> saved = co_await urls.get();
    const RemoteSourceList sources = saved.data.value_or(RemoteSourceList());
    if (sources.isEmpty())
        co_return Result<OrderList>::fail(noSourceMessage);

    OrderList orders;
    for (const RemoteSourcePtr& source : sources) {
        const QString baseUrl = source->baseUrl;
        const Result<Json> reply = co_await api.post(source);
        if (!reply.success)
            co_return Result<OrderList>::fail(
                reply.message.value_or(ApiClient::dataFetchingFailed));
        orders.append(ordersOf(reply.data.value_or(Json()), baseUrl));
        if (OrderHistory* history = OrderHistory::instance())
            history->recordReceived(reply.data.value_or(Json()), baseUrl);
    }
    co_return Result<OrderList>::ok(orders);
}

QCoro::Task<Result<Json>> OrderService::acceptOrder(OrderPtr order) const {
    return updateOrder(std::move(order), QStringLiteral("accepted"));
}

QCoro::Task<Result<Json>> OrderService::completeOrder(OrderPtr order) const {
    return updateOrder(std::move(order), QStringLiteral("completed"));
}

QCoro::Task<Result<Json>> OrderService::updateOrder(OrderPtr order, QString status) const {
    const ApiClient api = m_api;
    if (!order)
        throw MissingValueError(QStringLiteral("order"));
    if (!order->order_id)
        throw MissingValueError(QStringLiteral("order_id"));
    if (!order->order_for_time)
        throw MissingValueError(QStringLiteral("order_for_time"));
    if (!order->url)
        throw MissingValueError(QStringLiteral("url"));

    Json body = Json::object();
    body["id"] = order->order_id->toStdString();
    body["status"] = status.toStdString();
    body["orderFor"] = order->order_for_time->toStdString();
    Result<Json> result = co_await api.update(*order->url, std::move(body));
    OrderHistory* history = OrderHistory::instance();
    if (result.success && history) {
        if (status == QLatin1String("accepted"))
            history->markAccepted(*order);
        else
            history->markCompleted(*order);
    }
    co_return result;
}
