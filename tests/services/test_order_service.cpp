/*
 * Polls order sources, logs in to them and sends staff decisions through OrderService, with local
 * HTTPS servers playing the shops. A test first saves its sources, which starts one server for
 * each and writes their addresses and tokens to urls.json; then it queues replies by path, awaits
 * the service call and checks both the result and the requests the servers received. Failures of a
 * single source come back inside the result, while an unreadable sources file or an order lacking
 * a required value raises an exception. Setup and cleanup surround every test row, so servers,
 * data folder and captured output are never shared.
 */
#include "common/errors.h"
#include "data/my_http_overrides.h"
#include "services/order_history.h"
#include "services/order_service.h"
#include "support/await.h"
#include "support/fixed_clock.h"
#include "support/scoped_env.h"
#include "support/stdout_capture.h"
#include "support/test_data_dir.h"
#include "support/test_https_server.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

// Lets the enum serve as a column type in the data table of the decision tests.
Q_DECLARE_METATYPE(OrderAction)

using Json = nlohmann::ordered_json;
using Reply = TestHttpsServer::Reply;

namespace {

// A reply of `count` orders "L-1", "L-2", ..., then `last` if given.
QByteArray longList(int count, const QByteArray& last = QByteArray()) {
    // Each generated order has an id and nothing else. longList(80, x) gives 81 elements, L-1 to
    // L-80 and then x, so a bad order can be put at the very end of a long reply.
    QByteArrayList orders;
    for (int i = 1; i <= count; ++i)
        orders.append(R"({"order_id":"L-)" + QByteArray::number(i) + R"("})");
    if (!last.isEmpty())
        orders.append(last);
    return "[" + orders.join(',') + "]";
}

// Replies are queued and requests looked up by these exact paths. The update path has no "/post"
// at its end, unlike the other two.
const QByteArray ordersPath = "/app/v1/orders.php/post";
const QByteArray updatePath = "/app/v1/update.php";
const QByteArray loginPath = "/app/v1/login.php/post";
// One token per server, all different, so a request's Authorization header shows whose token was
// used. saveSources indexes this list, so a test can have at most three sources unless tokens are
// added here.
const QStringList tokens = {QStringLiteral("tok-first-81f3aa"), QStringLiteral("tok-second-29c4bb"),
                            QStringLiteral("tok-third-77d1cc")};

// The two orders differ on purpose: the first has a due time, the second has none but carries an
// explicit null note. The history test compares the first order's text character by character, so
// a change of key order or spacing here must be repeated there.
QByteArray twoOrders(const char* prefix) {
    return QStringLiteral(R"([{"order_id":"%1-1","order_status":"processing",)"
                          R"("order_for_time":"2024-12-14T19:30:00"},)"
                          R"({"order_id":"%1-2","order_status":"accepted","order_note":null}])")
        .arg(QLatin1String(prefix))
        .toUtf8();
}

// Holds every value a decision needs: id, due time and source address. The missing value test
// takes away one of them at a time.
OrderPtr orderFrom(const QString& url) {
    auto order = std::make_shared<OrderModel>();
    order->order_id = QStringLiteral("A17");
    order->order_for_time = QStringLiteral("2024-12-14T19:30:00");
    order->order_status = QStringLiteral("processing");
    order->url = url;
    return order;
}

} // namespace

class TestOrderService : public QObject {
    Q_OBJECT

    std::unique_ptr<StdoutCapture> m_output;
    std::unique_ptr<TestDataDir> m_data;
    std::unique_ptr<ScopedCaFile> m_trust;
    QList<std::shared_ptr<TestHttpsServer>> m_servers;

    // Saves one source per server, in order, each with its own token.
    void saveSources(int count) {
        RemoteSourceList sources;
        // Call this once per test: m_servers[i] is the server just appended only while the list
        // was empty at the start. The servers have to exist before the file is written, because
        // their base addresses go into it.
        for (int i = 0; i < count; ++i) {
            m_servers.append(std::make_shared<TestHttpsServer>());
            sources.append(
                std::make_shared<RemoteSource>(i, m_servers[i]->baseUrl(), tokens[i], 1000 + i));
        }
        // Encoded by UrlService itself, so the tests do not depend on a hand-written copy of the
        // file format.
        m_data->writeFile(QStringLiteral("urls.json"), UrlService::encode(sources).toUtf8());
    }

    // The reference is good until cleanup() empties the list; an index beyond the count given to
    // saveSources is out of range.
    TestHttpsServer& server(int index) { return *m_servers[index]; }

private slots:
    // The capture starts first, so that whatever the rest of the setup and the test print is
    // searched for tokens afterwards.
    void init() {
        m_output = std::make_unique<StdoutCapture>();
        m_data = std::make_unique<TestDataDir>();
        m_trust = std::make_unique<ScopedCaFile>(TestHttpsServer::caFile());
    }

    void cleanup() {
        // Torn down in the reverse order of the setup, servers first. The output is copied out
        // before the capture ends, since it can't be read from there later.
        m_servers.clear();
        m_trust.reset();
        m_data.reset();
        const QByteArray output = m_output->bytes();
        m_output.reset();
        // The timeout is a static setting that outlives a test. The failing source test lowers it
        // to 300 ms, and without this line the tests after it would run with that short limit.
        MyHttpOverrides::setTransferTimeout(MyHttpOverrides::defaultTransferTimeout);
        // Runs after every test row, so each of them also checks that no saved token reached
        // standard output, whether its requests succeeded or failed.
        for (const QString& token : tokens)
            QVERIFY2(!output.contains(token.toUtf8()), "a token was printed");
    }

    void noSavedSource_data() {
        // An unset value means that no urls.json is written at all; the other rows write one with
        // the given content.
        QTest::addColumn<std::optional<QByteArray>>("file");
        QTest::newRow("no file") << std::optional<QByteArray>();
        QTest::newRow("empty file") << std::optional<QByteArray>("");
        QTest::newRow("empty list") << std::optional<QByteArray>("[]");
    }

    void noSavedSource() {
        QFETCH(std::optional<QByteArray>, file);
        if (file)
            m_data->writeFile(QStringLiteral("urls.json"), *file);
        // Having no source is an empty poll, not an error. The temporary service lives until the
        // end of the full statement, so it still exists while await runs.
        QVERIFY(await(OrderService(UrlService()).pollSources()).isEmpty());
    }

    void oneSourceWithNoOrders() {
        saveSources(1);
        server(0).enqueue(ordersPath, Reply::json("[]"));
        const SourcesPoll poll = await(OrderService(UrlService()).pollSources());
        // A source without orders still has its entry in the poll, marked as a success. That keeps
        // "no orders" apart from "no source", where the poll itself is empty.
        QCOMPARE(poll.size(), 1);
        QVERIFY(poll[0].success);
        QCOMPARE(poll[0].baseUrl, server(0).baseUrl());
        QVERIFY(poll[0].orders.isEmpty());
    }

    void sourcesJoinedInFileOrder() {
        saveSources(2);
        // Both servers send the same ids, A-1 and A-2, so only the url set on each order tells the
        // sources apart.
        server(0).enqueue(ordersPath, Reply::json(twoOrders("A")));
        server(1).enqueue(ordersPath, Reply::json(twoOrders("A")));

        const SourcesPoll poll = await(OrderService(UrlService()).pollSources());
        QCOMPARE(poll.size(), 2);
        OrderList joined;
        for (const SourceOrders& one : poll) {
            QVERIFY(one.success);
            joined.append(one.orders);
        }
        const OrderList* result = &joined;
        QCOMPARE(joined.size(), 4);
        const QStringList expectedUrls = {server(0).baseUrl(), server(0).baseUrl(),
                                          server(1).baseUrl(), server(1).baseUrl()};
        for (int i = 0; i < 4; ++i) {
            const OrderPtr& order = result->at(i);
            // i % 2 + 1 gives 1, 2, 1, 2 for i from 0 to 3: the ids of the first source, then the
            // same ids of the second.
            QCOMPARE(order->order_id, QStringLiteral("A-%1").arg(i % 2 + 1));
            QCOMPARE(order->url, expectedUrls[i]);
        }
        QCOMPARE(result->at(0)->order_status, QStringLiteral("processing"));
        // The reply holds "order_note":null for this order; a JSON null arrives as an unset value,
        // not as a text.
        QCOMPARE(result->at(1)->order_note, std::nullopt);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(server(i).requests().size(), 1);
            QCOMPARE(server(i).requests()[0].header("Authorization"),
                     "Bearer " + tokens[i].toUtf8());
        }
    }

    // Every text of the reply reaches the order as it was sent, whatever escapes it holds.
    void replyTextsArriveUnchanged_data() {
        QTest::addColumn<QByteArray>("name"); // the JSON string's content as sent
        QTest::addColumn<QString>("expected");
        // Half of a surrogate pair is no valid character and has no valid UTF-8 form, so a detour
        // through strict UTF-8 would lose or replace it. The expected text keeps the bare UTF-16
        // unit.
        QTest::newRow("lone surrogate escape")
            << QByteArray(R"(Ann \ud83d)") << QStringLiteral("Ann ") + QChar(0xd83d);
        QTest::newRow("lone low surrogate escape")
            << QByteArray(R"(\udc00x)") << QString(QChar(0xdc00)) + QLatin1Char('x');
        QTest::newRow("surrogate pair escape")
            << QByteArray(R"(Ann \ud83d\ude00)") << QStringLiteral("Ann \U0001F600");
        // The bytes EF B7 90 are U+FDD0 in UTF-8, and the hex digits behind them are plain text
        // that must stay. The literal is split because "\x90" would otherwise take the digits that
        // follow into its own escape.
        QTest::newRow("noncharacter and hex digits") << QByteArray("Ann \xef\xb7\x90"
                                                                   "0041bc")
                                                     << QStringLiteral("Ann \uFDD0"
                                                                       "0041bc");
        QTest::newRow("escaped noncharacter and hex digits") << QByteArray(R"(Ann \ufdd00041bc)")
                                                             << QStringLiteral("Ann \uFDD0"
                                                                               "0041bc");
    }
    void replyTextsArriveUnchanged() {
        QFETCH(QByteArray, name);
        QFETCH(QString, expected);
        saveSources(1);
        // The second order with its plain name shows that an odd text in the first one does not
        // disturb what comes after it.
        server(0).enqueue(ordersPath,
                          Reply::withType("application/json; charset=utf-8",
                                          R"([{"order_id":"1","customer_name":")" + name +
                                              R"("},{"order_id":"2","customer_name":"Bo"}])"));
        const SourcesPoll poll = await(OrderService(UrlService()).pollSources());
        QCOMPARE(poll.size(), 1);
        QVERIFY(poll.first().success);
        const OrderList& orders = poll.first().orders;
        QCOMPARE(orders.size(), 2);
        QCOMPARE(orders.at(0)->customer_name, std::optional<QString>(expected));
        QCOMPARE(orders.at(1)->customer_name, std::optional<QString>(QStringLiteral("Bo")));
    }

    // The second source is asked only after the first has answered.
    void sourcesAreAskedOneAfterAnother() {
        saveSources(2);
        Reply late = Reply::json("[]");
        late.delayMs = 300;
        server(0).enqueue(ordersPath, late);
        server(1).enqueue(ordersPath, Reply::json("[]"));
        QElapsedTimer clock;
        // -1 stands for "never asked", so the check on firstAsked also proves that the request
        // arrived.
        qint64 firstAsked = -1;
        qint64 secondAsked = -1;
        connect(&server(0), &TestHttpsServer::requestReceived, this,
                [&] { firstAsked = clock.elapsed(); });
        connect(&server(1), &TestHttpsServer::requestReceived, this,
                [&] { secondAsked = clock.elapsed(); });
        clock.start();
        QCOMPARE(await(OrderService(UrlService()).pollSources()).size(), 2);
        QVERIFY(firstAsked >= 0);
        // The first answer is held back for 300 ms. Were both sources asked together, the two
        // times would lie close to each other and this would fail.
        QVERIFY2(secondAsked >= firstAsked + 300,
                 qPrintable(QStringLiteral("%1 %2").arg(firstAsked).arg(secondAsked)));
    }

    // One failing source hides nothing: every source is asked, and each answer stands alone.
    void aFailingSourceStopsNoOther_data() {
        // The message is compared as a prefix, the problem in full. "%1" stands for the failing
        // server's address, which is known only once the servers run, so the test fills it in.
        QTest::addColumn<int>("failing");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<bool>("refused");
        QTest::newRow("second refuses the token")
            << 1 << Reply::json(R"({"message":"Expired token"})", 401) << "Authentication Failed"
            << "Login refused" << true;
        QTest::newRow("first refuses the token")
            << 0 << Reply::json(R"({"message":"Expired token"})", 401) << "Authentication Failed"
            << "Login refused" << true;
        QTest::newRow("first fails") << 0 << Reply::json("[]", 500) << "Data fetching failed"
                                     << "HTTP 500" << false;
        QTest::newRow("second is not JSON") << 1 << Reply::json("oops") << "Data fetching failed"
                                            << "Unreadable reply" << false;
        // This row ends only through the transfer timeout, which the test shortens for that
        // reason.
        QTest::newRow("first never answers") << 0 << Reply::noReply() << "Data fetching failed"
                                             << "No answer from %1" << false;
        QTest::newRow("third is an object") << 2 << Reply::json(R"({"order_id":"1"})")
                                            << "the orders reply of %1 is not a JSON list"
                                            << "Unreadable reply" << false;
    }

    void aFailingSourceStopsNoOther() {
        QFETCH(int, failing);
        QFETCH(Reply, reply);
        QFETCH(QString, message);
        QFETCH(QString, problem);
        QFETCH(bool, refused);

        // Short enough to keep the unanswered request from slowing the test, yet it applies to the
        // healthy servers too, which must answer within it.
        MyHttpOverrides::setTransferTimeout(std::chrono::milliseconds(300));
        saveSources(3);
        for (int i = 0; i < 3; ++i)
            server(i).enqueue(ordersPath, i == failing ? reply : Reply::json(twoOrders("X")));

        const SourcesPoll poll = await(OrderService(UrlService()).pollSources());
        QCOMPARE(poll.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const SourceOrders& one = poll[i];
            // Counts requests on all paths: a poll asks each source once, so it neither retries a
            // failed one nor logs in by itself after a 401.
            QCOMPARE(server(i).requests().size(), 1);
            QCOMPARE(one.baseUrl, server(i).baseUrl());
            QCOMPARE(one.success, i != failing);
            if (i != failing) {
                QCOMPARE(one.orders.size(), 2);
                continue;
            }
            QVERIFY(one.orders.isEmpty());
            QVERIFY2(one.message.startsWith(message.arg(server(i).baseUrl())),
                     qPrintable(one.message));
            QCOMPARE(one.problem, problem.arg(server(i).baseUrl()));
            QCOMPARE(one.loginRefused, refused);
        }
    }

    // A long reply (converted on a worker) arrives whole and in reply order.
    void longReplyArrivesWholeInOrder() {
        saveSources(1);
        server(0).enqueue(ordersPath, Reply::json(longList(120)));
        const SourcesPoll poll = await(OrderService(UrlService()).pollSources());
        QCOMPARE(poll.size(), 1);
        QVERIFY(poll[0].success);
        QCOMPARE(poll[0].orders.size(), 120);
        for (int i = 0; i < 120; ++i) {
            // Ids count from 1 and positions from 0, so position 0 holds L-1 and position 119
            // holds L-120. Conversion must not reorder or drop any.
            QCOMPARE(poll[0].orders[i]->order_id, QStringLiteral("L-%1").arg(i + 1));
            QCOMPARE(poll[0].orders[i]->url, server(0).baseUrl());
        }
    }

    // The outer value must be a list, its elements objects, and the values tried here texts. One
    // bad element fails the whole reply, even as number 81 behind 80 readable orders.
    void replyOfWrongShape_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("object") << QByteArray(R"({"order_id":"1"})");
        QTest::newRow("text") << QByteArray(R"("none")");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("list of numbers") << QByteArray("[1,2]");
        QTest::newRow("list with a non-object") << QByteArray(R"([{"order_id":"1"},[]])");
        QTest::newRow("number as a value") << QByteArray(R"([{"order_id":17}])");
        QTest::newRow("list as a value") << QByteArray(R"([{"items":["1x Chips"]}])");
        QTest::newRow("long list, its last order unreadable") << longList(80, R"({"order_id":17})");
    }

    // That source alone fails; the message names it.
    void replyOfWrongShape() {
        QFETCH(QByteArray, body);
        saveSources(2);
        server(0).enqueue(ordersPath, Reply::json("[]"));
        server(1).enqueue(ordersPath, Reply::json(body));
        const SourcesPoll poll = await(OrderService(UrlService()).pollSources());
        QCOMPARE(poll.size(), 2);
        // The first source's empty list is still a success, so the unreadable reply of the second
        // has not spoiled the whole poll.
        QVERIFY(poll[0].success);
        QVERIFY(!poll[1].success);
        QVERIFY2(poll[1].message.contains(server(1).baseUrl()), qPrintable(poll[1].message));
        QCOMPARE(poll[1].problem, QStringLiteral("Unreadable reply"));
    }

    // The station's own login to one source saves that source's token alone, into the file as
    // it is then; a failed login changes nothing; no credentials: nothing is sent.
    void loginToOneSource_data() {
        QTest::addColumn<bool>("credentials");
        QTest::addColumn<int>("loginStatus");
        QTest::addColumn<bool>("success");
        QTest::newRow("logged in") << true << 200 << true;
        QTest::newRow("refused") << true << 401 << false;
        // The queued reply would be a success here, so the failure can only come from the absent
        // credentials.
        QTest::newRow("no credentials") << false << 200 << false;
    }

    void loginToOneSource() {
        QFETCH(bool, credentials);
        QFETCH(int, loginStatus);
        QFETCH(bool, success);
        // Both variables are set or left without a value for this test alone, so the outcome does
        // not hang on the environment of the machine that runs it.
        ScopedEnv username("ORVAK_CLIENT_USERNAME",
                           credentials ? std::optional<QString>("station-7") : std::nullopt);
        ScopedEnv secret("ORVAK_CLIENT_SECRET",
                         credentials ? std::optional<QString>("not-a-real-secret") : std::nullopt);
        saveSources(2);
        server(1).enqueue(
            loginPath, Reply::json(R"({"jwt":"tok-new-5e1d","expireAt":4102444800})", loginStatus));
        // Read after the sources were saved, so a login that fails can be checked to leave the
        // file the same byte for byte.
        const QByteArray before = m_data->readFile(QStringLiteral("urls.json"));

        const Result<QString> login =
            await(OrderService(UrlService()).loginTo(server(1).baseUrl()));
        QCOMPARE(login.success, success);
        QCOMPARE(server(0).requests().size(), 0);
        QCOMPARE(server(1).requests(loginPath).size(), credentials ? 1 : 0);
        const QByteArray after = m_data->readFile(QStringLiteral("urls.json"));
        if (!success) {
            QCOMPARE(after, before);
            return;
        }
        // Only the second source's entry changes: the first token stays, the second is gone, and
        // the new token is stored together with the expiry the reply gave.
        QVERIFY(after.contains(tokens[0].toUtf8()));
        QVERIFY(!after.contains(tokens[1].toUtf8()));
        QVERIFY(after.contains("tok-new-5e1d"));
        QVERIFY(after.contains("4102444800"));
    }

    void loginToAnUnsavedSourceFails() {
        saveSources(1);
        // An address that is not in the file gives a failed result rather than an exception, and
        // the source that is saved gets no request in its place.
        QVERIFY(!await(OrderService(UrlService()).loginTo(QStringLiteral("https://elsewhere.test")))
                     .success);
        QCOMPARE(server(0).requests().size(), 0);
    }

    void unreadableSourcesFileIsRaised() {
        m_data->writeFile(QStringLiteral("urls.json"), "[{\"id\":1,");
        // A file cut off in the middle raises an error, unlike a missing one, so damaged settings
        // are not taken for a station without sources. await passes the exception on to the
        // caller.
        QVERIFY_THROWS_EXCEPTION(StoreFileError, await(OrderService(UrlService()).pollSources()));
    }

    void serviceOverAnotherSourcesFile() {
        saveSources(1);
        server(0).enqueue(ordersPath, Reply::json(twoOrders("B")));
        const QString moved = m_data->file(QStringLiteral("elsewhere.json"));
        // After the rename there is no urls.json left, so the orders can only come through the
        // path handed to UrlService.
        QVERIFY(QFile::rename(m_data->file(QStringLiteral("urls.json")), moved));
        QCOMPARE(await(OrderService(UrlService(moved)).pollSources()).at(0).orders.size(), 2);
    }

    // A new due time has no status of its own: it is sent as "accepted", just like an accept, with
    // the order's current due time beside it.
    void decisionsGoToTheOrdersOwnSource_data() {
        QTest::addColumn<OrderAction>("action");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("accept") << OrderAction::Accept << QByteArray("accepted");
        QTest::newRow("complete") << OrderAction::Complete << QByteArray("completed");
        QTest::newRow("new due time") << OrderAction::UpdateTime << QByteArray("accepted");
    }

    void decisionsGoToTheOrdersOwnSource() {
        QFETCH(OrderAction, action);
        QFETCH(QByteArray, status);

        saveSources(2);
        server(0).enqueue(ordersPath, Reply::json("[]"));
        server(1).enqueue(ordersPath, Reply::json(twoOrders("B")));
        // The reply is labelled as HTML although its body is JSON; the service must read it by its
        // content.
        server(1).enqueue(updatePath, Reply::withType("text/html", R"({"result":"ok"})"));
        OrderService service{UrlService()};
        const SourcesPoll fetched = await(service.pollSources());
        QVERIFY(fetched.at(1).success);
        const OrderPtr order = fetched.at(1).orders.at(0);
        // A new due time written into the record is what is sent.
        order->order_for_time = QStringLiteral("2024-12-14T20:05:00.000");

        const Result<Json> result = await(service.sendAction(order, action));
        QVERIFY(result.success);
        QCOMPARE(QString::fromStdString(result.data->dump()), QStringLiteral(R"({"result":"ok"})"));
        // The poll set the order's url to the second server, and that alone decides where the
        // update goes; the first server must see none.
        QCOMPARE(server(0).requests(updatePath).size(), 0);
        const QList<TestHttpsServer::Request> updates = server(1).requests(updatePath);
        QCOMPARE(updates.size(), 1);
        // Compared as exact text, so key order counts. For accept it is
        // {"id":"B-1","status":"accepted","orderFor":"2024-12-14T20:05:00.000"}, with the due time
        // sent exactly as it was written into the record.
        QCOMPARE(updates[0].body, R"({"id":"B-1","status":")" + status +
                                      R"(","orderFor":"2024-12-14T20:05:00.000"})");
        // Unlike a poll, an update carries no bearer token.
        QVERIFY(!updates[0].hasHeader("Authorization"));
    }

    // Every source's reply lands in the service's history as sent; a decision the source took
    // is noted, a refused one is not.
    void historyKeepsFetchesAndDecisions() {
        const QDateTime now(QDate(2024, 12, 14), QTime(19, 31));
        // Declared before the service, which gets a pointer to it, so that it is destroyed after
        // the service. The fixed clock makes both noted times equal to now.
        OrderHistory history(m_data->file(QStringLiteral("history.sqlite")),
                             std::make_shared<FixedClock>(now));
        saveSources(2);
        server(0).enqueue(ordersPath, Reply::json(twoOrders("A")));
        server(1).enqueue(ordersPath, Reply::json(twoOrders("B")));
        // Replies on one path are used in the order they were queued: the accept gets the first
        // and succeeds, the complete gets the 500 and fails.
        server(1).enqueue(updatePath, Reply::json("{}"));
        server(1).enqueue(updatePath, Reply::json("{}", 500));
        OrderService service(UrlService(), &history);
        const SourcesPoll poll = await(service.pollSources());
        QCOMPARE(poll.size(), 2);
        QVERIFY(poll[1].success);
        const OrderPtr b1 = poll[1].orders.at(0);
        QCOMPARE(b1->order_id, QStringLiteral("B-1"));
        QVERIFY(await(service.acceptOrder(b1)).success);
        QVERIFY(!await(service.completeOrder(b1)).success);

        QMap<QString, HistoryEntry> kept;
        // Every id in this test contains "-", so the search finds all of them, and result() blocks
        // until it is done. The key joins source and id, as an id alone need not be unique among
        // sources.
        for (const HistoryEntry& entry : history.search(QStringLiteral("-")).result())
            kept.insert(entry.sourceUrl + QLatin1Char(' ') + entry.orderId, entry);
        // Two sources with two orders each. The later decisions on B-1 add no entry of their own.
        QCOMPARE(kept.size(), 4);
        const HistoryEntry entry = kept.value(server(1).baseUrl() + QStringLiteral(" B-1"));
        QCOMPARE(entry.wire, QStringLiteral(R"({"order_id":"B-1","order_status":"processing",)"
                                            R"("order_for_time":"2024-12-14T19:30:00"})"));
        QCOMPARE(entry.firstSeenAt, now);
        QCOMPARE(entry.acceptedAt, now);
        QVERIFY(!entry.completedAt.isValid());
        QVERIFY(kept.contains(server(0).baseUrl() + QStringLiteral(" A-2")));
        QVERIFY(!kept.value(server(0).baseUrl() + QStringLiteral(" A-1")).acceptedAt.isValid());
    }

    void damagedHistoryNeverBlocksOrders() {
        // These bytes are no SQLite database, so the history can't be opened as one.
        m_data->writeFile(QStringLiteral("history.sqlite"), QByteArray(8192, '\x7f'));
        OrderHistory history(m_data->file(QStringLiteral("history.sqlite")));
        QSignalSpy failed(&history, &OrderHistory::failed);
        saveSources(1);
        // A default reply serves all three rounds, where a queued one would be used up by the
        // first. The rounds use a new service each but share the one history.
        server(0).setDefault(ordersPath, Reply::json(twoOrders("A")));
        for (int round = 0; round < 3; ++round) {
            const SourcesPoll poll = await(OrderService(UrlService(), &history).pollSources());
            QCOMPARE(poll.size(), 1);
            QVERIFY(poll[0].success);
            QCOMPARE(poll[0].orders.size(), 2);
        }
        history.flush().waitForFinished();
        // Three polls, yet one signal: the failure is reported once and not again at each fetch.
        // The flush first lets pending work end, and the retrying compare gives the signal time to
        // arrive.
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(!history.isAvailable());
    }

    void failedDecisionIsUpdateFailed() {
        saveSources(1);
        server(0).enqueue(updatePath, Reply::json("{}", 500));
        const Result<Json> result =
            await(OrderService(UrlService()).acceptOrder(orderFrom(server(0).baseUrl())));
        // An HTTP error on a decision is an ordinary failed result with a fixed message, unlike a
        // missing value, which throws.
        QVERIFY(!result.success);
        QCOMPARE(result.message, QStringLiteral("Update failed"));
    }

    // Each name both selects the value to take away and is the name the error has to report.
    void decisionWithoutRequiredValue_data() {
        QTest::addColumn<QString>("field");
        QTest::newRow("order_id") << "order_id";
        QTest::newRow("order_for_time") << "order_for_time";
        QTest::newRow("url") << "url";
    }

    void decisionWithoutRequiredValue() {
        QFETCH(QString, field);
        saveSources(1);
        const OrderPtr order = orderFrom(server(0).baseUrl());
        if (field == QLatin1String("order_id"))
            order->order_id.reset();
        else if (field == QLatin1String("order_for_time"))
            order->order_for_time.reset();
        else
            order->url.reset();
        for (const bool accept : {true, false}) {
            try {
                const OrderService service{UrlService()};
                await(accept ? service.acceptOrder(order) : service.completeOrder(order));
                // Reached only if nothing was thrown. Any other exception type passes the handler
                // below and fails the test too.
                QFAIL("no error raised");
            } catch (const MissingValueError& error) {
                QCOMPARE(error.field(), field);
            }
        }
        // The check for missing values comes before any sending: after both decisions the server
        // has not been contacted once.
        QCOMPARE(server(0).requests().size(), 0);
    }
};

// The network code needs an event loop but no window, so a core application without a screen is
// enough.
QTEST_GUILESS_MAIN(TestOrderService)
#include "test_order_service.moc"
