/*
 * Fetches orders from the saved sources, sends status updates back to them and renews their
 * logins. A poll posts to one source, converts the JSON reply into order models, on a worker
 * thread when it is long, and hands the raw reply to the history only if the whole of it could be
 * read. Updates reach the history only after they succeeded. The coroutines copy the members they
 * need into locals before their first suspension, because the service may be destroyed while they
 * wait; new code after a co_await must use those locals too.
 */
#include "services/order_service.h"

#include "common/async.h"
#include "common/errors.h"
#include "common/instant_cache.h"
#include "services/auth_service.h"
#include "services/order_history.h"

#include <QtConcurrent>
#include <chrono>

namespace {

using Json = nlohmann::ordered_json;

// The orders of one reply, in reply order. Throws FormatError for a reply of the wrong shape.
OrderList ordersOf(const Json& reply, const QString& baseUrl) {
    // An empty list is a valid reply without orders; a null value, which pollSource() passes on
    // when the reply carried no data, is refused here.
    if (!reply.is_array())
        throw FormatError(QStringLiteral("the orders reply of %1 is not a JSON list").arg(baseUrl));
    OrderList orders;
    orders.reserve(static_cast<qsizetype>(reply.size()));
    for (const Json& element : reply) {
        try {
            orders.append(OrderModel::fromJson(element, baseUrl));
        } catch (const FormatError& error) {
            // One unreadable order rejects the whole reply, so a partial list is never taken for
            // the source's full one. The rethrow adds which source it came from.
            throw FormatError(QStringLiteral("the orders reply of %1 is not valid: %2")
                                  .arg(baseUrl, error.text()));
        }
    }
    return orders;
}

// A reply of this many orders or more is converted on a worker.
constexpr size_t offThreadOrders = 50;

// The orders of a reply and the reply itself, or why it cannot be read.
struct ConvertedReply {
    Json reply;
    OrderList orders;
    std::optional<QString> error;
};

// A FormatError comes back as text in `error` instead of being thrown, so pollSource() handles
// both the worker and the direct call in the same way.
ConvertedReply convert(Json reply, const QString& baseUrl,
                       const std::shared_ptr<InstantCache>& orderTimes) {
    ConvertedReply converted;
    try {
        converted.orders = ordersOf(reply, baseUrl);
    } catch (const FormatError& error) {
        converted.error = error.text();
    }
    // Found here, on a worker for a long reply, the order times' instants are remembered for
    // the board's sorting.
    if (orderTimes) {
        // The result of instantOf() is dropped on purpose: the call is made to fill the cache.
        // After a format error the list is empty and the loop does nothing.
        for (const OrderPtr& order : std::as_const(converted.orders)) {
            if (order->order_time)
                orderTimes->instantOf(*order->order_time);
        }
    }
    converted.reply = std::move(reply);
    return converted;
}

} // namespace

OrderService::OrderService(UrlService urls, OrderHistory* history,
                           std::shared_ptr<InstantCache> orderTimes)
    : m_urls(std::move(urls)), m_history(history), m_orderTimes(std::move(orderTimes)) {}

QCoro::Task<RemoteSourceList> OrderService::savedSources() {
    const UrlService urls = m_urls;
    const Result<RemoteSourceList> saved = co_await urls.get();
    // A failed read without data looks the same as having no saved sources; loginToAll() checks
    // for success itself because it must tell the two apart.
    co_return saved.data.value_or(RemoteSourceList());
}

// Request and format failures are described in the returned answer, and `success` is set only once
// the orders have been converted.
QCoro::Task<SourceOrders> OrderService::pollSource(RemoteSourcePtr source) {
    // Copies: the service may be gone before this poll ends.
    const ApiClient api = m_api;
    const QPointer<OrderHistory> history = m_history;
    const std::shared_ptr<InstantCache> orderTimes = m_orderTimes;

    SourceOrders answer;
    answer.baseUrl = source->baseUrl;
    QString problem;
    Result<Json> reply = co_await api.post(source, &problem);
    if (!reply.success) {
        answer.message = reply.message.value_or(ApiClient::dataFetchingFailed);
        answer.problem = problem;
        // A refused login is recognised by comparing the message text, so ApiClient must keep
        // reporting it with exactly this constant.
        answer.loginRefused = answer.message == ApiClient::authenticationFailed;
        co_return answer;
    }
    // The reply goes on to the history, not copied: a large one takes a while to copy.
    Json data = reply.data ? std::move(*reply.data) : Json();
    ConvertedReply converted;
    // A list of 50 orders goes to a worker and one of 49 is converted right here. The worker gets
    // its own shared pointer to the cache, which keeps the cache alive until the conversion ends.
    if (data.is_array() && data.size() >= offThreadOrders)
        converted = co_await takeWhenFinished(
            QtConcurrent::run(convert, std::move(data), answer.baseUrl, orderTimes));
    else
        converted = convert(std::move(data), answer.baseUrl, orderTimes);
    if (converted.error) {
        answer.message = *converted.error;
        answer.problem = QStringLiteral("Unreadable reply");
        co_return answer;
    }
    answer.orders = std::move(converted.orders);
    answer.success = true;
    // The QPointer is null if the history was destroyed while the request or the conversion was
    // under way.
    if (history)
        history->recordReceived(std::move(converted.reply), answer.baseUrl);
    co_return answer;
}

QCoro::Task<SourcesPoll> OrderService::pollSources() {
    const RemoteSourceList saved = co_await savedSources();
    SourcesPoll poll;
    // Sources are asked one after another, so a slow one delays those behind it; answers keep the
    // saved order.
    for (const RemoteSourcePtr& source : saved)
        poll.append(co_await pollSource(source));
    co_return poll;
}

QCoro::Task<Result<Json>> OrderService::sendAction(OrderPtr order, OrderAction action) {
    return updateOrder(std::move(order), statusSentFor(action));
}

QCoro::Task<Result<QString>> OrderService::loginToAll() {
    const UrlService urls = m_urls;
    const AuthService auth(urls);
    const Result<RemoteSourceList> saved = co_await urls.get();
    if (!saved.success)
        co_return Result<QString>::fail(AuthService::failedMessage);
    co_return co_await auth.refreshToken(saved.data.value_or(RemoteSourceList()));
}

QCoro::Task<Result<QString>> OrderService::loginTo(QString baseUrl) {
    const UrlService urls = m_urls;
    const AuthService auth(urls);
    const auto failure = Result<QString>::fail(AuthService::failedMessage);
    // Captures `baseUrl` by reference, which holds across the awaits because the parameter lives
    // in the coroutine's frame. It is used twice: on the list read first and on the list being
    // saved.
    const auto find = [&baseUrl](const RemoteSourceList& sources) -> RemoteSourcePtr {
        for (const RemoteSourcePtr& source : sources) {
            if (source && source->baseUrl == baseUrl)
                return source;
        }
        return nullptr;
    };

    const Result<RemoteSourceList> known = co_await urls.get();
    const RemoteSourcePtr source = find(known.data.value_or(RemoteSourceList()));
    if (!source)
        co_return failure;
    const Result<RemoteSourcePtr> login = co_await auth.newLogin(source);
    if (!login.success)
        co_return failure;

    // Saved into the file as it is at the save's turn: other sources' records, and anything
    // saved meanwhile, stay as they are.
    bool saved = false;
    // Returns false when the source was removed during the login; `saved` then stays false and the
    // login is reported as failed. The captured locals outlive the edit because the change is
    // awaited below.
    const UrlService::Edit saveToken = [&](RemoteSourceList& sources) {
        const RemoteSourcePtr record = find(sources);
        if (!record)
            return false;
        record->jwt = source->jwt;
        record->expireAt = source->expireAt;
        saved = true;
        return true;
    };
    co_await urls.change(saveToken);
    if (!saved)
        co_return failure;
    co_return Result<QString>::ok(AuthService::refreshedText);
}

QCoro::Task<Result<Json>> OrderService::acceptOrder(OrderPtr order) const {
    return updateOrder(std::move(order), QStringLiteral("accepted"));
}

QCoro::Task<Result<Json>> OrderService::completeOrder(OrderPtr order) const {
    return updateOrder(std::move(order), QStringLiteral("completed"));
}

// Being a coroutine, it delivers a MissingValueError to whoever awaits the task, not at the call.
// The checks come before the request, so nothing is sent for an incomplete order.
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
    const QPointer<OrderHistory> history = m_history;
    Result<Json> result = co_await api.update(*order->url, std::move(body));
    // A failed update leaves the history untouched, and the result goes back to the caller either
    // way.
    if (result.success && history) {
        if (status == QLatin1String("accepted"))
            history->markAccepted(*order);
        else
            history->markCompleted(*order);
    }
    co_return result;
}
