#include "shop_server.h"

#include <QHostAddress>

namespace {
constexpr int handshakeTimeoutMs = 10'000;
constexpr int idleTimeoutMs = 30'000;
} // namespace

ShopServer::ShopServer(const QSslConfiguration& tls, HttpConnection::Handler handler,
                       QObject* parent)
    : QObject(parent), m_handler(std::move(handler)) {
    m_server.setSslConfiguration(tls);
    m_server.setHandshakeTimeout(handshakeTimeoutMs);
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this,
            &ShopServer::acceptConnections);
    connect(
        &m_server, &QSslServer::errorOccurred, this,
        [this](QSslSocket* socket, QAbstractSocket::SocketError) { dropFailedHandshake(socket); });
    connect(&m_server, &QSslServer::handshakeInterruptedOnError, this,
            [this](QSslSocket* socket, const QSslError&) { dropFailedHandshake(socket); });
}

bool ShopServer::listen(quint16 port, QString* error) {
    if (m_server.listen(QHostAddress::LocalHost, port))
        return true;
    *error = m_server.errorString();
    return false;
}

void ShopServer::acceptConnections() {
    while (m_server.hasPendingConnections()) {
        QTcpSocket* socket = m_server.nextPendingConnection();
        if (socket)
            new HttpConnection(socket, m_handler, idleTimeoutMs, this); // owned by this server
    }
}

void ShopServer::dropFailedHandshake(QSslSocket* socket) {
    // Sockets already handed to a connection belong to it; only a socket the server still holds
    // (a handshake that failed) is released here.
    if (socket && socket->parent() == &m_server && !socket->isEncrypted())
        socket->deleteLater();
}
