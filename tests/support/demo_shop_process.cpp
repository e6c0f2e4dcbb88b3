/*
 * Runs the demo shop as a child process and talks to it over HTTPS. start() launches it on port 0
 * and learns the real port and the CA file from its standard output; request() depends on both, so
 * start() must have succeeded first. login() and orderStatus() are built on request(). Output is
 * collected by QProcess signals, so the waits keep the event loop turning.
 */
#include "support/demo_shop_process.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTest>
#include <QUrl>
#include <nlohmann/json.hpp>

DemoShopProcess::DemoShopProcess(QStringList arguments, QString stateDir, Credentials credentials)
    : m_arguments(std::move(arguments)), m_stateDir(std::move(stateDir)),
      m_credentials(credentials) {
    // A temporary folder is deleted with this object, after the destructor has stopped the child;
    // a folder passed in stays, so a later process can be started on the same state.
    if (m_stateDir.isEmpty()) {
        m_ownStateDir = std::make_unique<QTemporaryDir>();
        m_stateDir = m_ownStateDir->path() + QStringLiteral("/shop");
    }
    connect(&m_process, &QProcess::readyReadStandardOutput, this,
            [this] { m_stdout += m_process.readAllStandardOutput(); });
    connect(&m_process, &QProcess::readyReadStandardError, this,
            [this] { m_stderr += m_process.readAllStandardError(); });
}

DemoShopProcess::~DemoShopProcess() {
    // The shop gets five seconds to end by itself before it is killed. The last wait reaps it, so
    // no running QProcess is destroyed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
}

QString DemoShopProcess::programPath() {
    return qEnvironmentVariable("ORVAK_TEST_BINARY_DIR") +
           QStringLiteral("/tools/demo_shop/orvak-demo-shop");
}

QString DemoShopProcess::baseUrl() const {
    return QStringLiteral("https://localhost:%1").arg(m_port);
}

bool DemoShopProcess::start(int timeoutMs) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"),
                          QStringLiteral("--state-dir"), m_stateDir};
    if (m_credentials == Credentials::InEnvironment) {
        environment.insert(QStringLiteral("ORVAK_CLIENT_USERNAME"), username());
        environment.insert(QStringLiteral("ORVAK_CLIENT_SECRET"), secret());
    } else {
        // Variables inherited from the test's own environment are removed too, so the options are
        // the only credentials handed over.
        environment.remove(QStringLiteral("ORVAK_CLIENT_USERNAME"));
        environment.remove(QStringLiteral("ORVAK_CLIENT_SECRET"));
        arguments << QStringLiteral("--username") << username() << QStringLiteral("--secret")
                  << secret();
    }
    m_process.setProcessEnvironment(environment);
    m_process.start(programPath(), arguments + m_arguments);
    // This covers only the launch of the program; whether it listens is found out from its output
    // below.
    if (!m_process.waitForStarted()) {
        m_failure =
            QStringLiteral("cannot start %1: %2").arg(programPath(), m_process.errorString());
        return false;
    }
    // The pattern requires the newline after the CA path, so a path that has arrived only in part
    // is not taken for the whole. It is anchored at the start of the output: text printed ahead of
    // these lines would prevent the match.
    static const QRegularExpression listening(
        QStringLiteral("^orvak-demo-shop: listening on https://localhost:(\\d+)\\n"
                       "orvak-demo-shop: CA certificate: (.+)\\n"));
    QRegularExpressionMatch match;
    const bool started = QTest::qWaitFor(
        [&] {
            match = listening.match(QString::fromUtf8(m_stdout));
            // An early exit ends the wait too, instead of using up the timeout, which is why the
            // match is checked again afterwards.
            return match.hasMatch() || m_process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    if (!started || !match.hasMatch()) {
        m_failure = QStringLiteral("the shop did not start; output: %1 %2")
                        .arg(QString::fromUtf8(m_stdout), QString::fromUtf8(m_stderr));
        return false;
    }
    m_port = static_cast<quint16>(match.captured(1).toUInt());
    m_caFile = match.captured(2);
    return true;
}

bool DemoShopProcess::waitForOutput(const QByteArray& text, int timeoutMs) {
    // Searches everything written since the start, so text that arrived before the call is found
    // at once.
    return QTest::qWaitFor([&] { return m_stdout.contains(text); }, timeoutMs);
}

QSslConfiguration DemoShopProcess::trustingConfiguration() const {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(m_caFile));
    return tls;
}

DemoShopProcess::Reply DemoShopProcess::request(const QByteArray& method, const QString& path,
                                                const QByteArray& body,
                                                const QList<QPair<QByteArray, QByteArray>>& headers,
                                                int timeoutMs) {
    QNetworkRequest request(QUrl(baseUrl() + path));
    request.setSslConfiguration(trustingConfiguration());
    // Redirects are handed back as they come, so a test sees the 3xx status itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // Set after the content type, so a caller can replace it with a header of its own.
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply* reply = m_network.sendCustomRequest(request, method, body);
    reply->setParent(this);
    // The wait outlasts the transfer timeout so that Qt can report its own error first: with 10000
    // ms, the loop gives up after 15000 ms.
    const bool finished =
        QTest::qWaitFor([reply] { return reply->isFinished(); }, timeoutMs + 5000);

    Reply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.contentType = reply->rawHeader("Content-Type");
    result.body = reply->readAll();
    // An HTTP error such as 404 has a status and leaves error empty; only a request without any
    // HTTP status fills it.
    if (result.status == 0)
        result.error = finished ? reply->errorString() : QStringLiteral("no reply in time");
    // Ends a transfer that is still running; a finished reply is not affected.
    reply->abort();
    reply->deleteLater();
    return result;
}

QByteArray DemoShopProcess::login() {
    const nlohmann::ordered_json body{{"username", username().toStdString()},
                                      {"secret", secret().toStdString()}};
    const Reply reply = request("POST", QStringLiteral("/app/v1/login.php/post"),
                                QByteArray::fromStdString(body.dump()));
    if (reply.status != 200)
        return {};
    // With exceptions turned off, invalid JSON gives a discarded value, which is not an object and
    // so ends in an empty token.
    const auto json = nlohmann::json::parse(reply.body.toStdString(), nullptr, false);
    if (!json.is_object() || !json.contains("jwt") || !json["jwt"].is_string())
        return {};
    return QByteArray::fromStdString(json["jwt"].get<std::string>());
}

QString DemoShopProcess::orderStatus(const QString& id) {
    const Reply reply = request("GET", QStringLiteral("/demo/orders"));
    // A failed request has an empty body, which does not parse either and gives "<no book>".
    const auto book = nlohmann::ordered_json::parse(reply.body.toStdString(), nullptr, false);
    if (!book.is_array())
        return QStringLiteral("<no book>");
    for (const auto& order : book) {
        // An order without an order_id reads as an empty string here, so it is passed over for a
        // non-empty id.
        if (order.value("order_id", "") == id.toStdString())
            return QString::fromStdString(order.value("order_status", ""));
    }
    return QStringLiteral("<missing>");
}
