#pragma once

#include "http_connection.h"

#include <QObject>
#include <QSslConfiguration>
#include <QSslServer>
#include <QString>

// The HTTPS listener on 127.0.0.1: completes the TLS handshake of each client and hands the
// connection to an HttpConnection that answers through the handler.
class ShopServer : public QObject {
    Q_OBJECT
public:
    ShopServer(const QSslConfiguration& tls, HttpConnection::Handler handler,
               QObject* parent = nullptr);

    // Listens on 127.0.0.1:`port` (0 picks a free port); false with `error` set on failure.
    bool listen(quint16 port, QString* error);
    quint16 port() const { return m_server.serverPort(); }

private:
    void acceptConnections();
    void dropFailedHandshake(QSslSocket* socket);

    QSslServer m_server;
    HttpConnection::Handler m_handler;
};
