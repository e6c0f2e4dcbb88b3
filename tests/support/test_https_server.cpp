#include "support/test_https_server.h"

#include "local_certificates.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <stdexcept>

namespace {

struct Leaf {
    QByteArray certificate;
    QByteArray key;
};

// Throwaway keys and certificates, made once per process.
struct CertificateMaterial {
    // Owns the files behind the two paths below, which are valid as long as this object lives.
    QTemporaryDir dir;
    QString caFile;
    QString untrustedCaFile;
    Leaf localhost;
    Leaf otherHost;
    Leaf untrusted;
};

// `ca` is the signing authority's file name without suffix: "ca" stands for "ca.pem" and "ca.key".
// Returns the PEM bytes of the new certificate and key.
Leaf makeLeaf(const QString& folder, const QString& name, const QString& commonName,
              const QString& alternateNames, const QString& ca) {
    LocalCertificates::makeServerCertificate(folder, {name, commonName, alternateNames,
                                                      ca + QStringLiteral(".pem"),
                                                      ca + QStringLiteral(".key"), 3});
    const QString base = folder + QLatin1Char('/') + name;
    return {LocalCertificates::readFile(base + QStringLiteral(".pem")),
            LocalCertificates::readFile(base + QStringLiteral(".key"))};
}

// Built in a local object and stored only when complete, so an exception part way leaves nothing
// behind and the next call starts over.
const CertificateMaterial& material() {
    static std::unique_ptr<CertificateMaterial> made;
    if (made)
        return *made;
    auto m = std::make_unique<CertificateMaterial>();
    if (!m->dir.isValid())
        throw std::runtime_error("cannot create a folder for test certificates");
    const QString folder = m->dir.path();
    // Both authorities come first, as the certificates below are signed with their keys.
    LocalCertificates::makeAuthority(folder, QStringLiteral("ca"), QStringLiteral("Orvak Test CA"),
                                     3);
    LocalCertificates::makeAuthority(folder, QStringLiteral("untrusted_ca"),
                                     QStringLiteral("Orvak Untrusted Test CA"), 3);
    const QString localhost = LocalCertificates::loopbackNames;
    m->localhost = makeLeaf(folder, QStringLiteral("localhost"), QStringLiteral("localhost"),
                            localhost, QStringLiteral("ca"));
    // Signed by the tests' CA but for another name, so a client that trusts this CA still has the
    // host name to object to.
    m->otherHost = makeLeaf(folder, QStringLiteral("other_host"), QStringLiteral("shop.invalid"),
                            QStringLiteral("DNS:shop.invalid"), QStringLiteral("ca"));
    // The reverse case: the right names, signed by an authority that is not in caFile().
    m->untrusted = makeLeaf(folder, QStringLiteral("untrusted"), QStringLiteral("localhost"),
                            localhost, QStringLiteral("untrusted_ca"));
    m->caFile = folder + QStringLiteral("/ca.pem");
    m->untrustedCaFile = folder + QStringLiteral("/untrusted_ca.pem");
    made = std::move(m);
    return *made;
}

// HTTP allows no body with these statuses, so send() leaves out both the body and its length.
bool hasNoBody(int status) {
    return status == 204 || status == 304 || (status >= 100 && status < 200);
}

// The enum's key "Get" becomes "GET", as the method reads on the wire.
QByteArray methodName(QHttpServerRequest::Method method) {
    return QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(
                          static_cast<int>(method)))
        .toUpper();
}

} // namespace

// Leaves contentType at the default that Reply gives it.
TestHttpsServer::Reply TestHttpsServer::Reply::json(QByteArray body, int status) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

TestHttpsServer::Reply TestHttpsServer::Reply::withType(QByteArray contentType, QByteArray body,
                                                        int status) {
    Reply reply;
    reply.status = status;
    reply.contentType = std::move(contentType);
    reply.body = std::move(body);
    return reply;
}

TestHttpsServer::Reply TestHttpsServer::Reply::redirect(QByteArray location, int status) {
    Reply reply;
    reply.status = status;
    reply.contentType = "text/html";
    reply.body = "<a href=\"" + location + "\">moved</a>";
    // Moved last, because the body above still needs the text.
    reply.location = std::move(location);
    return reply;
}

TestHttpsServer::Reply TestHttpsServer::Reply::noReply() {
    Reply reply;
    reply.never = true;
    return reply;
}

// Wraps a finished reply, which then waits for releaseHeld(). An example is late(json(body)).
TestHttpsServer::Reply TestHttpsServer::Reply::late(Reply reply) {
    reply.held = true;
    return reply;
}

TestHttpsServer::Reply TestHttpsServer::Reply::trickled(Reply reply, int ms) {
    reply.trickleMs = ms;
    return reply;
}

// Names match without regard to case and the first match wins. A missing header and an empty one
// both give an empty value; hasHeader() tells them apart.
QByteArray TestHttpsServer::Request::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool TestHttpsServer::Request::hasHeader(const QByteArray& name) const {
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

TestHttpsServer::TestHttpsServer(Certificate certificate, QObject* parent)
    : QObject(parent), m_server(std::make_unique<QHttpServer>()) {
    const CertificateMaterial& m = material();
    const Leaf& leaf = certificate == Certificate::Trusted         ? m.localhost
                       : certificate == Certificate::OtherHostName ? m.otherHost
                                                                   : m.untrusted;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(QSslCertificate(leaf.certificate, QSsl::Pem));
    ssl.setPrivateKey(QSslKey(leaf.key, QSsl::Ec, QSsl::Pem));
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->sslSetup(ssl);
    // No routes are registered, so every request lands in this handler whatever its path.
    m_server->setMissingHandler(
        [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            // Shared ownership lets a reply be sent after this handler has returned.
            answer(request, std::make_shared<QHttpServerResponder>(std::move(responder)));
        });
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
    if (m_port == 0)
        throw std::runtime_error("the test server cannot listen on 127.0.0.1");
}

TestHttpsServer::~TestHttpsServer() = default;

QString TestHttpsServer::baseUrl() const {
    // Uses the name and not the address, so that the client's host name check runs against
    // "localhost".
    return QStringLiteral("https://localhost:%1").arg(port());
}

quint16 TestHttpsServer::port() const {
    return m_port;
}

// May create the certificates, so it can be called before any server exists.
QString TestHttpsServer::caFile() {
    return material().caFile;
}

QString TestHttpsServer::untrustedCaFile() {
    return material().untrustedCaFile;
}

// Queued replies are used up one per request, oldest first. The default for the path serves once
// the queue is empty.
void TestHttpsServer::enqueue(const QByteArray& path, Reply reply) {
    m_queued[path].enqueue(std::move(reply));
}

void TestHttpsServer::setDefault(const QByteArray& path, Reply reply) {
    m_defaults.insert(path, std::move(reply));
}

// Matches the exact encoded path including the query, so "/a" does not find a request for
// "/a?x=1".
QList<TestHttpsServer::Request> TestHttpsServer::requests(const QByteArray& path) const {
    QList<Request> matching;
    for (const Request& request : m_requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

int TestHttpsServer::releaseHeld() {
    // Emptied before sending, so a request held in the meantime waits for the next call.
    auto held = std::exchange(m_held, {});
    for (Held& entry : held) {
        send(*entry.responder, entry.socket, entry.reply);
        m_unanswered.push_back(std::move(entry.responder));
    }
    // Counts the held requests, including those whose client has gone and to whom send() wrote
    // nothing.
    return static_cast<int>(held.size());
}

void TestHttpsServer::answer(const QHttpServerRequest& received, Responder responder) {
    Request request;
    request.method = methodName(received.method());
    request.path = received.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    request.headers = received.headers();
    request.body = received.body();
    // Stored before the signal, so a slot already finds it in requests(). The reply is picked
    // before the signal too, so what a slot enqueues serves later requests.
    m_requests.append(request);
    const Reply reply = replyFor(request.path);
    emit requestReceived(request);
    // The first matching mode wins: a reply that is both held and delayed is only held.
    if (reply.never) {
        m_unanswered.push_back(std::move(responder));
    } else if (reply.held) {
        // Turns null when the socket is destroyed while the reply waits, which send() checks.
        QPointer<QTcpSocket> socket = responder->socket();
        m_held.push_back({std::move(responder), socket, reply});
    } else if (reply.trickleMs > 0) {
        // The socket is fetched before the responder is moved away.
        trickle(responder->socket(), reply);
        m_unanswered.push_back(std::move(responder));
    } else if (reply.delayMs > 0) {
        // The server keeps the responder: a timer still pending when it goes away sends nothing.
        QPointer<QTcpSocket> socket = responder->socket();
        std::weak_ptr<QHttpServerResponder> later = responder;
        m_unanswered.push_back(std::move(responder));
        QTimer::singleShot(reply.delayMs, this, [later, socket, reply] {
            if (const Responder target = later.lock())
                send(*target, socket, reply);
        });
    } else {
        send(*responder, responder->socket(), reply);
    }
}

TestHttpsServer::Reply TestHttpsServer::replyFor(const QByteArray& path) {
    auto queued = m_queued.find(path);
    if (queued != m_queued.end() && !queued->isEmpty())
        return queued->dequeue();
    const auto fallback = m_defaults.constFind(path);
    if (fallback != m_defaults.constEnd())
        return *fallback;
    return Reply::withType("text/plain", "no reply scripted", 404);
}

void TestHttpsServer::send(QHttpServerResponder& responder, QTcpSocket* socket,
                           const Reply& reply) {
    // Writing to a connection the client has closed meanwhile crashes QHttpServer 6.4.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    if (!reply.contentType.isEmpty())
        responder.writeHeader("Content-Type", reply.contentType);
    if (!reply.location.isEmpty())
        responder.writeHeader("Location", reply.location);
    for (const auto& [name, value] : reply.headers)
        responder.writeHeader(name, value);
    // With a 204, for example, a scripted body is ignored.
    const bool withBody = !hasNoBody(reply.status);
    if (withBody)
        responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeHeader("Connection", "close");
    responder.writeBody(withBody ? reply.body : QByteArray());
    // Closes after the pending bytes are written, so each connection carries one reply.
    socket->disconnectFromHost();
}

// Writes the HTTP response by hand, straight to the socket, so that the body can follow in pieces
// over about trickleMs milliseconds.
void TestHttpsServer::trickle(QTcpSocket* socket, const Reply& reply) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Reply\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    // Announces the full length at once, so the client knows that more is to come and keeps
    // waiting.
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);

    constexpr int stepMs = 50;
    // A body of 90 bytes over 1000 ms gives 20 steps and, rounded up, (90 + 19) / 20 = 5 bytes
    // each, so it is done after 18 ticks. Under 50 ms everything goes in one step, and an empty
    // body still gets a piece size of 1.
    const qsizetype steps = qMax(1, reply.trickleMs / stepMs);
    const qsizetype pieceSize = qMax<qsizetype>(1, (reply.body.size() + steps - 1) / steps);
    // The timer belongs to the socket: a connection that goes away ends the trickle.
    auto* timer = new QTimer(socket);
    timer->setInterval(stepMs);
    connect(timer, &QTimer::timeout, socket,
            [socket, timer, body = reply.body, pieceSize, sent = qsizetype(0)]() mutable {
                if (socket->state() != QAbstractSocket::ConnectedState) {
                    timer->stop();
                    return;
                }
                // mid() stops at the end of the body, so the last piece may be shorter. An empty
                // body writes nothing and closes on the first tick.
                socket->write(body.mid(sent, pieceSize));
                sent += pieceSize;
                if (sent >= body.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                }
            });
    timer->start();
}
