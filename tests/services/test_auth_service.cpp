#include "config/app_config.h"
#include "data/my_http_overrides.h"
#include "services/auth_service.h"
#include "support/await.h"
#include "support/scoped_env.h"
#include "support/stdout_capture.h"
#include "support/test_data_dir.h"
#include "support/test_https_server.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

using Json = nlohmann::ordered_json;
using Reply = TestHttpsServer::Reply;

namespace {

const QByteArray loginPath = "/app/v1/login.php/post";
const QString userName = QStringLiteral("ab");
const QString secret = QStringLiteral("739qwerty");
const QStringList oldTokens = {QStringLiteral("tok-old-0a1b2c"), QStringLiteral("tok-old-3d4e5f"),
                               QStringLiteral("tok-old-6a7b8c")};
const QStringList newTokens = {QStringLiteral("tok-new-9d8c7b"), QStringLiteral("tok-new-6a5f4e"),
                               QStringLiteral("tok-new-3d2c1b")};

Reply loginReply(const QString& token, qint64 expireAt) {
    return Reply::withType("text/html; charset=UTF-8",
                           QStringLiteral(R"({"status":"ok","jwt":"%1","expireAt":%2})")
                               .arg(token)
                               .arg(expireAt)
                               .toUtf8());
}

} // namespace

class TestAuthService : public QObject {
    Q_OBJECT

    std::unique_ptr<StdoutCapture> m_output;
    std::unique_ptr<TestDataDir> m_data;
    std::unique_ptr<ScopedCaFile> m_trust;
    std::unique_ptr<ScopedEnv> m_user;
    std::unique_ptr<ScopedEnv> m_secret;
    QList<std::shared_ptr<TestHttpsServer>> m_servers;

    // One server and one saved source per server, with the old tokens; returns the records.
    RemoteSourceList saveSources(int count) {
        RemoteSourceList sources;
        for (int i = 0; i < count; ++i) {
            m_servers.append(std::make_shared<TestHttpsServer>());
            sources.append(std::make_shared<RemoteSource>(100 + i, m_servers[i]->baseUrl(),
                                                          oldTokens[i], 500 + i));
        }
        m_data->writeFile(QStringLiteral("urls.json"), UrlService::encode(sources).toUtf8());
        return sources;
    }

    TestHttpsServer& server(int index) { return *m_servers[index]; }

    // The sources file once every file job started so far has run.
    QByteArray sourcesFile() {
        await(UrlService().urlExists());
        return m_data->readFile(QStringLiteral("urls.json"));
    }

private slots:
    void initTestCase() {
        // Keep a real orvak.ini of this account out of the tests.
        QStandardPaths::setTestModeEnabled(true);
        QFile::remove(AppConfig::iniFilePath());
    }

    void init() {
        m_output = std::make_unique<StdoutCapture>();
        m_data = std::make_unique<TestDataDir>();
        m_trust = std::make_unique<ScopedCaFile>(TestHttpsServer::caFile());
        m_user = std::make_unique<ScopedEnv>("ORVAK_CLIENT_USERNAME", userName);
        m_secret = std::make_unique<ScopedEnv>("ORVAK_CLIENT_SECRET", secret);
    }

    void cleanup() {
        m_servers.clear();
        m_secret.reset();
        m_user.reset();
        m_trust.reset();
        m_data.reset();
        const QByteArray output = m_output->bytes();
        m_output.reset();
        MyHttpOverrides::setTransferTimeout(MyHttpOverrides::defaultTransferTimeout);
        QVERIFY2(!output.contains(secret.toUtf8()), "the secret was printed");
        for (const QString& token : oldTokens + newTokens)
            QVERIFY2(!output.contains(token.toUtf8()), "a token was printed");
    }

    void newLoginFillsTheRecordPassedIn() {
        TestHttpsServer shop;
        shop.enqueue(loginPath, loginReply(newTokens[0], 1734200000));
        const auto source = std::make_shared<RemoteSource>(42, shop.baseUrl(), QString(), 0);

        const Result<RemoteSourcePtr> result = await(AuthService(UrlService()).newLogin(source));
        QVERIFY(result.success);
        QVERIFY(!result.message);
        QCOMPARE(result.data->get(), source.get());
        QCOMPARE(source->jwt, newTokens[0]);
        QCOMPARE(source->expireAt, 1734200000);
        QCOMPARE(source->id, 42);
        QCOMPARE(source->baseUrl, shop.baseUrl());

        QCOMPARE(shop.requests().size(), 1);
        const TestHttpsServer::Request request = shop.requests()[0];
        QCOMPARE(request.path, loginPath);
        QCOMPARE(request.body, R"({"username":"ab","secret":")" + secret.toUtf8() + R"("})");
        QVERIFY(!request.hasHeader("Authorization"));
        QCOMPARE(sourcesFile(), QByteArray()); // nothing saved
    }

    void newLoginFailure_data() {
        QTest::addColumn<Reply>("reply");
        QTest::newRow("refused") << Reply::json(R"({"message":"Wrong secret"})", 401);
        QTest::newRow("server error") << Reply::json(R"({"jwt":"x","expireAt":1})", 500);
        QTest::newRow("no content") << Reply::json("", 204);
        QTest::newRow("not JSON, echoing the secret")
            << Reply::withType("text/html", R"({"secret":")" + secret.toUtf8() + R"(",)");
        QTest::newRow("error page with the secret")
            << Reply::withType("text/html", "bad secret " + secret.toUtf8(), 403);
        QTest::newRow("no expiry") << Reply::json(R"({"jwt":"tok-x"})");
        QTest::newRow("no token") << Reply::json(R"({"expireAt":1734200000})");
        QTest::newRow("token not a text") << Reply::json(R"({"jwt":12,"expireAt":1})");
        QTest::newRow("token null") << Reply::json(R"({"jwt":null,"expireAt":1})");
        QTest::newRow("expiry a text") << Reply::json(R"({"jwt":"t","expireAt":"1"})");
        QTest::newRow("expiry a fraction") << Reply::json(R"({"jwt":"t","expireAt":1.5})");
        QTest::newRow("expiry too large")
            << Reply::json(R"({"jwt":"t","expireAt":18446744073709551615})");
        QTest::newRow("a list") << Reply::json(R"([{"jwt":"t","expireAt":1}])");
        QTest::newRow("never answers") << Reply::noReply();
    }

    // Every failure is "Authentication failed" and leaves the record as it was.
    void newLoginFailure() {
        QFETCH(Reply, reply);
        MyHttpOverrides::setTransferTimeout(std::chrono::milliseconds(300));
        TestHttpsServer shop;
        shop.enqueue(loginPath, reply);
        const auto source = std::make_shared<RemoteSource>(7, shop.baseUrl(), oldTokens[0], 99);

        const Result<RemoteSourcePtr> result = await(AuthService(UrlService()).newLogin(source));
        QVERIFY(!result.success);
        QCOMPARE(result.message, QStringLiteral("Authentication failed"));
        QVERIFY(!result.data);
        QCOMPARE(source->jwt, oldTokens[0]);
        QCOMPARE(source->expireAt, 99);
        QCOMPARE(shop.requests().size(), 1);
    }

    void newLoginToAnAddressThatDoesNotAnswer() {
        const auto source =
            std::make_shared<RemoteSource>(7, QStringLiteral("https://127.0.0.1:1"), QString(), 0);
        const Result<RemoteSourcePtr> result = await(AuthService(UrlService()).newLogin(source));
        QCOMPARE(result.message, QStringLiteral("Authentication failed"));
        QCOMPARE(source->jwt, QString());
    }

    void missingConfiguration_data() {
        QTest::addColumn<bool>("hasUser");
        QTest::addColumn<bool>("hasSecret");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("no user name") << false << true << QByteArray("client user name is not set");
        QTest::newRow("no secret") << true << false << QByteArray("client secret is not set");
        QTest::newRow("neither") << false << false << QByteArray("client secret is not set");
    }

    // Said on standard output by name; no login is sent, neither one nor a refresh.
    void missingConfiguration() {
        QFETCH(bool, hasUser);
        QFETCH(bool, hasSecret);
        QFETCH(QByteArray, said);
        const RemoteSourceList sources = saveSources(1);
        server(0).setDefault(loginPath, loginReply(newTokens[0], 1));
        const ScopedEnv user("ORVAK_CLIENT_USERNAME",
                             hasUser ? std::optional<QString>(userName) : std::nullopt);
        const ScopedEnv key("ORVAK_CLIENT_SECRET",
                            hasSecret ? std::optional<QString>(secret) : std::nullopt);
        const QByteArray before = sourcesFile();

        const AuthService service{UrlService()};
        QCOMPARE(await(service.newLogin(sources[0])).message,
                 QStringLiteral("Authentication failed"));
        QCOMPARE(await(service.refreshToken(sources)).message,
                 QStringLiteral("Authentication failed"));
        QCOMPARE(server(0).requests().size(), 0);
        QCOMPARE(sources[0]->jwt, oldTokens[0]);
        QCOMPARE(sourcesFile(), before);
        QVERIFY2(m_output->bytes().contains(said), m_output->bytes().constData());
    }

    // One login at a time in list order; then the whole list is saved with the new tokens.
    void refreshWhenAllAccept() {
        const RemoteSourceList saved = saveSources(3);
        for (int i = 0; i < 3; ++i) {
            Reply reply = loginReply(newTokens[i], 1734200000 + i);
            reply.delayMs = i == 0 ? 200 : 0;
            server(i).enqueue(loginPath, reply);
        }
        QList<qint64> asked(3, -1);
        QElapsedTimer clock;
        for (int i = 0; i < 3; ++i) {
            connect(&server(i), &TestHttpsServer::requestReceived, this,
                    [&asked, &clock, i] { asked[i] = clock.elapsed(); });
        }
        const RemoteSourceList sources = await(UrlService().get()).data.value();
        clock.start();

        const Result<QString> result = await(AuthService(UrlService()).refreshToken(sources));
        QVERIFY(result.success);
        QVERIFY(!result.message);
        QCOMPARE(result.data, QStringLiteral("Login successfull"));
        QVERIFY2(asked[1] >= asked[0] + 200 && asked[2] >= asked[1],
                 qPrintable(QStringLiteral("%1 %2 %3").arg(asked[0]).arg(asked[1]).arg(asked[2])));
        RemoteSourceList expected;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(sources[i]->jwt, newTokens[i]);
            QCOMPARE(sources[i]->expireAt, 1734200000 + i);
            QCOMPARE(server(i).requests().size(), 1);
            expected.append(std::make_shared<RemoteSource>(saved[i]->id, saved[i]->baseUrl,
                                                           newTokens[i], 1734200000 + i));
        }
        QCOMPARE(sourcesFile(), UrlService::encode(expected).toUtf8());
    }

    void refreshFailure_data() {
        QTest::addColumn<Reply>("secondReply");
        QTest::newRow("refused") << Reply::json(R"({"message":"Wrong secret"})", 401);
        QTest::newRow("no token in the reply") << Reply::json(R"({"expireAt":1})");
        QTest::newRow("not JSON") << Reply::withType("text/html", "<h1>maintenance</h1>");
    }

    // The second source fails: the third is not tried and the file keeps every old token,
    // while the first record keeps its new token in memory.
    void refreshFailure() {
        QFETCH(Reply, secondReply);
        const RemoteSourceList sources = saveSources(3);
        const QByteArray before = sourcesFile();
        server(0).enqueue(loginPath, loginReply(newTokens[0], 1));
        server(1).enqueue(loginPath, secondReply);
        server(2).enqueue(loginPath, loginReply(newTokens[2], 3));

        const Result<QString> result = await(AuthService(UrlService()).refreshToken(sources));
        QVERIFY(!result.success);
        QCOMPARE(result.message, QStringLiteral("Authentication failed"));
        QVERIFY(!result.data);
        QCOMPARE(server(2).requests().size(), 0);
        QCOMPARE(sources[0]->jwt, newTokens[0]);
        QCOMPARE(sources[1]->jwt, oldTokens[1]);
        QCOMPARE(sources[2]->jwt, oldTokens[2]);
        QCOMPARE(sourcesFile(), before);
    }

    // No source saved: the refresh writes the empty list.
    void refreshOfAnEmptyList() {
        saveSources(1);
        QVERIFY(QFile::remove(m_data->file(QStringLiteral("urls.json"))));
        const Result<QString> result = await(AuthService(UrlService()).refreshToken({}));
        QVERIFY(result.success);
        QCOMPARE(result.data, QStringLiteral("Login successfull"));
        QCOMPARE(server(0).requests().size(), 0);
        QCOMPARE(sourcesFile(), QByteArray("[]"));
    }

    void refreshWritesTheServicesOwnFile() {
        const RemoteSourceList sources = saveSources(1);
        server(0).enqueue(loginPath, loginReply(newTokens[0], 8));
        const QString other = m_data->file(QStringLiteral("other.json"));
        await(UrlService(other).write(sources));
        QVERIFY(await(AuthService(UrlService(other)).refreshToken(sources)).success);
        await(UrlService(other).urlExists());
        QVERIFY(QFile::exists(other));
        QCOMPARE(await(UrlService(other).get()).data->at(0)->jwt, newTokens[0]);
    }
};

QTEST_GUILESS_MAIN(TestAuthService)
#include "test_auth_service.moc"
