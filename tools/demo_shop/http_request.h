#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

class QHttpServerRequest;

// One request as the shop's handlers see it.
struct HttpRequest {
    QByteArray method; // upper case, e.g. "POST"
    // The request target (path and query) and its path alone.
    QByteArray target;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static HttpRequest from(const QHttpServerRequest& request);

    // The value of the first header called `name` (any case); empty when there is none.
    QByteArray header(const QByteArray& name) const;
};
