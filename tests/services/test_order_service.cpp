#include "common/errors.h"
#include "data/my_http_overrides.h"
#include "services/order_history.h"
#include "services/order_service.h"
#include "support/await.h"
#include "support/fixed_clock.h"
#include "support/stdout_capture.h"
#include "support/test_data_dir.h"
#include "support/test_https_server.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using Json = nlohmann::ordered_json;
using Reply = TestHttpsServer::Reply;

namespace {

const QByteArray ordersPath = "/app/v1/orders.php/post";
const QByteArray updatePath = "/app/v1/update.php";
const QStringList tokens = {QStringLiteral("tok-first-81f3aa"), QStringLiteral("tok-second-29c4bb"),
                            QStringLiteral("tok-third-77d1cc")};

QByteArray twoOrders(const char* prefix) {
    return QStringLiteral(R"([{"order_id":"%1-1","order_status":"processing",)"
                          R"("order_for_time":"2024-12-14T19:30:00"},)"
                          R"({"order_id":"%1-2","order_status":"accepted","order_note":null}])")
        .arg(QLatin1String(prefix))
        .toUtf8();
}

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
        for (int i = 0; i < count; ++i) {
            m_servers.append(std::make_shared<TestHttpsServer>());
            sources.append(
                std::make_shared<RemoteSource>(i, m_servers[i]->baseUrl(), tokens[i], 1000 + i));
        }
        m_data->writeFile(QStringLiteral("urls.json"), UrlService::encode(sources).toUtf8());
    }

    TestHttpsServer& server(int index) { return *m_servers[index]; }

private slots:
    void init() {
        m_output = std::make_unique<StdoutCapture>();
        m_data = std::make_unique<TestDataDir>();
        m_trust = std::make_unique<ScopedCaFile>(TestHttpsServer::caFile());
    }

    void cleanup() {
        m_servers.clear();
        m_trust.reset();
        m_data.reset();
        const QByteArray output = m_output->bytes();
        m_output.reset();
        MyHttpOverrides::setTransferTimeout(MyHttpOverrides::defaultTransferTimeout);
        for (const QString& token : tokens)
            QVERIFY2(!output.contains(token.toUtf8()), "a token was printed");
    }

    void noSavedSource_data() {
        QTest::addColumn<std::optional<QByteArray>>("file");
        QTest::newRow("no file") << std::optional<QByteArray>();
        QTest::newRow("empty file") << std::optional<QByteArray>("");
        QTest::newRow("empty list") << std::optional<QByteArray>("[]");
    }

    void noSavedSource() {
        QFETCH(std::optional<QByteArray>, file);
        if (file)
            m_data->writeFile(QStringLiteral("urls.json"), *file);
        const Result<OrderList> result = await(OrderService().getOrders());
        QVERIFY(!result.success);
        QCOMPARE(result.message, QStringLiteral("No URL found to fetch orders"));
        QVERIFY(!result.data);
    }

    void oneSourceWithNoOrders() {
        saveSources(1);
        server(0).enqueue(ordersPath, Reply::json("[]"));
        const Result<OrderList> result = await(OrderService().getOrders());
        QVERIFY(result.success);
        QVERIFY(!result.message);
        QVERIFY(result.data && result.data->isEmpty());
    }

    void sourcesJoinedInFileOrder() {
        saveSources(2);
        server(0).enqueue(ordersPath, Reply::json(twoOrders("A")));
        server(1).enqueue(ordersPath, Reply::json(twoOrders("A")));

        const Result<OrderList> result = await(OrderService().getOrders());
        QVERIFY(result.success);
        QCOMPARE(result.data->size(), 4);
        const QStringList expectedUrls = {server(0).baseUrl(), server(0).baseUrl(),
                                          server(1).baseUrl(), server(1).baseUrl()};
        for (int i = 0; i < 4; ++i) {
            const OrderPtr& order = result.data->at(i);
            QCOMPARE(order->order_id, QStringLiteral("A-%1").arg(i % 2 + 1));
            QCOMPARE(order->url, expectedUrls[i]);
        }
        QCOMPARE(result.data->at(0)->order_status, QStringLiteral("processing"));
        QCOMPARE(result.data->at(1)->order_note, std::nullopt);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(server(i).requests().size(), 1);
            QCOMPARE(server(i).requests()[0].header("Authorization"),
                     "Bearer " + tokens[i].toUtf8());
        }
    }

    // The second source is asked only after the first has answered.
    void sourcesAreAskedOneAfterAnother() {
        saveSources(2);
        Reply late = Reply::json("[]");
        late.delayMs = 300;
        server(0).enqueue(ordersPath, late);
        server(1).enqueue(ordersPath, Reply::json("[]"));
        QElapsedTimer clock;
        qint64 firstAsked = -1;
        qint64 secondAsked = -1;
        connect(&server(0), &TestHttpsServer::requestReceived, this,
                [&] { firstAsked = clock.elapsed(); });
        connect(&server(1), &TestHttpsServer::requestReceived, this,
                [&] { secondAsked = clock.elapsed(); });
        clock.start();
        QVERIFY(await(OrderService().getOrders()).success);
        QVERIFY(firstAsked >= 0);
        QVERIFY2(secondAsked >= firstAsked + 300,
                 qPrintable(QStringLiteral("%1 %2").arg(firstAsked).arg(secondAsked)));
    }

    void firstFailureEndsTheFetch_data() {
        QTest::addColumn<int>("failing");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("second refuses the token")
            << 1 << Reply::json(R"({"message":"Expired token"})", 401) << "Authentication Failed";
        QTest::newRow("first refuses the token")
            << 0 << Reply::json(R"({"message":"Expired token"})", 401) << "Authentication Failed";
        QTest::newRow("first fails") << 0 << Reply::json("[]", 500) << "Data fetching failed";
        QTest::newRow("second fails") << 1 << Reply::json("oops") << "Data fetching failed";
        QTest::newRow("first never answers") << 0 << Reply::noReply() << "Data fetching failed";
    }

    void firstFailureEndsTheFetch() {
        QFETCH(int, failing);
        QFETCH(Reply, reply);
        QFETCH(QString, message);

        MyHttpOverrides::setTransferTimeout(std::chrono::milliseconds(300));
        saveSources(3);
        for (int i = 0; i < 3; ++i)
            server(i).enqueue(ordersPath, i == failing ? reply : Reply::json(twoOrders("X")));

        const Result<OrderList> result = await(OrderService().getOrders());
        QVERIFY(!result.success);
        QCOMPARE(result.message, message);
        QVERIFY(!result.data);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(server(i).requests().size(), i <= failing ? 1 : 0);
    }

    void replyOfWrongShape_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("object") << QByteArray(R"({"order_id":"1"})");
        QTest::newRow("text") << QByteArray(R"("none")");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("list of numbers") << QByteArray("[1,2]");
        QTest::newRow("list with a non-object") << QByteArray(R"([{"order_id":"1"},[]])");
        QTest::newRow("number as a value") << QByteArray(R"([{"order_id":17}])");
        QTest::newRow("list as a value") << QByteArray(R"([{"items":["1x Chips"]}])");
    }

    // Raised for the page to treat as a failed fetch; the message names the source.
    void replyOfWrongShape() {
        QFETCH(QByteArray, body);
        saveSources(2);
        server(0).enqueue(ordersPath, Reply::json("[]"));
        server(1).enqueue(ordersPath, Reply::json(body));
        try {
            await(OrderService().getOrders());
            QFAIL("no error raised");
        } catch (const FormatError& error) {
            QVERIFY2(error.text().contains(server(1).baseUrl()), qPrintable(error.text()));
        }
    }

    void unreadableSourcesFileIsRaised() {
        m_data->writeFile(QStringLiteral("urls.json"), "[{\"id\":1,");
        QVERIFY_THROWS_EXCEPTION(StoreFileError, await(OrderService().getOrders()));
    }

    void serviceOverAnotherSourcesFile() {
        saveSources(1);
        server(0).enqueue(ordersPath, Reply::json(twoOrders("B")));
        const QString moved = m_data->file(QStringLiteral("elsewhere.json"));
        QVERIFY(QFile::rename(m_data->file(QStringLiteral("urls.json")), moved));
        QCOMPARE(await(OrderService(UrlService(moved)).getOrders()).data->size(), 2);
    }

    void decisionsGoToTheOrdersOwnSource_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("accept") << "accept" << QByteArray("accepted");
        QTest::newRow("complete") << "complete" << QByteArray("completed");
    }

    void decisionsGoToTheOrdersOwnSource() {
        QFETCH(QString, operation);
        QFETCH(QByteArray, status);

        saveSources(2);
        server(0).enqueue(ordersPath, Reply::json("[]"));
        server(1).enqueue(ordersPath, Reply::json(twoOrders("B")));
        server(1).enqueue(updatePath, Reply::withType("text/html", R"({"result":"ok"})"));
        const OrderService service;
        const Result<OrderList> fetched = await(service.getOrders());
        QVERIFY(fetched.success);
        const OrderPtr order = fetched.data->at(0);
        // A new due time written into the record is what is sent.
        order->order_for_time = QStringLiteral("2024-12-14T20:05:00.000");

        const Result<Json> result = operation == QLatin1String("accept")
                                        ? await(service.acceptOrder(order))
                                        : await(service.completeOrder(order));
        QVERIFY(result.success);
        QCOMPARE(QString::fromStdString(result.data->dump()), QStringLiteral(R"({"result":"ok"})"));
        QCOMPARE(server(0).requests(updatePath).size(), 0);
        const QList<TestHttpsServer::Request> updates = server(1).requests(updatePath);
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates[0].body, R"({"id":"B-1","status":")" + status +
                                      R"(","orderFor":"2024-12-14T20:05:00.000"})");
        QVERIFY(!updates[0].hasHeader("Authorization"));
    }

    // Every source's reply lands in the installed history as sent; a decision the source took
    // is noted, a refused one is not.
    void historyKeepsFetchesAndDecisions() {
        const QDateTime now(QDate(2024, 12, 14), QTime(19, 31));
        OrderHistory history(m_data->file(QStringLiteral("history.sqlite")),
                             std::make_shared<FixedClock>(now));
        OrderHistory::install(&history);
        saveSources(2);
        server(0).enqueue(ordersPath, Reply::json(twoOrders("A")));
        server(1).enqueue(ordersPath, Reply::json(twoOrders("B")));
        server(1).enqueue(updatePath, Reply::json("{}"));
        server(1).enqueue(updatePath, Reply::json("{}", 500));
        const OrderService service;
        const Result<OrderList> fetched = await(service.getOrders());
        QVERIFY(fetched.success);
        const OrderPtr b1 = fetched.data->at(2);
        QCOMPARE(b1->order_id, QStringLiteral("B-1"));
        QVERIFY(await(service.acceptOrder(b1)).success);
        QVERIFY(!await(service.completeOrder(b1)).success);

        QMap<QString, HistoryEntry> kept;
        for (const HistoryEntry& entry : history.search(QStringLiteral("-")).result())
            kept.insert(entry.sourceUrl + QLatin1Char(' ') + entry.orderId, entry);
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
        m_data->writeFile(QStringLiteral("history.sqlite"), QByteArray(8192, '\x7f'));
        OrderHistory history(m_data->file(QStringLiteral("history.sqlite")));
        OrderHistory::install(&history);
        QSignalSpy failed(&history, &OrderHistory::failed);
        saveSources(1);
        server(0).setDefault(ordersPath, Reply::json(twoOrders("A")));
        for (int poll = 0; poll < 3; ++poll) {
            const Result<OrderList> fetched = await(OrderService().getOrders());
            QVERIFY(fetched.success);
            QCOMPARE(fetched.data->size(), 2);
        }
        history.flush().waitForFinished();
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(!history.isAvailable());
    }

    void failedDecisionIsUpdateFailed() {
        saveSources(1);
        server(0).enqueue(updatePath, Reply::json("{}", 500));
        const Result<Json> result =
            await(OrderService().acceptOrder(orderFrom(server(0).baseUrl())));
        QVERIFY(!result.success);
        QCOMPARE(result.message, QStringLiteral("Update failed"));
    }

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
                const OrderService service;
                await(accept ? service.acceptOrder(order) : service.completeOrder(order));
                QFAIL("no error raised");
            } catch (const MissingValueError& error) {
                QCOMPARE(error.field(), field);
            }
        }
        QCOMPARE(server(0).requests().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestOrderService)
#include "test_order_service.moc"
