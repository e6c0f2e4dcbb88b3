#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <nlohmann/json.hpp>

class QHttpServerResponder;

// One reply of the shop. The body always travels with a Content-Length.
struct HttpResponse {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    // Headers beyond Content-Type, Content-Length and Cache-Control.
    QList<QPair<QByteArray, QByteArray>> headers;

    // `value` as compact UTF-8 JSON text.
    static HttpResponse json(int status, const nlohmann::ordered_json& value,
                             const QByteArray& contentType = "application/json; charset=utf-8");
    // {"error": message} as JSON.
    static HttpResponse error(int status, const QByteArray& message);
    // 401 with {"error": message}, asking for a bearer token.
    static HttpResponse unauthorized(const QByteArray& message);

    void sendWith(QHttpServerResponder& responder) const;
    // The status line and headers alone; the body is to follow with writeBody().
    void sendHeadWith(QHttpServerResponder& responder) const;
};
