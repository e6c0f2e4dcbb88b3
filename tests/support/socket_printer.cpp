/*
 * Accepts raw TCP connections and turns each into one job made of all bytes up to the sender's
 * close. accept() sorts new sockets into m_open, which are read, or m_held, which are left
 * hanging. switchOff() empties both lists but keeps the port and the stored jobs.
 */
#include "support/socket_printer.h"

#include <QDir>
#include <QSaveFile>
#include <QTcpSocket>

SocketPrinter::SocketPrinter(QObject* parent) : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &SocketPrinter::accept);
}

bool SocketPrinter::switchOn() {
    if (m_server.isListening())
        return true;
    // m_port is 0 the first time, so the system picks a port; later calls ask for that same one.
    if (!m_server.listen(QHostAddress::LocalHost, m_port))
        return false;
    m_port = m_server.serverPort();
    return true;
}

void SocketPrinter::switchOff() {
    m_server.close();
    for (QTcpSocket* socket : std::as_const(m_open)) {
        // Disconnected first, since abort() would otherwise run the handler that stores a cut-off
        // job and edits m_open during this loop.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_open.clear();
    for (QTcpSocket* socket : std::as_const(m_held)) {
        socket->abort();
        socket->deleteLater();
    }
    m_held.clear();
}

QString SocketPrinter::deviceUri() const {
    return QStringLiteral("socket://127.0.0.1:%1").arg(m_port);
}

void SocketPrinter::accept() {
    // One newConnection signal can stand for several waiting connections.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        if (m_holding) {
            // A full one-byte buffer stops the socket reading, so it never sees the sender's end.
            socket->setReadBufferSize(1);
            m_held.append(socket);
            continue;
        }
        m_open.append(socket);
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this,
                [socket, received] { received->append(socket->readAll()); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket, received] {
            // Takes bytes that arrived with the close. A connection that sent nothing makes no
            // job.
            received->append(socket->readAll());
            if (!received->isEmpty()) {
                // Appended before the file is named, so the first job is number 1.
                m_jobs.append(*received);
                if (!m_folder.isEmpty()) {
                    QDir().mkpath(m_folder);
                    // Written whole under its final name, so a reader never sees half a job.
                    QSaveFile file(
                        QDir(m_folder).filePath(QStringLiteral("%1-Document.pdf")
                                                    .arg(m_jobs.size(), 6, 10, QLatin1Char('0'))));
                    if (!file.open(QIODevice::WriteOnly) ||
                        file.write(*received) != received->size() || !file.commit())
                        qWarning("the socket printer could not save job %lld",
                                 qlonglong(m_jobs.size()));
                }
            }
            m_open.removeAll(socket);
            socket->deleteLater();
        });
    }
}
