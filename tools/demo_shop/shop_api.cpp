/*
 * Answers the shop's HTTP requests. handle() picks an endpoint method by path and HTTP method;
 * login() trades a matching user name and secret for a token from m_tokens, and orders() checks
 * such a token before it lists the open orders. update() and the /demo/orders methods work on the
 * order book, the placing of new orders going through the callback m_placeOrder. Input is checked
 * first: a request that fails a check gets its error reply before the book is touched.
 */
#include "shop_api.h"

#include "common/date_time.h"
#include "common/diagnostics.h"
#include "common/errors.h"

#include <QCryptographicHash>
#include <QSet>
#include <optional>

namespace {

using Json = nlohmann::ordered_json;

// Login and update replies go out as text, as the shop's PHP back-end sends them.
const QByteArray phpContentType = "text/html; charset=UTF-8";

const QByteArray updatePath = "/app/v1/update.php";
const QByteArray demoOrdersPath = "/demo/orders";

// Hashing gives 32 bytes for a text of whatever length, so the sizes compared in sameBytes() are
// equal for digests.
QByteArray digest(const QString& text) {
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    // Differences are gathered over the full length instead of stopping at the first one, so the
    // time does not depend on where two digests part.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// The body as a JSON object, or nothing when it is not one.
std::optional<Json> objectBody(const HttpRequest& request) {
    // The last argument turns exceptions off: bad JSON comes back as a discarded value, which the
    // next line tests.
    const Json body = Json::parse(request.body.cbegin(), request.body.cend(), nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return std::nullopt;
    return body;
}

// A missing member and one that is not a string give the same result, nothing; an empty string
// does count as text.
std::optional<QString> textMember(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

// HTTP wants a 405 reply to name the methods the path does accept, hence the Allow header.
HttpResponse methodNotAllowed(const QByteArray& allowed) {
    HttpResponse response = HttpResponse::error(405, "Method not allowed");
    response.headers.append(qMakePair(QByteArray("Allow"), allowed));
    return response;
}

// The due time as the shop stores it (to the second, local time), or nothing when the text is
// not a date-time.
std::optional<QString> storedDueTime(const QString& text) {
    try {
        // parseDateTime() reports unusable text by throwing FormatError; it is caught here so that
        // update() can answer with a 400.
        return parseDateTime(text).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

} // namespace

// Only digests of the user name and secret are kept as members. The book and the token store are
// held by reference and must outlive this object.
ShopApi::ShopApi(OrderBook& book, TokenStore& tokens, Credentials credentials, Clock nowMs,
                 PlaceOrder placeOrder)
    : m_book(book), m_tokens(tokens), m_usernameDigest(digest(credentials.username)),
      m_secretDigest(digest(credentials.secret)), m_nowMs(std::move(nowMs)),
      m_placeOrder(std::move(placeOrder)) {}

HttpResponse ShopApi::handle(const HttpRequest& request) {
    // The path is matched first, then the method, so a known path with the wrong method gives 405
    // and an unknown path 404. Paths must match exactly.
    const bool post = request.method == "POST";
    if (request.path == ShopApi::loginPath)
        return post ? login(request) : methodNotAllowed("POST");
    if (request.path == ShopApi::ordersPath)
        return post ? orders(request) : methodNotAllowed("POST");
    if (request.path == updatePath)
        return post ? update(request) : methodNotAllowed("POST");
    if (request.path == demoOrdersPath) {
        if (request.method == "POST")
            return placeOrder(request);
        return request.method == "GET" ? allOrders() : methodNotAllowed("GET, POST");
    }
    return HttpResponse::error(404, "Not found");
}

bool ShopApi::credentialsMatch(const QString& username, const QString& secret) const {
    // Both are compared whatever the first gives, so the time taken tells nothing.
    const bool userOk = sameBytes(digest(username), m_usernameDigest);
    const bool secretOk = sameBytes(digest(secret), m_secretDigest);
    return userOk && secretOk;
}

HttpResponse ShopApi::login(const HttpRequest& request) {
    const std::optional<Json> body = objectBody(request);
    const std::optional<QString> username = body ? textMember(*body, "username") : std::nullopt;
    const std::optional<QString> secret = body ? textMember(*body, "secret") : std::nullopt;
    // A body that is not an object, or lacks either text, is a malformed request (400);
    // well-formed but wrong credentials give 401 below.
    if (!username || !secret) {
        printDiagnostic(QStringLiteral("orvak-demo-shop: login refused (malformed request)"));
        return HttpResponse::error(400, "Expected a JSON object with username and secret");
    }
    if (!credentialsMatch(*username, *secret)) {
        printDiagnostic(
            QStringLiteral("orvak-demo-shop: login refused (wrong user name or secret)"));
        return HttpResponse::error(401, "Invalid username or secret");
    }
    // The clock is passed in by the caller, here and in orders(), so token times follow m_nowMs
    // and not the system clock directly.
    const TokenStore::Issued issued = m_tokens.issue(m_nowMs());
    printDiagnostic(QStringLiteral("orvak-demo-shop: login accepted"));
    return HttpResponse::json(
        200, Json{{"jwt", issued.token.toStdString()}, {"expireAt", issued.expireAt}},
        phpContentType);
}

HttpResponse ShopApi::orders(const HttpRequest& request) {
    const QByteArray authorization = request.header("Authorization");
    // The space belongs to the scheme, so "Bearer" with nothing after it counts as a missing
    // token.
    const QByteArray scheme = "bearer ";
    // Compared in lower case, because HTTP scheme names ignore case: "Bearer" and "BEARER" both
    // pass.
    if (!authorization.toLower().startsWith(scheme))
        return HttpResponse::unauthorized("Token missing");
    // Cut from the original header, not the lower-case copy, since case matters in the token
    // itself.
    const QByteArray token = authorization.mid(scheme.size()).trimmed();
    switch (m_tokens.check(token, m_nowMs())) {
    case TokenStore::Check::Unknown:
        return HttpResponse::unauthorized("Invalid token");
    case TokenStore::Check::Expired:
        return HttpResponse::unauthorized("Token expired");
    case TokenStore::Check::Valid:
        break;
    }
    Json list = Json::array();
    for (const ShopOrder& order : m_book.openOrders())
        list.push_back(order.toJson());
    return HttpResponse::json(200, list);
}

HttpResponse ShopApi::update(const HttpRequest& request) {
    static const QSet<QString> statuses{QStringLiteral("processing"), QStringLiteral("accepted"),
                                        QStringLiteral("completed")};
    const std::optional<Json> body = objectBody(request);
    if (!body)
        return HttpResponse::error(400, "Expected a JSON object with id, status and orderFor");
    // The id may come as text or as a whole number: "1001" and 1001 name the same order, while
    // 1001.5 is refused with a 400.
    std::optional<QString> id = textMember(*body, "id");
    if (!id && body->contains("id") && body->at("id").is_number_integer())
        id = QString::number(body->at("id").get<qint64>());
    const std::optional<QString> status = textMember(*body, "status");
    const std::optional<QString> orderFor = textMember(*body, "orderFor");
    if (!id || !status || !orderFor)
        return HttpResponse::error(400, "Expected a JSON object with id, status and orderFor");
    // An unknown status must stop here, because OrderBook::update() stores whatever text it is
    // given.
    if (!statuses.contains(*status))
        return HttpResponse::error(400, "Unknown status");
    // Comes after the checks of members and status, so a malformed update still gets its 400, but
    // before the due time is read: with refusal on, a bad date gives 503.
    if (m_refuseUpdates) {
        printDiagnostic(QStringLiteral("orvak-demo-shop: update of order %1 refused "
                                       "(--refuse-updates)")
                            .arg(*id));
        return HttpResponse::error(503, "Updates are refused");
    }
    const std::optional<QString> dueTime = storedDueTime(*orderFor);
    if (!dueTime)
        return HttpResponse::error(400, "orderFor is not a date-time");
    // The result is a copy, so it can be reported below even if the book has just dropped the
    // order as an old completed one.
    const std::optional<ShopOrder> updated = m_book.update(*id, *status, *dueTime);
    if (!updated) {
        printDiagnostic(QStringLiteral("orvak-demo-shop: update of unknown order refused"));
        return HttpResponse::error(404, "Order not found");
    }
    printDiagnostic(QStringLiteral("orvak-demo-shop: order %1 %2, due %3")
                        .arg(updated->orderId, updated->status, updated->orderForTime));
    return HttpResponse::json(200, Json{{"success", true}}, phpContentType);
}

HttpResponse ShopApi::allOrders() const {
    Json list = Json::array();
    for (const ShopOrder& order : m_book.allOrders())
        list.push_back(order.toJson());
    return HttpResponse::json(200, list);
}

HttpResponse ShopApi::placeOrder(const HttpRequest& request) {
    QString customerName;
    // A body of nothing but white space counts as no body, and the callback then gets an empty
    // name.
    if (!request.body.trimmed().isEmpty()) {
        const std::optional<Json> body = objectBody(request);
        const std::optional<QString> name =
            body ? textMember(*body, "customer_name") : std::nullopt;
        // A body that is present must hold the name as text; otherwise no order is placed.
        if (!name)
            return HttpResponse::error(400, "Expected no body or {\"customer_name\": text}");
        customerName = *name;
    }
    // The reply carries the order as the callback returned it, with 201 for something newly
    // created.
    return HttpResponse::json(201, m_placeOrder(customerName).toJson());
}
