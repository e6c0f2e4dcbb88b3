#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// One HTTP/1.x request as received.
struct HttpRequest {
    QByteArray method;
    // The request target as sent, and its path (the target without query).
    QByteArray target;
    QByteArray path;
    // "HTTP/1.1" or "HTTP/1.0".
    QByteArray version;
    // Header names as sent; values without surrounding white space.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The value of the first header called `name` (any case); empty when there is none.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // Whether the connection stays open after the reply: HTTP/1.1 unless "Connection: close",
    // HTTP/1.0 only with "Connection: keep-alive".
    bool keepAlive() const;
};
