#include "support/test_https_server.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <stdexcept>

namespace {

// Throwaway keys and certificates, made once per process with the openssl command.
struct CertificateMaterial {
    QTemporaryDir dir;
    QString caFile;
    QString untrustedCaFile;
    QByteArray key;
    QByteArray localhost;
    QByteArray otherHost;
    QByteArray untrusted;
};

void openssl(const QString& folder, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        throw std::runtime_error(("openssl " + arguments.join(QLatin1Char(' '))).toStdString() +
                                 " failed: " + process.readAllStandardError().toStdString());
    }
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// One configuration for all certificates: the extensions of a CA and of the three server
// certificates (both names, another host name only).
const char* const opensslConfig = R"(
[req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[ca]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[localhost]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost,IP:127.0.0.1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[other_host]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:shop.invalid
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
)";

// "openssl req -x509" with the shared configuration, the given extensions section and subject.
QStringList request(const QString& section, const QString& commonName) {
    return {QStringLiteral("req"),         QStringLiteral("-config"),
            QStringLiteral("openssl.cnf"), QStringLiteral("-x509"),
            QStringLiteral("-extensions"), section,
            QStringLiteral("-days"),       QStringLiteral("3"),
            QStringLiteral("-subj"),       QStringLiteral("/CN=") + commonName};
}

const QStringList newKey = {
    QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

void makeCa(const QString& folder, const QString& name, const QString& commonName) {
    openssl(folder, request(QStringLiteral("ca"), commonName) + newKey +
                        QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                                    QStringLiteral("-out"), name + QStringLiteral(".pem")});
}

// A server certificate signed by `ca`, with the key leaf.key (made by the first call).
QByteArray makeLeaf(const QString& folder, const QString& name, const QString& section,
                    const QString& commonName, const QString& ca) {
    const bool keyExists = QFile::exists(folder + QStringLiteral("/leaf.key"));
    const QStringList key =
        keyExists ? QStringList{QStringLiteral("-key"), QStringLiteral("leaf.key")}
                  : newKey + QStringList{QStringLiteral("-keyout"), QStringLiteral("leaf.key")};
    openssl(folder, request(section, commonName) + key +
                        QStringList{QStringLiteral("-CA"), ca + QStringLiteral(".pem"),
                                    QStringLiteral("-CAkey"), ca + QStringLiteral(".key"),
                                    QStringLiteral("-out"), name + QStringLiteral(".pem")});
    return readAll(folder + QLatin1Char('/') + name + QStringLiteral(".pem"));
}

const CertificateMaterial& material() {
    static std::unique_ptr<CertificateMaterial> made;
    if (made)
        return *made;
    auto m = std::make_unique<CertificateMaterial>();
    if (!m->dir.isValid())
        throw std::runtime_error("cannot create a folder for test certificates");
    const QString folder = m->dir.path();
    writeText(folder + QStringLiteral("/openssl.cnf"), opensslConfig);
    makeCa(folder, QStringLiteral("ca"), QStringLiteral("Orvak Test CA"));
    makeCa(folder, QStringLiteral("untrusted_ca"), QStringLiteral("Orvak Untrusted Test CA"));
    m->localhost = makeLeaf(folder, QStringLiteral("localhost"), QStringLiteral("localhost"),
                            QStringLiteral("localhost"), QStringLiteral("ca"));
    m->otherHost = makeLeaf(folder, QStringLiteral("other_host"), QStringLiteral("other_host"),
                            QStringLiteral("shop.invalid"), QStringLiteral("ca"));
    m->untrusted = makeLeaf(folder, QStringLiteral("untrusted"), QStringLiteral("localhost"),
                            QStringLiteral("localhost"), QStringLiteral("untrusted_ca"));
    m->key = readAll(folder + QStringLiteral("/leaf.key"));
    m->caFile = folder + QStringLiteral("/ca.pem");
    m->untrustedCaFile = folder + QStringLiteral("/untrusted_ca.pem");
    made = std::move(m);
    return *made;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool hasNoBody(int status) {
    return status == 204 || status == 304 || (status >= 100 && status < 200);
}

} // namespace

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
    reply.location = std::move(location);
    return reply;
}

TestHttpsServer::Reply TestHttpsServer::Reply::noReply() {
    Reply reply;
    reply.never = true;
    return reply;
}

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
    : QObject(parent), m_server(new QSslServer(this)) {
    const CertificateMaterial& m = material();
    const QByteArray& leaf = certificate == Certificate::Trusted         ? m.localhost
                             : certificate == Certificate::OtherHostName ? m.otherHost
                                                                         : m.untrusted;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(QSslCertificate(leaf, QSsl::Pem));
    ssl.setPrivateKey(QSslKey(m.key, QSsl::Ec, QSsl::Pem));
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(ssl);
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &TestHttpsServer::accept);
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the test server cannot listen: " +
                                 m_server->errorString().toStdString());
}

TestHttpsServer::~TestHttpsServer() = default;

QString TestHttpsServer::baseUrl() const {
    return QStringLiteral("https://localhost:%1").arg(port());
}

quint16 TestHttpsServer::port() const {
    return m_server->serverPort();
}

QString TestHttpsServer::caFile() {
    return material().caFile;
}

QString TestHttpsServer::untrustedCaFile() {
    return material().untrustedCaFile;
}

void TestHttpsServer::enqueue(const QByteArray& path, Reply reply) {
    m_queued[path].enqueue(std::move(reply));
}

void TestHttpsServer::setDefault(const QByteArray& path, Reply reply) {
    m_defaults.insert(path, std::move(reply));
}

QList<TestHttpsServer::Request> TestHttpsServer::requests(const QByteArray& path) const {
    QList<Request> matching;
    for (const Request& request : m_requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

void TestHttpsServer::accept() {
    while (m_server->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_server->nextPendingConnection());
        if (!socket)
            continue;
        m_buffers.insert(socket, {});
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        readFrom(socket);
    }
}

void TestHttpsServer::readFrom(QSslSocket* socket) {
    auto buffer = m_buffers.find(socket);
    if (buffer == m_buffers.end())
        return;
    buffer->append(socket->readAll());
    const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request;
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    if (buffer->size() < headerEnd + 4 + contentLength)
        return;
    request.body = buffer->mid(headerEnd + 4, contentLength);
    // One request per connection: whatever follows is ignored.
    m_buffers.remove(socket);

    m_requests.append(request);
    const Reply reply = replyFor(request.path);
    emit requestReceived(request);
    if (reply.never)
        return;
    if (reply.delayMs > 0) {
        QPointer<QSslSocket> target(socket);
        QTimer::singleShot(reply.delayMs, this, [target, reply] {
            if (target)
                send(target, reply);
        });
        return;
    }
    send(socket, reply);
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

void TestHttpsServer::send(QSslSocket* socket, const Reply& reply) {
    QByteArray bytes =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        bytes += "Content-Type: " + reply.contentType + "\r\n";
    if (!reply.location.isEmpty())
        bytes += "Location: " + reply.location + "\r\n";
    for (const auto& [name, value] : reply.headers)
        bytes += name + ": " + value + "\r\n";
    const bool withBody = !hasNoBody(reply.status);
    if (withBody)
        bytes += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    bytes += "Connection: close\r\n\r\n";
    if (withBody)
        bytes += reply.body;
    socket->write(bytes);
    socket->disconnectFromHost();
}
