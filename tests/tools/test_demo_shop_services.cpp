// The station's real services against the real demo shop over HTTPS: the shop's CA is trusted
// through the configuration, exactly as a user sets it up.

#include "common/date_time.h"
#include "data/api_client.h"
#include "services/auth_service.h"
#include "services/order_service.h"
#include "services/url_service.h"
#include "support/await.h"
#include "support/demo_shop_process.h"
#include "support/scoped_ca_file.h"
#include "support/scoped_env.h"
#include "support/stdout_capture.h"
#include "support/test_data_dir.h"

#include <QDateTime>
#include <QTest>
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

// The shop's whole book, completed orders included.
Json bookOf(DemoShopProcess& shop) {
    // With exceptions turned off, a body that is not valid JSON comes back as a discarded value
    // instead of throwing out of the test.
    const DemoShopProcess::Reply reply = shop.request("GET", QStringLiteral("/demo/orders"));
    return Json::parse(reply.body.cbegin(), reply.body.cend(), nullptr, false);
}

// Each call asks the shop for its book again, so a lookup made after an accept or complete sees
// the shop's state at that moment. An unknown id gives a null value.
Json bookEntry(DemoShopProcess& shop, const QString& id) {
    for (const Json& order : bookOf(shop))
        if (order.value("order_id", "") == id.toStdString())
            return order;
    return Json();
}

// A missing key reads as an empty string. The entry itself must be a JSON object and the field a
// string, since value() throws a type error otherwise.
QString text(const Json& order, const char* key) {
    return QString::fromStdString(order.value(key, ""));
}

// Returns null when no order has the id, which the main test uses to show that a completed order
// has left the open list.
OrderPtr findOrder(const OrderList& orders, const QString& id) {
    const auto found = std::find_if(orders.cbegin(), orders.cend(),
                                    [&id](const OrderPtr& order) { return order->order_id == id; });
    return found == orders.cend() ? nullptr : *found;
}

// Cuts the time to whole seconds: 18:05:09.730 becomes "18:05:09". A due time built from the
// current clock can therefore be compared with the text in the shop's book.
QString secondsText(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// One poll of the saved sources (one shop here), as one result: its orders or its message.
Result<OrderList> fetchOrders(OrderService& service) {
    // A count other than one becomes a failed result that carries the count, so first() is not
    // called on an empty poll and a wrong setup shows up in the test's message.
    const SourcesPoll poll = await(service.pollSources());
    if (poll.size() != 1)
        return Result<OrderList>::fail(QStringLiteral("%1 sources polled").arg(poll.size()));
    if (!poll.first().success)
        return Result<OrderList>::fail(poll.first().message);
    return Result<OrderList>::ok(poll.first().orders);
}

} // namespace

// Each test starts its own shop process with its own options, while init() and cleanup() build and
// tear down the surroundings, so one test's saved sources and settings do not carry over to the
// next.
class TestDemoShopServices : public QObject {
    Q_OBJECT

    std::unique_ptr<StdoutCapture> m_output;
    std::unique_ptr<TestDataDir> m_data;
    std::unique_ptr<ScopedEnv> m_user;
    std::unique_ptr<ScopedEnv> m_secret;
    // Set in addSource() rather than init(), because the CA file comes from a shop that the test
    // itself starts. It has to outlive the login, as the later fetches use HTTPS too.
    std::unique_ptr<ScopedCaFile> m_trust;
    // Every token the station received, for the check of what was printed.
    QStringList m_tokens;

    // Logs a new source in to `shop` and saves it as the only source.
    RemoteSourcePtr addSource(DemoShopProcess& shop) {
        // The trust must be in place before the login, which is already an HTTPS request.
        m_trust = std::make_unique<ScopedCaFile>(shop.caFile());
        const auto source =
            std::make_shared<RemoteSource>(RemoteSource::randomId(), shop.baseUrl(), QString(), 0);
        // The login fills in the token and expiry on the shared source object, which is why source
        // is read afterwards and not the result's data.
        const Result<RemoteSourcePtr> login = await(AuthService(UrlService()).newLogin(source));
        // A null return reports the failure, because QVERIFY expands to a plain return and cannot
        // be used in a function that returns a value. Callers check the pointer.
        if (!login.success)
            return nullptr;
        m_tokens.append(source->jwt);
        await(UrlService().write({source}));
        return source;
    }

    // A failed QVERIFY here marks the running test as failed but returns only from this helper, so
    // the caller carries on.
    void verifyNothingSecretPrinted(const QByteArray& output) {
        QVERIFY2(!output.contains(DemoShopProcess::secret().toUtf8()), "the secret was printed");
        for (const QString& token : std::as_const(m_tokens))
            QVERIFY2(!output.contains(token.toUtf8()), "a token was printed");
    }

private slots:
    void init() {
        // The capture starts first, so that it also covers what the rest of the setup prints.
        m_output = std::make_unique<StdoutCapture>();
        m_data = std::make_unique<TestDataDir>();
        m_user = std::make_unique<ScopedEnv>("ORVAK_CLIENT_USERNAME", DemoShopProcess::username());
        m_secret = std::make_unique<ScopedEnv>("ORVAK_CLIENT_SECRET", DemoShopProcess::secret());
    }

    // Qt Test runs this after each test, failed ones included, so the output check is not skipped
    // by an early return. Members go in the reverse order of their creation.
    void cleanup() {
        m_trust.reset();
        m_secret.reset();
        m_user.reset();
        m_data.reset();
        // The bytes are copied out before the capture is destroyed, and the check runs after that,
        // so its own failure report is not written into the capture. Tokens from earlier tests
        // stay in m_tokens and are looked for as well.
        const QByteArray output = m_output->bytes();
        m_output.reset();
        verifyNothingSecretPrinted(output);
    }

    void loginFetchAcceptMoveAndComplete() {
        // The counts checked below, three orders and then two, hold only while no further order
        // arrives during the test.
        DemoShopProcess shop({QStringLiteral("--initial-orders"), QStringLiteral("3"),
                              QStringLiteral("--new-order-every"), QStringLiteral("0")});
        QVERIFY2(shop.start(), qPrintable(shop.failure()));

        // A wrong secret is refused.
        {
            // Both overrides end with this block, so the login after it runs with the right secret
            // from init() again.
            ScopedEnv wrongSecret("ORVAK_CLIENT_SECRET", QStringLiteral("000aaaaaa"));
            ScopedCaFile trust(shop.caFile());
            const auto source = std::make_shared<RemoteSource>(1, shop.baseUrl(), QString(), 0);
            const Result<RemoteSourcePtr> login = await(AuthService(UrlService()).newLogin(source));
            QVERIFY(!login.success);
            QCOMPARE(login.message.value_or(QString()), AuthService::failedMessage);
            QCOMPARE(source->jwt, QString());
        }

        // Taken before the login, so the expiry can only be later than this plus the lifetime.
        // With a start at 1000, expireAt must be at least 4599; the one second allows for
        // rounding.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const RemoteSourcePtr source = addSource(shop);
        QVERIFY(source);
        QVERIFY(!source->jwt.isEmpty());
        QVERIFY(source->expireAt >= before + 3600 - 1);

        // Fetch: the shop's open orders, each tagged with the shop's base URL.
        OrderService service{UrlService()};
        Result<OrderList> fetched = fetchOrders(service);
        QVERIFY2(fetched.success, qPrintable(fetched.message.value_or(QString())));
        QCOMPARE(fetched.data->size(), qsizetype(3));
        for (const OrderPtr& order : *fetched.data) {
            QCOMPARE(order->url, shop.baseUrl());
            const Json entry = bookEntry(shop, *order->order_id);
            QCOMPARE(*order->order_status, text(entry, "order_status"));
            QCOMPARE(*order->items, text(entry, "items"));
            QCOMPARE(*order->customer_name, text(entry, "customer_name"));
            QVERIFY(!order->getOrderItems().isEmpty());
            QVERIFY(order->orderDateTime().isValid());
        }
        const auto newOrder = std::find_if(fetched.data->cbegin(), fetched.data->cend(),
                                           [](const OrderPtr& order) { return order->isNew(); });
        QVERIFY(newOrder != fetched.data->cend());
        // This pointer keeps the order alive when fetched is replaced further down.
        const OrderPtr order = *newOrder;
        const QString id = *order->order_id;
        // Copied now, because the order's due time is overwritten later in the test.
        const QString dueBefore = *order->order_for_time;

        // Accept: the due time the shop sent goes back unchanged.
        Result<Json> updated = await(service.acceptOrder(order));
        QVERIFY2(updated.success, qPrintable(updated.message.value_or(QString())));
        // Compares the whole reply, so an additional field would fail it too.
        QVERIFY(*updated.data == Json({{"success", true}}));
        QCOMPARE(text(bookEntry(shop, id), "order_status"), QStringLiteral("accepted"));
        QCOMPARE(text(bookEntry(shop, id), "order_for_time"), dueBefore);

        // A new due time, as the order card writes it, then accepted again.
        const QDateTime due = QDateTime::currentDateTime().addSecs(25 * 60);
        order->order_for_time = formatDueTime(due);
        updated = await(service.acceptOrder(order));
        QVERIFY(updated.success);
        QCOMPARE(text(bookEntry(shop, id), "order_for_time"), secondsText(due));
        fetched = fetchOrders(service);
        QVERIFY(fetched.success);
        QCOMPARE(*findOrder(*fetched.data, id)->order_for_time, secondsText(due));
        QCOMPARE(*findOrder(*fetched.data, id)->order_status, QStringLiteral("accepted"));

        // Complete: gone from the open orders, completed in the book.
        updated = await(service.completeOrder(findOrder(*fetched.data, id)));
        QVERIFY(updated.success);
        QCOMPARE(text(bookEntry(shop, id), "order_status"), QStringLiteral("completed"));
        QCOMPARE(text(bookEntry(shop, id), "order_for_time"), secondsText(due));
        fetched = fetchOrders(service);
        QVERIFY(fetched.success);
        QCOMPARE(fetched.data->size(), qsizetype(2));
        QVERIFY(!findOrder(*fetched.data, id));

        // The shop is a separate process whose output arrives in its own time. Waiting for its
        // last expected line keeps the secret check from reading the output too early.
        QVERIFY(shop.waitForOutput(QStringLiteral("order %1 completed").arg(id).toUtf8()));
        verifyNothingSecretPrinted(shop.standardOutput() + shop.standardError());
    }

    void expiredTokenStopsFetchesUntilARefresh() {
        // Tokens last two seconds and an order arrives every second, so both the expiry and new
        // arrivals happen within the wait below.
        DemoShopProcess shop({QStringLiteral("--token-lifetime"), QStringLiteral("2"),
                              QStringLiteral("--initial-orders"), QStringLiteral("1"),
                              QStringLiteral("--new-order-every"), QStringLiteral("1")});
        QVERIFY2(shop.start(), qPrintable(shop.failure()));
        const RemoteSourcePtr source = addSource(shop);
        QVERIFY(source);
        const QString firstToken = source->jwt;

        OrderService service{UrlService()};
        Result<OrderList> fetched = fetchOrders(service);
        QVERIFY(fetched.success);

        // The token runs out: the fetch fails with the message that opens the stand-by dialog.
        QTRY_VERIFY_WITH_TIMEOUT(!(fetched = fetchOrders(service)).success, 8000);
        // The assignment sits inside the retried condition, so fetched holds the result of the
        // last attempt, the failed one.
        QCOMPARE(fetched.message.value_or(QString()), ApiClient::authenticationFailed);

        // The stand-by dialog's refresh logs in to every saved source and saves the new token.
        const Result<RemoteSourceList> saved = await(UrlService().get());
        QVERIFY(saved.success);
        const Result<QString> refreshed =
            await(AuthService(UrlService()).refreshToken(*saved.data));
        QVERIFY(refreshed.success);
        QCOMPARE(refreshed.data.value_or(QString()), AuthService::refreshedText);
        const QString renewed = saved.data->first()->jwt;
        // Recorded before the checks that follow, so cleanup() looks for this token even if one of
        // them fails.
        m_tokens.append(renewed);
        QVERIFY(!renewed.isEmpty() && renewed != firstToken);
        // Retried, so the test does not depend on the file being written by the time the refresh
        // reports success.
        QTRY_VERIFY(m_data->readFile(QStringLiteral("urls.json")).contains(renewed.toUtf8()));

        // Fetching works again, and brings the orders that arrived meanwhile as new ones.
        fetched = fetchOrders(service);
        QVERIFY2(fetched.success, qPrintable(fetched.message.value_or(QString())));
        const qsizetype newOrders = std::count_if(fetched.data->cbegin(), fetched.data->cend(),
                                                  [](const OrderPtr& o) { return o->isNew(); });
        // The shop began with one order, so a count of two needs at least one that arrived later.
        QVERIFY(newOrders >= 2);
        verifyNothingSecretPrinted(shop.standardOutput() + shop.standardError());
    }
};

// Runs the tests with an event loop but no GUI. The moc include after it is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDemoShopServices)
#include "test_demo_shop_services.moc"
