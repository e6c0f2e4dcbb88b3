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
// The last one is for demos and tests only: it needs no token, which is acceptable solely
// because the server listens on the loopback interface.
class ShopApi {
public:
    struct Credentials {
        QString username;
        QString secret;
    };
    using Clock = std::function<qint64()>;

    ShopApi(OrderBook& book, TokenStore& tokens, Credentials credentials, Clock nowMs);

    HttpResponse handle(const HttpRequest& request);
    // From now on every update is answered with 503 and changes nothing.
    void refuseUpdates() { m_refuseUpdates = true; }

private:
    HttpResponse login(const HttpRequest& request);
    HttpResponse orders(const HttpRequest& request);
    HttpResponse update(const HttpRequest& request);
    HttpResponse allOrders() const;
    bool credentialsMatch(const QString& username, const QString& secret) const;

    OrderBook& m_book;
    TokenStore& m_tokens;
    // SHA-256 digests of the configured user name and secret; compared in constant time.
    QByteArray m_usernameDigest;
    QByteArray m_secretDigest;
    Clock m_nowMs;
    bool m_refuseUpdates = false;
};
