/*
 * Tests the network client factory against local HTTPS servers, checking which certificates it
 * trusts, how it treats redirects, time-outs and the application proxy, and how it counts live
 * clients. Most tests queue replies on a server, choose a CA file through a scoped object, send a
 * request with postAndWait and then inspect the finished reply, the requests the server recorded
 * or the captured output. The CA choice must be in place before postAndWait runs, because the
 * client is created inside it. The transfer time-out and the application proxy are process-wide,
 * so cleanup puts them back after each test.
 */
#include "data/my_http_overrides.h"
#include "support/stdout_capture.h"
#include "support/test_https_server.h"

#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using Reply = TestHttpsServer::Reply;

namespace {

// Hands the object to the event loop for deletion instead of destroying it on the spot. A client
// whose ClientPtr has gone out of scope therefore still exists until deferred deletions are
// processed.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};
using ClientPtr = std::unique_ptr<QNetworkAccessManager, DeleteLater>;

// Posts through a fresh client of the factory and waits for the reply to finish.
std::unique_ptr<QNetworkReply> postAndWait(const QString& url, QNetworkRequest request = {}) {
    ClientPtr client(MyHttpOverrides::createHttpClient());
    request.setUrl(QUrl(url));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    std::unique_ptr<QNetworkReply> reply(client->post(request, QByteArray("null")));
    // The manager is the reply's parent and would delete it along with itself. Detaching it makes
    // the returned unique_ptr the sole owner, so the reply outlives the client released at the end
    // of this function.
    reply->setParent(nullptr);
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // A reply that has already finished emits no second signal, so waiting for one would waste the
    // full 10 seconds. On expiry there is only a warning, and the unfinished reply is returned for
    // the caller's checks to judge.
    if (!reply->isFinished() && !finished.wait(10000))
        qWarning("the reply did not finish");
    return reply;
}

} // namespace

// QtTest runs init before and cleanup after every test function and every data row, including
// those that fail, so each one starts with a fresh output capture.
class TestMyHttpOverrides : public QObject {
    Q_OBJECT

    std::unique_ptr<StdoutCapture> m_output;

private slots:
    void init() { m_output = std::make_unique<StdoutCapture>(); }

    void cleanup() {
        m_output.reset();
        // requestCannotLoosenTheRules shortens this to 300 ms; left in place, that value would
        // break the tests that expect the default and could cut other requests short.
        MyHttpOverrides::setTransferTimeout(MyHttpOverrides::defaultTransferTimeout);
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    // Installing twice is installing once: nothing printed, no client left behind, TLS ready, and
    // a client made afterwards talks HTTPS with the factory's settings.
    void installIsQuietAndIdempotent() {
        const int clientsBefore = MyHttpOverrides::liveClients();
        MyHttpOverrides::install();
        MyHttpOverrides::install();
        QCOMPARE(m_output->bytes(), QByteArray());
        QVERIFY(QSslSocket::supportsSsl());
        QCOMPARE(MyHttpOverrides::liveClients(), clientsBefore);
        QCOMPARE(MyHttpOverrides::transferTimeout(), MyHttpOverrides::defaultTransferTimeout);

        TestHttpsServer server;
        ScopedCaFile trust(TestHttpsServer::caFile());
        server.enqueue("/x", Reply::json("[1]"));
        server.enqueue("/y", Reply::redirect(server.baseUrl().toUtf8() + "/x"));
        const auto reply = postAndWait(server.baseUrl() + QStringLiteral("/x"));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("[1]"));
        const auto redirected = postAndWait(server.baseUrl() + QStringLiteral("/y"));
        QCOMPARE(redirected->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
        // One request for /x and one for /y make 2; following the redirect would have fetched /x
        // again and made 3.
        QCOMPARE(server.requests().size(), 2); // the redirect was not followed
        QCOMPARE(m_output->bytes(), QByteArray());
    }

    void defaultTimeOutIsThirtySeconds() {
        QCOMPARE(MyHttpOverrides::transferTimeout(), std::chrono::milliseconds(30000));
        ClientPtr client(MyHttpOverrides::createHttpClient());
        QCOMPARE(client->transferTimeout(), 30000);
        QCOMPARE(client->redirectPolicy(), QNetworkRequest::ManualRedirectPolicy);
    }

    // The configured CA is trusted in addition to the system's roots, not instead of them.
    void configuredCaIsAddedToSystemRoots() {
        TestHttpsServer server;
        ScopedCaFile trust(TestHttpsServer::caFile());
        server.enqueue("/x", Reply::json("[]"));
        const auto reply = postAndWait(server.baseUrl() + QStringLiteral("/x"));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("[]"));

        const QList<QSslCertificate> trusted = reply->sslConfiguration().caCertificates();
        const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
        // With an empty list the loop below would pass without checking anything.
        QVERIFY(!system.isEmpty());
        for (const QSslCertificate& root : system)
            QVERIFY(trusted.contains(root));
        // value(0) yields a null certificate if the file holds none, so that case ends in a failed
        // check and not in an out-of-range access.
        QVERIFY(trusted.contains(QSslCertificate::fromPath(TestHttpsServer::caFile()).value(0)));
    }

    void withoutConfiguredCaTheTestCaIsRefused() {
        TestHttpsServer server;
        ScopedCaFile noExtraCa{QString()};
        server.enqueue("/x", Reply::json("[]"));
        const auto reply = postAndWait(server.baseUrl() + QStringLiteral("/x"));
        QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
        // The handshake fails before any HTTP is sent, so the server records no request and the
        // queued reply stays unused.
        QCOMPARE(server.requests().size(), 0);
    }

    // Each row gives the path's last part, the bytes to write there and the text expected in the
    // output.
    void unusableCaFileIsReportedAndIgnored_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("missing") << "missing.pem" << QByteArray() << QByteArray("cannot be read");
        QTest::newRow("not PEM") << "garbage.pem" << QByteArray("not a certificate\n")
                                 << QByteArray("holds no PEM certificate");
        QTest::newRow("a folder") << "folder" << QByteArray() << QByteArray("cannot be read");
    }

    void unusableCaFileIsReportedAndIgnored() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, message);

        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        // The name "folder" creates a directory and non-empty content creates a file. The
        // "missing" row matches neither branch, so nothing exists at its path.
        if (name == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (!content.isEmpty()) {
            // The file object closes at the end of this block, which flushes the content before a
            // client reads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        TestHttpsServer server;
        ScopedCaFile trust(path);
        const auto reply = postAndWait(server.baseUrl() + QStringLiteral("/x"));
        QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
        const QByteArray output = m_output->bytes();
        QVERIFY2(output.contains(path.toUtf8()) && output.contains(message), output.constData());
    }

    // The setting is read for every client: a CA configured later is trusted from then on.
    void caFileIsReadForEveryClient() {
        TestHttpsServer server;
        server.setDefault("/x", Reply::json("[]"));
        {
            ScopedCaFile noExtraCa{QString()};
            // The temporary reply and noExtraCa are both gone before the second CA setting is
            // made, so the two settings never overlap.
            QCOMPARE(postAndWait(server.baseUrl() + QStringLiteral("/x"))->error(),
                     QNetworkReply::SslHandshakeFailedError);
        }
        ScopedCaFile trust(TestHttpsServer::caFile());
        QCOMPARE(postAndWait(server.baseUrl() + QStringLiteral("/x"))->error(),
                 QNetworkReply::NoError);
    }

    // A request that asks for redirects and no time-out still gets neither.
    void requestCannotLoosenTheRules() {
        TestHttpsServer server;
        TestHttpsServer target;
        ScopedCaFile trust(TestHttpsServer::caFile());
        // The target is a second server, so a followed redirect would show up in its own request
        // list. It is HTTPS too, which the NoLessSafe policy set below would allow.
        server.enqueue("/moved", Reply::redirect(target.baseUrl().toUtf8() + "/x", 307));
        server.enqueue("/slow", Reply::noReply());
        MyHttpOverrides::setTransferTimeout(std::chrono::milliseconds(300));

        QNetworkRequest loose;
        loose.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                           QNetworkRequest::NoLessSafeRedirectPolicy);
        // Zero means no transfer time-out in Qt, so without the factory's limit the /slow request
        // would hang until postAndWait gave up.
        loose.setTransferTimeout(0);
        const auto moved = postAndWait(server.baseUrl() + QStringLiteral("/moved"), loose);
        QCOMPARE(moved->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 307);
        QCOMPARE(target.requests().size(), 0);

        QElapsedTimer clock;
        clock.start();
        const auto slow = postAndWait(server.baseUrl() + QStringLiteral("/slow"), loose);
        QCOMPARE(slow->error(), QNetworkReply::OperationCanceledError);
        // The limit is 300 ms; accepting 250 leaves room for timer inaccuracy while still ruling
        // out a request that was cancelled at once.
        QVERIFY(clock.elapsed() >= 250);
    }

    // Qt never proxies loopback names, so the request goes to this machine's own host name:
    // whatever becomes of it, it is not sent to the (unreachable) application proxy.
    void applicationProxyIsNotUsed() {
        TestHttpsServer server;
        ScopedCaFile trust(TestHttpsServer::caFile());
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 1));
        const QString url =
            QStringLiteral("https://%1:%2/x").arg(QHostInfo::localHostName()).arg(server.port());
        const auto reply = postAndWait(url);
        const int error = reply->error();
        // Qt's proxy errors occupy 101 to 199; a refused proxy connection, for example, is 101.
        // Other errors are accepted, since the host name may not resolve or match the certificate.
        QVERIFY2(!(error >= 101 && error <= 199) &&
                     !reply->errorString().contains(QLatin1String("proxy"), Qt::CaseInsensitive),
                 qPrintable(reply->errorString()));
    }

    void releasedClientsAreCounted() {
        const int before = MyHttpOverrides::liveClients();
        {
            ClientPtr first(MyHttpOverrides::createHttpClient());
            ClientPtr second(MyHttpOverrides::createHttpClient());
            QCOMPARE(MyHttpOverrides::liveClients(), before + 2);
        }
        // Leaving the block only schedules the deletions. QTRY_COMPARE keeps processing events
        // until the count drops from before + 2 back to before, or its time runs out.
        QTRY_COMPARE(MyHttpOverrides::liveClients(), before);
    }
};

// Supplies a main with a QCoreApplication, giving the event loop that networking and deleteLater
// need without requiring a display.
QTEST_GUILESS_MAIN(TestMyHttpOverrides)
#include "test_my_http_overrides.moc"
