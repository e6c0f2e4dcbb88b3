/*
 * Serves HTTPS by sending each request through dispatch, which QHttpServer calls as its missing
 * handler because no route is registered. The two /demo/ control paths are answered first, then a
 * POST to the orders path meets the active fault, and what is left goes to the API. Two faults
 * keep the responder beyond the call: answerLater parks it in m_hanging, and a TrickledReply owns
 * it as a child of this object. Late replies and the end of an outage come from timers, so they
 * need a running event loop.
 */
#include "shop_server.h"

#include "trickled_reply.h"

#include "common/diagnostics.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace {
const QByteArray faultPath = "/demo/fault";
const QByteArray statsPath = "/demo/stats";
} // namespace

ShopServer::ShopServer(const QSslConfiguration& tls, ShopApi& api, FaultModes& faults,
                       QObject* parent)
    : QObject(parent), m_server(std::make_unique<QHttpServer>()), m_api(api), m_faults(faults) {
    m_server->sslSetup(tls);
    m_server->setMissingHandler(
        [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            dispatch(request, std::move(responder));
        });
}

ShopServer::~ShopServer() {
    // Before the server they belong to.
    m_hanging.clear();
    // Trickled replies are QObject children, which ~QObject would delete only after the member
    // m_server is gone.
    qDeleteAll(findChildren<TrickledReply*>(QString(), Qt::FindDirectChildrenOnly));
}

bool ShopServer::listen(quint16 port, QString* error) {
    // The result is the port really bound, so after a request for port 0 goDown still knows which
    // one to reopen; 0 means failure.
    m_port = m_server->listen(QHostAddress::LocalHost, port);
    if (m_port != 0)
        return true;
    const QList<QTcpServer*> servers = m_server->servers();
    *error = servers.isEmpty() ? QStringLiteral("cannot listen") : servers.last()->errorString();
    return false;
}

void ShopServer::dispatch(const QHttpServerRequest& received, QHttpServerResponder&& responder) {
    const HttpRequest request = HttpRequest::from(received);
    if (request.path.startsWith("/demo/") && !received.remoteAddress().isLoopback()) {
        HttpResponse::error(403, "Forbidden").sendWith(responder);
        return;
    }
    if (request.path == faultPath) {
        const FaultModes::Command command = m_faults.apply(request);
        command.response.sendWith(responder);
        // A moment later, so that this reply is on its way first.
        if (command.downSeconds > 0)
            QTimer::singleShot(100, this,
                               [this, seconds = command.downSeconds] { goDown(seconds); });
        return;
    }
    if (request.path == statsPath) {
        // Other methods get a 405, which has to name the permitted ones in an Allow header.
        HttpResponse response = HttpResponse::json(200, m_counts.toJson());
        if (request.method != "GET") {
            response = HttpResponse::error(405, "Method not allowed");
            response.headers.append(qMakePair(QByteArray("Allow"), QByteArray("GET")));
        }
        response.sendWith(responder);
        return;
    }
    if (request.path == ShopApi::ordersPath && request.method == "POST") {
        ++m_counts.ordersRequests; // whatever the answer
        // None goes on to the normal path below; the other cases return, because the responder has
        // been used or moved away by then.
        switch (m_faults.orders()) {
        case FaultModes::Orders::None:
            break;
        case FaultModes::Orders::Hang:
            // The API sees this request only when the wait is over, so the reply shows the shop as
            // it is then. Trickle asks the API at once.
            answerLater(request, std::make_shared<QHttpServerResponder>(std::move(responder)),
                        m_faults.ordersSeconds());
            return;
        case FaultModes::Orders::Trickle:
            // The reply as it is now, only slow to arrive.
            new TrickledReply(std::move(responder), m_api.handle(request), m_faults.ordersSeconds(),
                              this);
            return;
        case FaultModes::Orders::ServerError:
        case FaultModes::Orders::Malformed:
        case FaultModes::Orders::Refused:
            m_faults.faultyOrdersReply().sendWith(responder);
            return;
        }
    }
    const HttpResponse response = m_api.handle(request);
    // Status 200 counts as a login, anything else as a refused one.
    if (request.path == ShopApi::loginPath && request.method == "POST")
        ++(response.status == 200 ? m_counts.logins : m_counts.refusedLogins);
    response.sendWith(responder);
}

void ShopServer::answerLater(const HttpRequest& request, Responder responder, int seconds) {
    // Writing to a connection the client has closed meanwhile crashes QHttpServer 6.4: the
    // reply goes out only while the socket still stands and is connected.
    QPointer<QTcpSocket> socket = responder->socket();
    std::weak_ptr<QHttpServerResponder> later = responder;
    // From here m_hanging has the only strong reference. The timer holds a weak one, so clearing
    // the list really destroys the held replies.
    m_hanging.push_back(std::move(responder));
    QTimer::singleShot(seconds * 1000, this, [this, later, socket, request] {
        const Responder target = later.lock();
        if (!target)
            return;
        // If the client has gone, the request never reaches the API; the responder is dropped
        // either way.
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            m_api.handle(request).sendWith(*target);
        std::erase(m_hanging, target);
    });
}

void ShopServer::goDown(int seconds) {
    for (QTcpServer* listener : m_server->servers()) {
        // A connection still in its TLS handshake goes with its listener: Qt 6.4's handshake
        // time-out would otherwise fire on the closed listener and crash the shop.
        for (QSslSocket* handshaking :
             listener->findChildren<QSslSocket*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!handshaking->isEncrypted())
                delete handshaking;
        }
        // Closed, not deleted: the timer below calls listen on these same objects.
        listener->close();
    }
    // Closing a listener leaves its accepted connections open, so they are ended here.
    // disconnectFromHost sends data still waiting before it closes.
    for (QTcpSocket* socket : m_server->findChildren<QTcpSocket*>())
        socket->disconnectFromHost();
    QTimer::singleShot(seconds * 1000, this, [this] {
        for (QTcpServer* listener : m_server->servers()) {
            if (!listener->listen(QHostAddress::LocalHost, m_port))
                printDiagnostic(QStringLiteral("orvak-demo-shop: cannot listen again: %1")
                                    .arg(listener->errorString()));
        }
        printDiagnostic(QStringLiteral("orvak-demo-shop: listening again"));
    });
}
