/*
 * Speaks just enough SMTP over one socket per client to take a mail and store it. Each accepted
 * connection gets a Session in m_sessions. readFrom() collects bytes there, cuts them into lines
 * and hands each one either to the mail text or to command(), which answers it and changes the
 * session's state. The usual path is EHLO, STARTTLS, EHLO again, AUTH PLAIN, then MAIL, RCPT and
 * DATA; a lone dot moves the finished Mail into m_mails and emits mailReceived().
 */
#include "support/smtp_test_server.h"

#include "local_certificates.h"
#include "support/test_https_server.h"

#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

// A localhost certificate signed by `ca` (the tests' CA when empty), made once per CA and process.
QSslConfiguration serverSsl(const QString& givenCa) {
    // Keyed by the CA's path without suffix. The temporary folder is stored beside the
    // configuration, so the files stay on disk until the process ends.
    static std::map<QString, std::pair<std::unique_ptr<QTemporaryDir>, QSslConfiguration>> made;
    // The tests' CA file is ".../ca.pem", so its folder plus "/ca" gives the stem to which ".pem"
    // and ".key" are added below.
    const QString ca = givenCa.isEmpty() ? QFileInfo(TestHttpsServer::caFile()).absolutePath() +
                                               QStringLiteral("/ca")
                                         : givenCa;
    if (const auto it = made.find(ca); it != made.end())
        return it->second.second;
    auto folder = std::make_unique<QTemporaryDir>();
    if (!folder->isValid())
        throw std::runtime_error("cannot create a folder for the SMTP server's certificate");
    LocalCertificates::makeServerCertificate(
        folder->path(),
        {QStringLiteral("smtp"), QStringLiteral("localhost"), LocalCertificates::loopbackNames,
         ca + QStringLiteral(".pem"), ca + QStringLiteral(".key"), 3});
    const QString base = folder->path() + QStringLiteral("/smtp");
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(
        QSslCertificate(LocalCertificates::readFile(base + QStringLiteral(".pem")), QSsl::Pem));
    const QByteArray key = LocalCertificates::readFile(base + QStringLiteral(".key"));
    // QSslKey must be told the algorithm and is null when the PEM holds another, so EC is tried
    // first and RSA second.
    QSslKey parsed(key, QSsl::Ec, QSsl::Pem);
    if (parsed.isNull())
        parsed = QSslKey(key, QSsl::Rsa, QSsl::Pem);
    ssl.setPrivateKey(parsed);
    // Clients are not asked for a certificate of their own.
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    made[ca] = {std::move(folder), ssl};
    return ssl;
}

} // namespace

SmtpTestServer::SmtpTestServer(const QString& ca, QObject* parent)
    : QTcpServer(parent), m_ssl(serverSsl(ca)) {
    // Port 0 lets the system pick a free port. It is remembered in m_port, because listenAgain()
    // needs it after close().
    if (!listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the SMTP test server cannot listen");
    m_port = serverPort();
}

SmtpTestServer::~SmtpTestServer() {
    goDown();
}

// An empty user switches the check off, both here in MAIL and in checkLogin().
void SmtpTestServer::requireLogin(const QByteArray& user, const QByteArray& password) {
    m_user = user;
    m_password = password;
}

void SmtpTestServer::goDown() {
    close();
    // The keys are copied and each socket is disconnected from this object before abort(), which
    // would otherwise run the disconnected handler during the loop. Mails already accepted stay in
    // m_mails.
    const QList<QSslSocket*> sockets = m_sessions.keys();
    m_sessions.clear();
    for (QSslSocket* socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

// Answers false when the port cannot be bound, for example because something else took it
// meanwhile.
bool SmtpTestServer::listenAgain() {
    return listen(QHostAddress::LocalHost, m_port);
}

// Overridden to wrap the raw descriptor in a QSslSocket, which talks plain text until STARTTLS
// switches it over.
void SmtpTestServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setSslConfiguration(m_ssl);
    m_sessions.insert(socket, Session{});
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        m_sessions.remove(socket);
        socket->deleteLater();
    });
    socket->write("220 localhost ESMTP test server\r\n");
}

// Data arrives in arbitrary pieces, so only complete lines are used: after "NOOP\r\nQU" the NOOP
// is answered and "QU" waits in the buffer for the rest.
void SmtpTestServer::readFrom(QSslSocket* socket) {
    auto it = m_sessions.find(socket);
    if (it == m_sessions.end())
        return;
    it->buffer += socket->readAll();
    qsizetype end;
    while ((end = it->buffer.indexOf("\r\n")) >= 0) {
        const QByteArray line = it->buffer.left(end);
        it->buffer.remove(0, end + 2);
        if (it->inData) {
            if (line == ".") {
                it->inData = false;
                it->mail.encrypted = socket->isEncrypted();
                m_mails.append(it->mail);
                // A login lasts for the connection, so the user is carried over to the next mail
                // while everything else starts empty.
                const QByteArray user = it->mail.user;
                it->mail = Mail{};
                it->mail.user = user;
                socket->write("250 2.0.0 Queued\r\n");
                emit mailReceived();
            } else {
                // Senders double a leading dot, so "..x" is stored as ".x". The lone dot that ends
                // the mail was handled above.
                it->mail.text += (line.startsWith('.') ? line.mid(1) : line) + "\r\n";
            }
            continue;
        }
        command(socket, *it, line);
        // STARTTLS: what follows is the TLS handshake, not commands.
        if (!m_sessions.contains(socket))
            return;
        // Looked up afresh, because command() can change m_sessions through the socket's signals.
        it = m_sessions.find(socket);
    }
}

void SmtpTestServer::command(QSslSocket* socket, Session& session, const QByteArray& line) {
    // After a bare AUTH PLAIN the next line is the credentials, whatever it looks like. The flag
    // is dropped first, so a refused login returns to normal commands.
    if (session.awaitingAuth) {
        session.awaitingAuth = false;
        checkLogin(socket, session, line);
        return;
    }
    const QByteArray verb = line.split(' ').constFirst().toUpper();
    const QByteArray rest = line.mid(verb.size()).trimmed();
    if (verb == "EHLO" || verb == "HELO") {
        socket->write(socket->isEncrypted() ? "250-localhost\r\n250-AUTH PLAIN\r\n250 8BITMIME\r\n"
                                            : "250-localhost\r\n250-STARTTLS\r\n250 8BITMIME\r\n");
    } else if (verb == "STARTTLS" && !socket->isEncrypted()) {
        // Written before encryption starts, as the client expects this answer in plain text. Any
        // plain bytes that came after the STARTTLS line are dropped.
        socket->write("220 2.0.0 Ready to start TLS\r\n");
        session.buffer.clear();
        socket->startServerEncryption();
    } else if (verb == "AUTH" && socket->isEncrypted() && rest.toUpper().startsWith("PLAIN")) {
        const QByteArray initial = rest.mid(5).trimmed();
        if (initial.isEmpty()) {
            session.awaitingAuth = true;
            socket->write("334 \r\n");
        } else {
            checkLogin(socket, session, initial);
        }
    } else if (verb == "MAIL") {
        if (!m_user.isEmpty() && !session.authed) {
            socket->write("530 5.7.0 Authentication required\r\n");
            return;
        }
        // "FROM:<a@b> SIZE=10" gives "a@b". Without a '<', indexOf() is -1 and the cut starts at
        // 0.
        session.mail.from = rest.mid(rest.indexOf('<') + 1).split('>').constFirst();
        session.mail.to.clear();
        session.mail.text.clear();
        socket->write("250 2.1.0 Ok\r\n");
    } else if (verb == "RCPT") {
        session.mail.to.append(rest.mid(rest.indexOf('<') + 1).split('>').constFirst());
        socket->write("250 2.1.5 Ok\r\n");
    } else if (verb == "DATA") {
        session.inData = true;
        socket->write("354 End data with <CR><LF>.<CR><LF>\r\n");
    } else if (verb == "RSET" || verb == "NOOP") {
        socket->write("250 2.0.0 Ok\r\n");
    } else if (verb == "QUIT") {
        socket->write("221 2.0.0 Bye\r\n");
        // Pending output is still sent before the connection closes, so the client gets the 221.
        socket->disconnectFromHost();
    } else {
        socket->write("502 5.5.2 Command not recognised\r\n");
    }
}

void SmtpTestServer::checkLogin(QSslSocket* socket, Session& session, const QByteArray& encoded) {
    // The decoded form is identity, user and password divided by zero bytes: "\0ann\0pw" splits
    // into "", "ann" and "pw". The identity is ignored, and any other number of parts counts as an
    // empty user and password.
    const QList<QByteArray> parts = QByteArray::fromBase64(encoded).split('\0');
    const QByteArray user = parts.size() == 3 ? parts[1] : QByteArray();
    const QByteArray password = parts.size() == 3 ? parts[2] : QByteArray();
    if (!m_user.isEmpty() && (user != m_user || password != m_password)) {
        socket->write("535 5.7.8 Authentication credentials invalid\r\n");
        return;
    }
    session.authed = true;
    session.mail.user = user;
    socket->write("235 2.7.0 Authentication successful\r\n");
}
