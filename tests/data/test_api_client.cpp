/*
 * Runs ApiClient's orders, update and login calls against a local HTTPS server and checks what
 * they return, send and print. The tests start a TestHttpsServer, give it replies, trust its
 * certificate authority through a ScopedCaFile and wait for the call's coroutine with await().
 * Results are compared as a success flag, a message and dumped JSON, and the server's recorded
 * requests show what was sent and how often. Standard output is captured round each test, and the
 * two static time limits in MyHttpOverrides are put back afterwards.
 */
#include "data/api_client.h"
#include "data/my_http_overrides.h"
#include "support/await.h"
#include "support/stdout_capture.h"
#include "support/test_https_server.h"

#include <QElapsedTimer>
#include <QtTest>
#include <algorithm>
#include <memory>

using Json = nlohmann::ordered_json;
using Reply = TestHttpsServer::Reply;

namespace {

// The token that sourceAt() gives every source. cleanup() searches each test's output for it, so
// it must stay distinctive and no test may print it.
const QString token = QStringLiteral("tok-3f9c2a7e51");
const QByteArray ordersPath = "/app/v1/orders.php/post";
const QByteArray updatePath = "/app/v1/update.php";
const QByteArray loginPath = "/app/v1/login.php/post";

RemoteSourcePtr sourceAt(const QString& baseUrl) {
    return std::make_shared<RemoteSource>(7, baseUrl, token, 1700000000);
}

QString dumped(const std::optional<Json>& data) {
    return data ? QString::fromStdString(data->dump()) : QStringLiteral("<none>");
}

// The update or login call named by `operation`, against `baseUrl`.
QCoro::Task<Result<Json>> bodyCall(const QString& operation, const QString& baseUrl, Json body,
                                   QString* problem = nullptr) {
    const ApiClient api;
    // Login takes a whole source, update just the address. Any name but "login" ends up as an
    // update, so "orders" has to be dealt with before this call, as callAndWait() does.
    if (operation == QLatin1String("login"))
        return api.login(sourceAt(baseUrl), std::move(body), problem);
    return api.update(baseUrl, std::move(body), problem);
}

// The orders, update or login call named by `operation`.
Result<Json> callAndWait(const QString& operation, const QString& baseUrl, QString* problem) {
    // The wait ends inside this function, so a caller can pass the address of a local variable as
    // problem and read it straight after.
    if (operation == QLatin1String("orders"))
        return await(ApiClient().post(sourceAt(baseUrl), problem), 10000);
    Json body = Json::object();
    body["id"] = "17";
    return await(bodyCall(operation, baseUrl, std::move(body), problem), 10000);
}

// Must choose in step with callAndWait(): replies are queued by path, and a name that is neither
// orders nor login means an update in both.
QByteArray pathOf(const QString& operation) {
    if (operation == QLatin1String("orders"))
        return "/app/v1/orders.php/post";
    return operation == QLatin1String("login") ? "/app/v1/login.php/post" : "/app/v1/update.php";
}

const QString webPage = ApiClient::webPageProblem;

// Starts with a line break and spaces: a page must be recognised even when its markup is not the
// very first byte.
const QByteArray signInPage = "\n  <!DOCTYPE html>\n<html><head><title>Sign in</title></head>"
                              "<body><form method=\"post\"><input name=\"user\"></form></body>"
                              "</html>";

Json sampleBody() {
    Json body = Json::object();
    body["id"] = "17";
    body["status"] = "accepted";
    return body;
}

} // namespace

class TestApiClient : public QObject {
    Q_OBJECT

    std::unique_ptr<StdoutCapture> m_output;

    // Usable between init() and cleanup(), while m_output exists. It returns what has been
    // captured so far and the capture goes on, so a test may call it repeatedly.
    QByteArray printed() { return m_output->bytes(); }

private slots:
    // Qt Test runs this before each data row, so counts of printed lines start from nothing in
    // every row.
    void init() { m_output = std::make_unique<StdoutCapture>(); }

    void cleanup() {
        // Copied before the capture ends, and checked last: a failing QVERIFY2 returns at once,
        // which would leave the shortened time limits in force for the next test.
        const QByteArray output = printed();
        m_output.reset();
        MyHttpOverrides::setTransferTimeout(MyHttpOverrides::defaultTransferTimeout);
        MyHttpOverrides::setReplyDeadline(MyHttpOverrides::defaultReplyDeadline);
        QVERIFY2(!output.contains(token.toUtf8()), "a token was printed");
    }

    void ordersOutcome_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("data");

        const QString none = QStringLiteral("<none>");
        const QString fetchFailed = QStringLiteral("Data fetching failed");
        QTest::newRow("200 list") << Reply::json(R"([{"order_id":"1","items":"2x Chips"}])") << true
                                  << QString()
                                  << QStringLiteral(R"([{"order_id":"1","items":"2x Chips"}])");
        QTest::newRow("200 empty list") << Reply::json("[]") << true << QString() << "[]";
        // b stays ahead of a because ordered_json keeps the order of the text, and dumping drops
        // the spaces round it.
        QTest::newRow("200 any JSON")
            << Reply::json(" {\"b\":1,\"a\":2} ") << true << QString() << R"({"b":1,"a":2})";
        QTest::newRow("200 not JSON")
            << Reply::json("<html>busy</html>") << false << fetchFailed << none;
        QTest::newRow("200 empty body") << Reply::json("") << false << fetchFailed << none;
        QTest::newRow("200 cut short")
            << Reply::json(R"([{"order_id":"1")") << false << fetchFailed << none;
        QTest::newRow("401 JSON") << Reply::json(R"({"message":"Token expired"})", 401) << false
                                  << "Authentication Failed"
                                  << R"({"message":"Token expired"})";
        // The challenge header must make no difference: message and data are those of the row
        // above.
        Reply challenge = Reply::json(R"({"message":"Token expired"})", 401);
        challenge.headers.append(
            {QByteArray("WWW-Authenticate"), QByteArray("Bearer realm=\"shop\"")});
        QTest::newRow("401 JSON with a challenge") << challenge << false << "Authentication Failed"
                                                   << R"({"message":"Token expired"})";
        // The body decides, not the declared type: a 401 with readable JSON is an authentication
        // failure and its JSON is handed on, while the 401 rows below, without JSON, end as a
        // general failure.
        QTest::newRow("401 JSON declared as HTML")
            << Reply::withType("text/html", R"({"error":1})", 401) << false
            << "Authentication Failed"
            << R"({"error":1})";
        QTest::newRow("401 HTML") << Reply::withType("text/html", "<h1>Unauthorized</h1>", 401)
                                  << false << fetchFailed << none;
        QTest::newRow("401 empty") << Reply::json("", 401) << false << fetchFailed << none;
        // Status 200 is the one success. The body here is valid JSON and the status is in the 2xx
        // range, yet the call fails.
        QTest::newRow("201") << Reply::json("[]", 201) << false << fetchFailed << none;
        QTest::newRow("204") << Reply::json("", 204) << false << fetchFailed << none;
        QTest::newRow("400") << Reply::json("[]", 400) << false << fetchFailed << none;
        QTest::newRow("403 JSON") << Reply::json(R"({"a":1})", 403) << false << fetchFailed << none;
        QTest::newRow("404") << Reply::withType("text/plain", "not here", 404) << false
                             << fetchFailed << none;
        QTest::newRow("500 JSON") << Reply::json("[]", 500) << false << fetchFailed << none;
        QTest::newRow("503") << Reply::json("", 503) << false << fetchFailed << none;
    }

    void ordersOutcome() {
        QFETCH(Reply, reply);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(QString, data);

        TestHttpsServer server;
        // Must exist before the call and outlast it, since it is what makes the client accept the
        // server's certificate; certificateRefusals() shows the call failing without it.
        ScopedCaFile trust(TestHttpsServer::caFile());
        server.enqueue(ordersPath, reply);
        const Result<Json> result = await(ApiClient().post(sourceAt(server.baseUrl())));
        QCOMPARE(result.success, success);
        QCOMPARE(result.message.value_or(QString()), message);
        QCOMPARE(dumped(result.data), data);
        // Exactly one request, so a failed call is not repeated behind the caller's back.
        QCOMPARE(server.requests().size(), 1);
    }

    void ordersCharset_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("text");
        // The decoded text; empty: "Data fetching failed".
        QTest::addColumn<QString>("decoded");

        // The pound sign is the bytes C2 A3 in UTF-8. Read as Latin-1, where each byte is one
        // character, they become U+00C2 and U+00A3, so the decoded text shows which decoder ran.
        const QByteArray poundUtf8 = "\xc2\xa3";
        const QString pound = QStringLiteral("£");
        const QString poundAsLatin1 = QStringLiteral("\u00c2\u00a3");

        QTest::newRow("no content type: Latin-1") << QByteArray() << poundUtf8 << poundAsLatin1;
        QTest::newRow("no charset: Latin-1")
            << QByteArray("application/json") << poundUtf8 << poundAsLatin1;
        QTest::newRow("unknown charset: Latin-1")
            << QByteArray("application/json; charset=windows-1252") << QByteArray("\xa3") << pound;
        QTest::newRow("utf8 is not a listed name: Latin-1")
            << QByteArray("application/json; charset=utf8") << poundUtf8 << poundAsLatin1;
        QTest::newRow("empty charset: Latin-1")
            << QByteArray("application/json; charset=") << poundUtf8 << poundAsLatin1;
        QTest::newRow("utf-8") << QByteArray("application/json; charset=utf-8") << poundUtf8
                               << pound;
        QTest::newRow("UTF-8 any case")
            << QByteArray("application/json;charset=UTF-8") << poundUtf8 << pound;
        QTest::newRow("quoted utf-8")
            << QByteArray("application/json; charset=\"utf-8\"") << poundUtf8 << pound;
        QTest::newRow("csUTF8") << QByteArray("text/plain; charset=csUTF8") << poundUtf8 << pound;
        QTest::newRow("charset after another parameter")
            << QByteArray("application/json; q=1; charset=utf-8") << poundUtf8 << pound;
        // From here on UTF-8 is checked strictly: one bad sequence fails the whole reply, where
        // update and login would replace it. C0 AF is a two-byte form of "/", ED A0 80 encodes the
        // surrogate U+D800, and F4 90 80 80 would be U+110000, one past the last code point.
        QTest::newRow("utf-8 invalid byte")
            << QByteArray("application/json; charset=utf-8") << QByteArray("\xff") << QString();
        QTest::newRow("utf-8 Latin-1 byte")
            << QByteArray("application/json; charset=utf-8") << QByteArray("\xa3") << QString();
        QTest::newRow("utf-8 sequence cut short")
            << QByteArray("application/json; charset=utf-8") << QByteArray("\xe2\x82") << QString();
        QTest::newRow("utf-8 overlong form")
            << QByteArray("application/json; charset=utf-8") << QByteArray("\xc0\xaf") << QString();
        QTest::newRow("utf-8 encoded surrogate") << QByteArray("application/json; charset=utf-8")
                                                 << QByteArray("\xed\xa0\x80") << QString();
        QTest::newRow("utf-8 beyond U+10FFFF") << QByteArray("application/json; charset=utf-8")
                                               << QByteArray("\xf4\x90\x80\x80") << QString();

        // The mixed case shows that names are matched without regard to case. A3 and E9 are £ and
        // é in Latin-1 but not valid UTF-8, so a wrong choice of decoder would show.
        for (const char* name : {"iso-8859-1", "ISO_8859-1", "iso_8859-1:1987", "iso-ir-100",
                                 "latin1", "l1", "IBM819", "cp819", "csisolatin1"}) {
            QTest::addRow("Latin-1 name %s", name)
                << QByteArray("application/json; charset=") + name << QByteArray("\xa3\xe9")
                << QStringLiteral("£é");
        }
        for (const char* name :
             {"us-ascii", "US", "ascii", "csASCII", "iso-ir-6", "ansi_x3.4-1968", "ANSI_X3.4-1986",
              "iso_646.irv:1991", "iso646-us", "ibm367", "cp367"}) {
            QTest::addRow("ASCII name %s accepts ASCII", name)
                << QByteArray("application/json; charset=") + name << QByteArray("Fish & Chips")
                << QStringLiteral("Fish & Chips");
            // ASCII ends at 7F, so A3 is refused instead of falling back to Latin-1.
            QTest::addRow("ASCII name %s refuses 0xA3", name)
                << QByteArray("application/json; charset=") + name << QByteArray("\xa3")
                << QString();
        }
    }

    void ordersCharset() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, text);
        QFETCH(QString, decoded);

        TestHttpsServer server;
        ScopedCaFile trust(TestHttpsServer::caFile());
        // The bytes are spliced in raw, since nlohmann's dump() throws on text that is not UTF-8.
        // Quotes and braces are ASCII and read the same in all the charsets tested.
        const QByteArray body = "[{\"customer_name\":\"" + text + "\"}]";
        server.enqueue(ordersPath, Reply::withType(contentType, body));

        const Result<Json> result = await(ApiClient().post(sourceAt(server.baseUrl())));
        // An empty expected text marks a refusal. The message is the same as for bad JSON, so the
        // printed text has to show that decoding was what failed.
        if (decoded.isEmpty()) {
            QVERIFY(!result.success);
            QCOMPARE(result.message, QStringLiteral("Data fetching failed"));
            QVERIFY(!result.data);
            QVERIFY2(printed().contains("is not valid"), printed().constData());
            return;
        }
        QVERIFY2(result.success, qPrintable(result.message.value_or(QString())));
        const Json& order = result.data->at(0);
        QCOMPARE(QString::fromStdString(order.at("customer_name").get<std::string>()), decoded);
    }

    // Update and login share one transport; both run through every case.
    void updateAndLoginOutcome_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("data");

        struct Case {
            const char* name;
            Reply reply;
            bool success;
            const char* data;
        };
        // Unlike orders, these calls ignore the declared type and charset and read the body as
        // UTF-8. A byte that does not fit becomes U+FFFD, the bytes EF BF BD, so a lone A3
        // declared as Latin-1 does not come out as a pound sign. A 401 with JSON is a plain
        // failure here and its body is not passed on.
        const QList<Case> cases = {
            {"200 {} as HTML", Reply::withType("text/html; charset=UTF-8", "{}"), true, "{}"},
            {"200 text/plain", Reply::withType("text/plain", R"({"ok":true})"), true,
             R"({"ok":true})"},
            {"200 no content type", Reply::withType("", "[1,2]"), true, "[1,2]"},
            {"200 application/json", Reply::json(R"({"jwt":"x"})"), true, R"({"jwt":"x"})"},
            {"200 text/json", Reply::withType("text/json", "[]"), true, "[]"},
            {"200 +json type", Reply::withType("application/problem+json", "{}"), true, "{}"},
            {"200 UTF-8 text", Reply::withType("text/html", "\"Caf\xc3\xa9\""), true,
             "\"Caf\xc3\xa9\""},
            {"200 malformed UTF-8 replaced", Reply::withType("text/html", "{\"a\":\"x\xffy\"}"),
             true, "{\"a\":\"x\xef\xbf\xbdy\"}"},
            {"200 Latin-1 charset still read as UTF-8",
             Reply::withType("text/html; charset=iso-8859-1", "\"\xa3\""), true,
             "\"\xef\xbf\xbd\""},
            {"200 empty body", Reply::withType("text/html", ""), false, "<none>"},
            {"200 not JSON", Reply::withType("text/html", "<b>done</b>"), false, "<none>"},
            {"201 JSON", Reply::json("{}", 201), false, "<none>"},
            {"204 no content", Reply::json("", 204), false, "<none>"},
            {"299", Reply::json("{}", 299), false, "<none>"},
            {"400", Reply::json("{}", 400), false, "<none>"},
            {"401 JSON", Reply::json(R"({"message":"bad secret"})", 401), false, "<none>"},
            {"404", Reply::withType("text/plain", "nope", 404), false, "<none>"},
            {"500", Reply::json("{}", 500), false, "<none>"},
        };
        for (const char* operation : {"update", "login"}) {
            for (const Case& c : cases) {
                QTest::addRow("%s %s", operation, c.name)
                    << QString::fromLatin1(operation) << c.reply << c.success
                    << QString::fromUtf8(c.data);
            }
        }
    }

    void updateAndLoginOutcome() {
        QFETCH(QString, operation);
        QFETCH(Reply, reply);
        QFETCH(bool, success);
        QFETCH(QString, data);

        TestHttpsServer server;
        ScopedCaFile trust(TestHttpsServer::caFile());
        const QByteArray path = operation == QLatin1String("login") ? loginPath : updatePath;
        server.enqueue(path, reply);
        const Result<Json> result = await(bodyCall(operation, server.baseUrl(), sampleBody()));
        QCOMPARE(result.success, success);
        // Login reports "Update failed" as well; the two calls share their failure text.
        QCOMPARE(result.message.value_or(QString()),
                 success ? QString() : QStringLiteral("Update failed"));
        QCOMPARE(dumped(result.data), data);
        QCOMPARE(server.requests(path).size(), 1);
        // Statuses 201, 204 and 299 also fail, but the number is looked for in the output just for
        // those outside the 2xx range.
        if (reply.status < 200 || reply.status > 299)
            QVERIFY2(printed().contains(QByteArray::number(reply.status)), printed().constData());
    }

    void ordersRequestBytes() {
        TestHttpsServer server;
        ScopedCaFile trust(TestHttpsServer::caFile());
        server.enqueue(ordersPath, Reply::json("[]"));
        QVERIFY(await(ApiClient().post(sourceAt(server.baseUrl()))).success);

        QCOMPARE(server.requests().size(), 1);
        const TestHttpsServer::Request request = server.requests().constFirst();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, ordersPath);
        // An orders request has no content of its own and sends the JSON value null: four bytes,
        // which is the Content-Length checked below.
        QCOMPARE(request.body, QByteArray("null"));
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(request.header("Authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(request.header("Content-Length"), QByteArray("4"));
        QCOMPARE(request.header("Host"),
                 QStringLiteral("localhost:%1").arg(server.port()).toUtf8());
    }

    void updateAndLoginRequestBytes_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("update") << "update" << updatePath;
        QTest::newRow("login") << "login" << loginPath;
    }

    void updateAndLoginRequestBytes() {
        QFETCH(QString, operation);
        QFETCH(QByteArray, path);

        TestHttpsServer server;
        ScopedCaFile trust(TestHttpsServer::caFile());
        server.enqueue(path, Reply::withType("text/html", "{}"));
        Json body = Json::object();
        // The keys are out of alphabetical order: they must be sent as inserted, which
        // ordered_json does and the sorted nlohmann::json would not. The values cover non-ASCII
        // text, quotes, a backslash, a line break and null.
        body["zulu"] = "Café £5 \"quoted\" \\ ✓";
        body["alpha"] = "line\nbreak";
        body["mike"] = nullptr;
        QVERIFY(await(bodyCall(operation, server.baseUrl(), body)).success);

        QCOMPARE(server.requests().size(), 1);
        const TestHttpsServer::Request request = server.requests().constFirst();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, path);
        // Non-ASCII text goes out as raw UTF-8, not as escape sequences. The literal is split
        // before the 5 because a hex escape takes in all the hex digits that follow it, so A3
        // joined to 5 would be read as the single number A35.
        const QByteArray expected = "{\"zulu\":\"Caf\xc3\xa9 \xc2\xa3"
                                    "5 \\\"quoted\\\" \\\\ \xe2\x9c\x93\","
                                    "\"alpha\":\"line\\nbreak\",\"mike\":null}";
        QCOMPARE(request.body, expected);
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("Content-Length"), QByteArray::number(expected.size()));
        // Holds for login too, although sourceAt() gives its source a token.
        QVERIFY(!request.hasHeader("Authorization"));
        QVERIFY(!request.hasHeader("Accept"));
    }

    // Every header of the three requests: the station's own and those Qt adds.
    // Accept-Language is Qt's (its value follows the machine's locale), so only its presence is
    // compared.
    void requestsSendExactlyTheseHeaders_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QList<QByteArray>>("names");
        const QList<QByteArray> qtAdds = {"Connection", "Accept-Encoding", "Accept-Language",
                                          "User-Agent"};
        QTest::newRow("orders") << "orders" << ordersPath
                                << (QList<QByteArray>{"Host", "Accept", "Content-Type",
                                                      "Authorization", "Content-Length"} +
                                    qtAdds);
        for (const char* operation : {"update", "login"}) {
            // The comparison is case-sensitive, so lower-case content-type is the spelling these
            // two calls send, while orders sends Content-Type.
            QTest::newRow(operation)
                << operation << (QByteArray(operation) == "login" ? loginPath : updatePath)
                << (QList<QByteArray>{"Host", "content-type", "Content-Length"} + qtAdds);
        }
    }
    void requestsSendExactlyTheseHeaders() {
        QFETCH(QString, operation);
        QFETCH(QByteArray, path);
        QFETCH(QList<QByteArray>, names);
        TestHttpsServer server;
        ScopedCaFile trust(TestHttpsServer::caFile());
        server.enqueue(path, Reply::withType("text/plain", operation == "orders" ? "[]" : "{}"));
        const Result<Json> result =
            operation == "orders" ? await(ApiClient().post(sourceAt(server.baseUrl())))
                                  : await(bodyCall(operation, server.baseUrl(), sampleBody()));
        QVERIFY(result.success);
        QCOMPARE(server.requests().size(), 1);
        const TestHttpsServer::Request request = server.requests().constFirst();
        QList<QByteArray> sent;
        for (const auto& [name, value] : request.headers)
            sent.append(name);
        // Sorting takes the order out of the comparison. Both stay lists, so a header sent twice
        // would still make them differ.
        std::sort(sent.begin(), sent.end());
        std::sort(names.begin(), names.end());
        QCOMPARE(sent, names);
        QCOMPARE(request.header("Connection"), QByteArray("Keep-Alive"));
        QCOMPARE(request.header("User-Agent"), QByteArray("Mozilla/5.0"));
        // Compared by its end because Qt builds with Brotli or Zstandard support list those
        // encodings first.
        QVERIFY(request.header("Accept-Encoding").endsWith("gzip, deflate"));
        QVERIFY(!request.header("Accept-Language").isEmpty());
    }

    void urlsArePlainlyConcatenated_data() {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("path");
        // Qt's HTTP stack sends the path with repeated slashes merged.
        QTest::newRow("trailing slash") << "/" << QByteArray("/app/v1/orders.php/post");
        // The two parts are simply joined: "/shop" followed by "/app/v1/orders.php/post" is the
        // path expected.
        QTest::newRow("with a folder") << "/shop" << QByteArray("/shop/app/v1/orders.php/post");
    }

    void urlsArePlainlyConcatenated() {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, path);

        TestHttpsServer server;
        ScopedCaFile trust(TestHttpsServer::caFile());
        server.enqueue(path, Reply::json("[]"));
        QVERIFY(await(ApiClient().post(sourceAt(server.baseUrl() + suffix))).success);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().constFirst().path, path);
    }

    void unusableAddresses_data() {
        QTest::addColumn<QString>("baseUrl");
        // %1 stands for the server's port, filled in by the test. With no scheme in front, QUrl
        // takes the "localhost" before the colon as the scheme.
        QTest::newRow("no scheme") << "localhost:%1";
        QTest::newRow("host only") << "localhost";
        QTest::newRow("empty") << "";
        QTest::newRow("plain http") << "http://localhost:%1";
        QTest::newRow("other scheme") << "ftp://localhost:%1";
        // The .invalid domain is reserved and does not resolve, so this row can't reach a real
        // shop.
        QTest::newRow("host does not resolve") << "https://no-such-shop.invalid";
        QTest::newRow("nothing listening") << "https://127.0.0.1:1";
        QTest::newRow("not a URL") << "https://local host:%1";
    }

    // Each address fails as a transport error of its kind, with its text on standard output,
    // and nothing reaches the server.
    void unusableAddresses() {
        QFETCH(QString, baseUrl);

        TestHttpsServer server;
        ScopedCaFile trust(TestHttpsServer::caFile());
        if (baseUrl.contains(QLatin1String("%1")))
            baseUrl = baseUrl.arg(server.port());

        const Result<Json> orders = await(ApiClient().post(sourceAt(baseUrl)));
        QVERIFY(!orders.success);
        QCOMPARE(orders.message, QStringLiteral("Data fetching failed"));
        QVERIFY(!orders.data);
        QVERIFY2(printed().contains("Orders request to"), printed().constData());

        for (const char* operation : {"update", "login"}) {
            const Result<Json> result =
                await(bodyCall(QLatin1String(operation), baseUrl, sampleBody()));
            QVERIFY(!result.success);
            QCOMPARE(result.message, QStringLiteral("Update failed"));
        }
        // One failure each from orders, update and login. The capture covers the whole row, so the
        // count is of all three calls together.
        QVERIFY2(printed().count("failed: ") >= 3, printed().constData());
        QCOMPARE(server.requests().size(), 0);
    }

    void certificateRefusals_data() {
        QTest::addColumn<TestHttpsServer::Certificate>("certificate");
        QTest::addColumn<bool>("trustTestCa");
        QTest::newRow("CA not trusted") << TestHttpsServer::Certificate::Trusted << false;
        QTest::newRow("certificate from an unknown CA")
            << TestHttpsServer::Certificate::UntrustedCa << true;
        QTest::newRow("certificate for another host")
            << TestHttpsServer::Certificate::OtherHostName << true;
    }

    void certificateRefusals() {
        QFETCH(TestHttpsServer::Certificate, certificate);
        QFETCH(bool, trustTestCa);

        TestHttpsServer server(certificate);
        // An empty path leaves the test authority out, so a good certificate is refused; in the
        // other two rows the authority is trusted and the certificate itself is at fault.
        ScopedCaFile trust(trustTestCa ? TestHttpsServer::caFile() : QString());
        // Usable replies wait on all three paths, so a client that accepted the certificate would
        // succeed and be caught.
        server.setDefault(ordersPath, Reply::json("[]"));
        server.setDefault(updatePath, Reply::json("{}"));
        server.setDefault(loginPath, Reply::json(R"({"jwt":"a","expireAt":1})"));

        const Result<Json> orders = await(ApiClient().post(sourceAt(server.baseUrl())));
        QVERIFY(!orders.success);
        QCOMPARE(orders.message, QStringLiteral("Data fetching failed"));
        for (const char* operation : {"update", "login"}) {
            const Result<Json> result =
                await(bodyCall(QLatin1String(operation), server.baseUrl(), sampleBody()));
            QVERIFY(!result.success);
            QCOMPARE(result.message, QStringLiteral("Update failed"));
        }
        // The handshake fails before HTTP begins, so neither the token nor a body has been sent.
        QCOMPARE(server.requests().size(), 0);
        QVERIFY2(printed().count("SSL") >= 3, printed().constData());
    }

    void timeOut_data() {
        QTest::addColumn<QString>("operation");
        QTest::newRow("orders") << "orders";
        QTest::newRow("update") << "update";
        QTest::newRow("login") << "login";
    }

    void timeOut() {
        QFETCH(QString, operation);

        TestHttpsServer server;
        ScopedCaFile trust(TestHttpsServer::caFile());
        for (const QByteArray& path : {ordersPath, updatePath, loginPath})
            server.setDefault(path, Reply::noReply());
        // 300 ms keeps the test short, and it is the 0.3 s expected in the printed text. cleanup()
        // puts the default back.
        MyHttpOverrides::setTransferTimeout(std::chrono::milliseconds(300));

        QElapsedTimer clock;
        clock.start();
        const Result<Json> result =
            operation == QLatin1String("orders")
                ? await(ApiClient().post(sourceAt(server.baseUrl())), 10000)
                : await(bodyCall(operation, server.baseUrl(), sampleBody()), 10000);
        // Allows 50 ms for timer inaccuracy, yet catches a call that failed at once for some other
        // reason.
        QVERIFY(clock.elapsed() >= 250);
        QVERIFY(!result.success);
        QCOMPARE(result.message, operation == QLatin1String("orders")
                                     ? QStringLiteral("Data fetching failed")
                                     : QStringLiteral("Update failed"));
        // The request did arrive, so it was the missing reply that ended the call and not a failed
        // connection.
        QCOMPARE(server.requests().size(), 1);
        QVERIFY2(printed().contains("no reply within 0.3 s"), printed().constData());
    }

    // A reply that trickles in steadily never trips the silence time-out; the whole-reply
    // deadline ends it, as a time-out ends a silent one. A reply done within it is unharmed.
    void replyDeadline_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("trickleMs");
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<bool>("success");
        for (const char* operation : {"orders", "update", "login"}) {
            // The last piece is due after 2000 ms but the deadline is 800 ms, so the call is cut
            // off; in the next row 300 ms of trickling fits well within 5000 ms.
            QTest::addRow("%s trickling past the deadline", operation)
                << QString::fromLatin1(operation) << 2000 << 800 << false;
            QTest::addRow("%s trickling within the deadline", operation)
                << QString::fromLatin1(operation) << 300 << 5000 << true;
        }
    }

    void replyDeadline() {
        QFETCH(QString, operation);
        QFETCH(int, trickleMs);
        QFETCH(int, deadlineMs);
        QFETCH(bool, success);

        TestHttpsServer server;
        ScopedCaFile trust(TestHttpsServer::caFile());
        QByteArray body = "[";
        for (int i = 0; i < 60; ++i)
            body += "{\"order_id\":\"" + QByteArray::number(i) + "\"},";
        // Each of the 60 objects is followed by a comma, so the empty object gives the last comma
        // something to separate and keeps the array valid JSON.
        body += "{}]";
        server.enqueue(pathOf(operation), Reply::trickled(Reply::json(body), trickleMs));
        // Shorter than the whole trickle, longer than the gaps between its pieces.
        MyHttpOverrides::setTransferTimeout(std::chrono::milliseconds(400));
        MyHttpOverrides::setReplyDeadline(std::chrono::milliseconds(deadlineMs));

        QElapsedTimer clock;
        clock.start();
        QString problem;
        const Result<Json> result = callAndWait(operation, server.baseUrl(), &problem);
        // Taken before the checks so that their time is not counted. With a deadline of 800 ms and
        // a trickle of 2000 ms it must lie from 750 up to, but not including, 2000.
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(server.requests().size(), 1);
        if (success) {
            QVERIFY2(result.success, qPrintable(problem));
            // The body was built without spaces, so dumping the parsed reply gives back the same
            // text.
            QCOMPARE(dumped(result.data), QString::fromUtf8(body));
            QVERIFY(problem.isEmpty());
            return;
        }
        QVERIFY(!result.success);
        QCOMPARE(result.message, operation == QLatin1String("orders")
                                     ? QStringLiteral("Data fetching failed")
                                     : QStringLiteral("Update failed"));
        QVERIFY(!result.data);
        QCOMPARE(problem, QStringLiteral("No complete answer within 0.8 s"));
        QVERIFY2(printed().contains("no complete reply within 0.8 s"), printed().constData());
        // Ended by the deadline, before the last piece would have arrived.
        QVERIFY2(elapsed >= deadlineMs - 50 && elapsed < trickleMs,
                 qPrintable(QString::number(elapsed)));
    }

    // The problem text the health panel shows for each kind of unusable reply.
    void problemTexts_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("problem"); // empty: the call succeeds

        Reply signInRedirect = Reply::redirect("https://shop.example/login");
        for (const char* operation : {"orders", "update", "login"}) {
            // Starts a row and fills in its operation column. It returns the row by reference, so
            // each use below goes on with the reply and the problem text.
            const auto row = [operation](const char* name) -> QTestData& {
                return QTest::addRow("%s %s", operation, name) << QString::fromLatin1(operation);
            };
            // A body that begins as an HTML page counts as a web page even when declared as JSON,
            // and so does an XHTML type whose body has no html tag. A redirect and a 401 or 403
            // page are reported the same way, while 404 and 500 are reported by their number.
            row("200 sign-in page") << Reply::withType("text/html", signInPage) << webPage;
            row("200 page declared as JSON") << Reply::json(signInPage) << webPage;
            row("200 bare <HTML> without a type")
                << Reply::withType("", "<HTML><body>Maintenance</body></HTML>") << webPage;
            row("200 XHTML") << Reply::withType("application/xhtml+xml", "<p/>") << webPage;
            row("302 to a sign-in page") << signInRedirect << webPage;
            row("401 sign-in page")
                << Reply::withType("text/html", "<h1>Unauthorized</h1>", 401) << webPage;
            row("403 page") << Reply::withType("text/html; charset=utf-8", signInPage, 403)
                            << webPage;
            row("500 page keeps its status")
                << Reply::withType("text/html", signInPage, 500) << "HTTP 500";
            row("404 page keeps its status")
                << Reply::withType("text/html", signInPage, 404) << "HTTP 404";
            row("200 plain text") << Reply::withType("text/plain", "busy, try later")
                                  << "Unreadable reply";
            // Markup counts just at the start: this text has the tag inside a bracket, so it is
            // merely unreadable.
            row("200 markup further in") << Reply::json("[<html>]") << "Unreadable reply";
            // Readable JSON wins over the HTML type, so the call succeeds and leaves the problem
            // text empty.
            row("200 JSON declared as HTML")
                << Reply::withType("text/html; charset=UTF-8", "[]") << QString();
        }
        // For orders a 401 with JSON is a refused login, unlike the 401 page above, which is taken
        // for a web page.
        QTest::newRow("orders 401 JSON")
            << "orders" << Reply::json(R"({"message":"Token expired"})", 401) << "Login refused";
    }

    void problemTexts() {
        QFETCH(QString, operation);
        QFETCH(Reply, reply);
        QFETCH(QString, problem);

        TestHttpsServer server;
        ScopedCaFile trust(TestHttpsServer::caFile());
        server.enqueue(pathOf(operation), reply);
        QString said;
        const Result<Json> result = callAndWait(operation, server.baseUrl(), &said);
        // One column serves two checks: an empty problem means success, and the call must then
        // have written nothing to said.
        QCOMPARE(result.success, problem.isEmpty());
        QCOMPARE(said, problem);
        QCOMPARE(server.requests().size(), 1);
    }

    void redirectsAreNotFollowed_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        for (const char* operation : {"orders", "update", "login"}) {
            // 307 and 308 ask a client to repeat the POST with its body, while the other three are
            // commonly followed with a GET; none may be followed here.
            for (int status : {301, 302, 303, 307, 308})
                QTest::addRow("%s %d", operation, status)
                    << QString::fromLatin1(operation) << status;
        }
    }

    // A redirect ends the call as a failure; the target, here a trusted server of its own,
    // never sees a request, so the bearer token never travels there.
    void redirectsAreNotFollowed() {
        QFETCH(QString, operation);
        QFETCH(int, status);

        TestHttpsServer server;
        TestHttpsServer target;
        ScopedCaFile trust(TestHttpsServer::caFile());
        for (const QByteArray& path : {ordersPath, updatePath, loginPath}) {
            // Each target reply is valid, and one ScopedCaFile covers both servers, so a client
            // that followed the redirect would get a usable answer and the test would notice.
            server.setDefault(path, Reply::redirect(target.baseUrl().toUtf8() + path, status));
            target.setDefault(path, Reply::json("[]"));
        }

        const bool orders = operation == QLatin1String("orders");
        const Result<Json> result =
            orders ? await(ApiClient().post(sourceAt(server.baseUrl())))
                   : await(bodyCall(operation, server.baseUrl(), sampleBody()));
        QVERIFY(!result.success);
        QCOMPARE(result.message,
                 orders ? QStringLiteral("Data fetching failed") : QStringLiteral("Update failed"));
        QVERIFY(!result.data);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(target.requests().size(), 0);
    }

    // Calls in flight together each get their own client and their own answer.
    void concurrentCallsDoNotMix() {
        TestHttpsServer slow;
        TestHttpsServer fast;
        ScopedCaFile trust(TestHttpsServer::caFile());
        slow.enqueue(ordersPath, Reply::json(R"(["slow"])"));
        fast.enqueue(ordersPath, Reply::json(R"(["fast"])"));

        const ApiClient api;
        auto first = api.post(sourceAt(slow.baseUrl()));
        auto second = api.post(sourceAt(fast.baseUrl()));
        // The later call is awaited first, while the earlier one is still under way or has its
        // answer waiting. The names tell the two bodies apart; neither reply is delayed.
        QCOMPARE(dumped(await(std::move(second)).data), QStringLiteral(R"(["fast"])"));
        QCOMPARE(dumped(await(std::move(first)).data), QStringLiteral(R"(["slow"])"));
    }

    // Every client is released once its call has ended, whatever the outcome.
    void clientsAreReleased() {
        TestHttpsServer server;
        ScopedCaFile trust(TestHttpsServer::caFile());
        server.enqueue(ordersPath, Reply::json("[]"));
        server.enqueue(updatePath, Reply::json("", 500));
        // The count is compared with where it started, not with zero. The three calls below end in
        // a success, an HTTP error and a connection that can't be made.
        const int before = MyHttpOverrides::liveClients();
        QVERIFY(await(ApiClient().post(sourceAt(server.baseUrl()))).success);
        QVERIFY(!await(ApiClient().update(server.baseUrl(), sampleBody())).success);
        QVERIFY(!await(ApiClient().post(sourceAt(QStringLiteral("https://127.0.0.1:1")))).success);
        // QTRY_COMPARE keeps the event loop running, since a client may be released shortly after
        // its result is delivered.
        QTRY_COMPARE(MyHttpOverrides::liveClients(), before);
    }

    // Failure texts name the address and the problem, never the token or a reply's content.
    void diagnosticsHoldNoSecrets() {
        TestHttpsServer server;
        ScopedCaFile trust(TestHttpsServer::caFile());
        // An object that is cut short after the comma, so it can't be parsed and each use of it
        // fails while the token is in the reply.
        const QByteArray echoed = "{\"jwt\":\"" + token.toUtf8() + "\",";
        server.enqueue(ordersPath, Reply::json(echoed, 401));
        // Replies queued for one path are handed out in order, so this goes to the second orders
        // call. The extra A3 byte is outside ASCII and makes decoding fail, before any parsing.
        server.enqueue(ordersPath,
                       Reply::withType("application/json; charset=us-ascii", echoed + "\xa3"));
        server.enqueue(loginPath, Reply::withType("text/html", echoed));
        server.enqueue(loginPath, Reply::withType("text/html", echoed, 500));
        QVERIFY(!await(ApiClient().post(sourceAt(server.baseUrl()))).success);
        QVERIFY(!await(ApiClient().post(sourceAt(server.baseUrl()))).success);
        QVERIFY(!await(ApiClient().login(sourceAt(server.baseUrl()), sampleBody())).success);
        QVERIFY(!await(ApiClient().login(sourceAt(server.baseUrl()), sampleBody())).success);
        QCOMPARE(server.requests().size(), 4);
        const QByteArray output = printed();
        // Four calls, four failures, and the address printed once for each.
        QVERIFY2(output.count(server.baseUrl().toUtf8()) == 4, output.constData());
        QVERIFY(!output.contains(token.toUtf8()));
        // The word occurs in the replies alone, so finding it would mean reply content was printed
        // even if the token itself was cut out.
        QVERIFY(!output.contains("jwt"));
    }
};

QTEST_GUILESS_MAIN(TestApiClient)
#include "test_api_client.moc"
