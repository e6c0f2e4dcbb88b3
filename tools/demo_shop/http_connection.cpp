/*
 * Drives one client socket from Qt signals: arriving bytes go to the parser, and each complete
 * request goes through the handler and straight back out as a reply. One single-shot timer covers
 * both a quiet peer and a close that does not finish. Once m_closing is set, no further request is
 * read or answered, and the object is deleted after the socket reports its disconnection.
 */
#include "http_connection.h"

#include <cstdio>
#include <exception>

HttpConnection::HttpConnection(QTcpSocket* socket, Handler handler, int idleTimeoutMs,
                               QObject* parent)
    : QObject(parent), m_socket(socket), m_handler(std::move(handler)) {
    socket->setParent(this);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(idleTimeoutMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &HttpConnection::onIdle);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::readRequests);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    m_idleTimer.start();
    // A socket that has already disconnected will not emit the signal connected above, so deletion
    // has to be scheduled here.
    if (socket->state() != QAbstractSocket::ConnectedState) {
        deleteLater();
        return;
    }
    // Bytes may have arrived with the handshake already.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::readRequests, Qt::QueuedConnection);
}

void HttpConnection::readRequests() {
    if (!m_socket || m_closing)
        return;
    // Each arrival of data restarts the full idle period.
    m_idleTimer.start();
    m_parser.feed(m_socket->readAll());
    // One read may hold several requests, which are answered in order. A reply that ends the
    // connection sets m_closing, and requests still buffered behind it are dropped.
    while (!m_closing) {
        HttpRequestParser::Outcome outcome = m_parser.next();
        if (outcome.kind == HttpRequestParser::Outcome::Kind::Incomplete)
            return;
        if (outcome.kind == HttpRequestParser::Outcome::Kind::Invalid) {
            send(HttpResponse::error(outcome.status, outcome.problem), false);
            return;
        }
        const bool keepAlive = outcome.request.keepAlive();
        send(answer(outcome.request), keepAlive);
    }
}

// Catching here keeps a handler's exception from passing through Qt's event loop; the client gets
// a general message and the details go to stderr.
HttpResponse HttpConnection::answer(const HttpRequest& request) const {
    try {
        return m_handler(request);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orvak-demo-shop: %s %s failed: %s\n", request.method.constData(),
                     request.path.constData(), error.what());
        return HttpResponse::error(500, "Internal error");
    }
}

void HttpConnection::send(const HttpResponse& response, bool keepAlive) {
    if (!m_socket)
        return;
    m_socket->write(response.toBytes(keepAlive));
    if (!keepAlive)
        closeAfterWriting();
}

void HttpConnection::closeAfterWriting() {
    m_closing = true;
    // Pending bytes are written before the connection closes; a peer that stops reading is cut
    // off when the idle time-out passes again.
    m_idleTimer.start();
    m_socket->disconnectFromHost();
}

void HttpConnection::onIdle() {
    if (!m_socket)
        return;
    // Second time-out, after closeAfterWriting() restarted the timer: abort() discards what the
    // peer has not taken.
    if (m_closing) {
        m_socket->abort();
        return;
    }
    // A half-sent request gets a 408 before the close, while a connection idle between requests is
    // closed without a reply.
    if (m_parser.midRequest()) {
        send(HttpResponse::error(408, "request not completed in time"), false);
        return;
    }
    closeAfterWriting();
}
