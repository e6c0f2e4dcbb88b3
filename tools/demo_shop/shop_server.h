#pragma once

#include "fault_modes.h"
#include "request_counts.h"
#include "shop_api.h"

#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <memory>
#include <vector>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

// The shop's HTTPS server on 127.0.0.1 (QHttpServer): hands each request to the API, after the
// fault modes had their say, and serves /demo/fault and /demo/stats (the request counts).
class ShopServer : public QObject {
    Q_OBJECT
public:
    ShopServer(const QSslConfiguration& tls, ShopApi& api, FaultModes& faults,
               QObject* parent = nullptr);
    ~ShopServer() override;

    // Listens on 127.0.0.1:`port` (0 picks a free port); false with `error` set on failure.
    bool listen(quint16 port, QString* error);
    quint16 port() const { return m_port; }

private:
    using Responder = std::shared_ptr<QHttpServerResponder>;

    void dispatch(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    void answerLater(const HttpRequest& request, Responder responder, int seconds);
    // Stops listening and closes every connection for `seconds`, then listens again on the same
    // port.
    void goDown(int seconds);

    std::unique_ptr<QHttpServer> m_server;
    ShopApi& m_api;
    FaultModes& m_faults;
    quint16 m_port = 0;
    // For /demo/stats.
    RequestCounts m_counts;
    // Replies held back by the "hang" fault; the server keeps them while it lives.
    std::vector<Responder> m_hanging;
};
