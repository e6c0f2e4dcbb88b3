/*
 * Builds the shop's replies and writes them through Qt's HTTP responder. The error helpers all go
 * through json(), so they share its encoding and content type.
 */
#include "http_response.h"

#include <QHttpServerResponder>

HttpResponse HttpResponse::json(int status, const nlohmann::ordered_json& value,
                                const QByteArray& contentType) {
    HttpResponse response;
    response.status = status;
    response.contentType = contentType;
    // Bytes that are not valid UTF-8 are replaced in the output; the default handler would throw
    // instead.
    response.body = QByteArray::fromStdString(
        value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    return response;
}

HttpResponse HttpResponse::error(int status, const QByteArray& message) {
    return json(status, nlohmann::ordered_json{{"error", message.toStdString()}});
}

HttpResponse HttpResponse::unauthorized(const QByteArray& message) {
    HttpResponse response = error(401, message);
    response.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer")));
    return response;
}

void HttpResponse::sendWith(QHttpServerResponder& responder) const {
    sendHeadWith(responder);
    responder.writeBody(body);
}

// The announced length is that of the body field, so a caller that sends the body in pieces must
// write exactly that many bytes in total. Entries in the headers list are added to the fixed ones
// and do not replace them.
void HttpResponse::sendHeadWith(QHttpServerResponder& responder) const {
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
    if (!contentType.isEmpty())
        responder.writeHeader("Content-Type", contentType);
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    responder.writeHeader("Cache-Control", "no-store");
    for (const auto& [name, value] : headers)
        responder.writeHeader(name, value);
}
