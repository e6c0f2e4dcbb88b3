#pragma once

#include "http_request.h"
#include "http_response.h"
#include "order_book.h"
#include "token_store.h"

#include <QByteArray>
#include <QString>
#include <functional>

// The shop's endpoints:
//   POST /app/v1/login.php/post   {"username","secret"} -> {"jwt","expireAt"} (text/html)
//   POST /app/v1/orders.php/post  bearer token -> the open orders (JSON array)
//   POST /app/v1/update.php       {"id","status","orderFor"} -> {"success":true} (text/html)
//   GET  /demo/orders             the whole order book, completed orders included
//   POST /demo/orders             places a new order now and returns it; an optional body
//                                 {"customer_name": N} names its customer
// The /demo endpoints (with /demo/fault, see FaultModes) are for demos and tests only: they need
// no token, which is acceptable solely because the server listens on the loopback interface.
class ShopApi {
public:
    static inline const QByteArray loginPath = "/app/v1/login.php/post";
    static inline const QByteArray ordersPath = "/app/v1/orders.php/post";

    struct Credentials {
        QString username;
        QString secret;
    };
    using Clock = std::function<qint64()>;
    using PlaceOrder = std::function<ShopOrder(const QString& customerName)>;

    ShopApi(OrderBook& book, TokenStore& tokens, Credentials credentials, Clock nowMs,
            PlaceOrder placeOrder);

    HttpResponse handle(const HttpRequest& request);
    // From now on every update is answered with 503 and changes nothing.
    void refuseUpdates() { m_refuseUpdates = true; }

private:
    HttpResponse login(const HttpRequest& request);
    HttpResponse orders(const HttpRequest& request);
    HttpResponse update(const HttpRequest& request);
    HttpResponse allOrders() const;
    HttpResponse placeOrder(const HttpRequest& request);
    bool credentialsMatch(const QString& username, const QString& secret) const;

    OrderBook& m_book;
    TokenStore& m_tokens;
    // SHA-256 digests of the configured user name and secret; compared in constant time.
    QByteArray m_usernameDigest;
    QByteArray m_secretDigest;
    Clock m_nowMs;
    PlaceOrder m_placeOrder;
    bool m_refuseUpdates = false;
};
