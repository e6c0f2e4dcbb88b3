#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <nlohmann/json.hpp>

// One HTTP/1.1 reply. The body always travels with a Content-Length.
struct HttpResponse {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    // Headers beyond Content-Type, Content-Length, Connection and Cache-Control.
    QList<QPair<QByteArray, QByteArray>> headers;

    // `value` as compact UTF-8 JSON text.
    static HttpResponse json(int status, const nlohmann::ordered_json& value,
                             const QByteArray& contentType = "application/json; charset=utf-8");
    // {"error": message} as JSON.
    static HttpResponse error(int status, const QByteArray& message);

    // The bytes on the wire; "Connection: close" unless `keepAlive`.
    QByteArray toBytes(bool keepAlive) const;
};
