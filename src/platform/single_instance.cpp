#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

namespace {

const QByteArray request = "bring-forward\n";
const QByteArray reply = "done\n";
// A client that connects and says nothing is let go after this long.
constexpr int requestTimeoutMs = 5000;
constexpr int retryMs = 100;

} // namespace

namespace SingleInstance {

QString serverName(const QString& dataDir) {
    QString path = QFileInfo(dataDir).canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(QFileInfo(dataDir).absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("orvak-") + QString::fromLatin1(hash.toHex().left(32));
}

bool askToBringForward(const QString& name, QDeadlineTimer deadline) {
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(int(deadline.remainingTime()))) {
            socket.write(request);
            while (!socket.canReadLine() && !deadline.hasExpired() &&
                   socket.state() == QLocalSocket::ConnectedState)
                socket.waitForReadyRead(int(deadline.remainingTime()));
            return socket.canReadLine() && socket.readLine() == reply;
        }
        if (deadline.remainingTime() <= retryMs)
            return false;
        QThread::msleep(retryMs);
    }
}

} // namespace SingleInstance

SingleInstanceListener::SingleInstanceListener(const QString& name,
                                               std::function<void()> bringForward, QObject* parent)
    : QObject(parent), m_bringForward(std::move(bringForward)) {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstanceListener::answer);
    QLocalServer::removeServer(name);
    m_server.listen(name);
}

void SingleInstanceListener::answer() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(requestTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == request) {
                m_bringForward();
                socket->write(reply);
            }
            socket->disconnectFromServer();
        });
    }
}
