#pragma once

#include "http_request.h"
#include "http_request_parser.h"
#include "http_response.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

// One client connection: reads requests as they arrive, answers each in turn through the
// handler, keeps the connection open or closes it as the request asks, and closes it after
// `idleTimeoutMs` without traffic. Owns the socket and deletes itself when the socket closes.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    HttpConnection(QTcpSocket* socket, Handler handler, int idleTimeoutMs, QObject* parent);

private:
    void readRequests();
    // The handler's reply; 500 when it throws.
    HttpResponse answer(const HttpRequest& request) const;
    void send(const HttpResponse& response, bool keepAlive);
    void closeAfterWriting();
    void onIdle();

    QPointer<QTcpSocket> m_socket;
    Handler m_handler;
    HttpRequestParser m_parser;
    QTimer m_idleTimer;
    bool m_closing = false;
};
