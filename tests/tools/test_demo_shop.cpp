// The demo shop program, run for real and spoken to over HTTPS with its CA trusted.

#include "support/demo_shop_process.h"

#include "common/date_time.h"
#include "models/order_model.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSet>
#include <QSslCertificate>
#include <QSslSocket>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

using Json = nlohmann::ordered_json;
using Headers = QList<QPair<QByteArray, QByteArray>>;

namespace {

// The first three are what the station itself calls; those under /demo steer and inspect the shop:
// list or place orders, set a fault, read the counters.
const QString loginPath = QStringLiteral("/app/v1/login.php/post");
const QString ordersPath = QStringLiteral("/app/v1/orders.php/post");
const QString updatePath = QStringLiteral("/app/v1/update.php");
const QString demoOrdersPath = QStringLiteral("/demo/orders");
const QString faultPath = QStringLiteral("/demo/fault");
const QString statsPath = QStringLiteral("/demo/stats");

// Json is an ordered_json, which keeps the keys as they came, so comparing with this list checks
// the order of the fields as well as their names.
const std::vector<std::string> orderKeys{
    "order_id",       "customer_name",       "customer_tel",   "items",       "CNT",
    "order_status",   "delivery_collection", "delivery_value", "order_total", "payment_method",
    "discount_value", "order_time",          "order_for_time", "order_note",  "delAdd"};

// Callers pass braces: {{"id", "1001"}, {"status", "accepted"}} turns into an object, because each
// element is a pair that starts with a string, and comes out as {"id":"1001","status":"accepted"}.
QByteArray text(const Json& value) {
    return QByteArray::fromStdString(value.dump());
}

// The last argument turns exceptions off: bytes that are not JSON give a discarded value, for
// which is_object(), is_array() and contains() are all false. Tests can therefore check it like
// any other reply.
Json parse(const QByteArray& bytes) {
    return Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
}

// Throws when the key is absent or its value is not a string, so it is for orders that have the
// wire form, where even amounts and counts are strings.
QString field(const Json& order, const char* key) {
    return QString::fromStdString(order.at(key).get<std::string>());
}

// The orders request as the station sends it: the body "null", the token as a bearer token.
Headers bearer(const QByteArray& token) {
    return {{"Content-Type", "application/json; charset=utf-8"},
            {"Authorization", "Bearer " + token}};
}

DemoShopProcess::Reply fetchOrders(DemoShopProcess& shop, const QByteArray& token) {
    return shop.request("POST", ordersPath, "null", bearer(token));
}

// The book holds completed orders too, unlike the list from fetchOrders(), and reading it needs no
// token.
Json bookOf(DemoShopProcess& shop) {
    return parse(shop.request("GET", demoOrdersPath).body);
}

Json statsOf(DemoShopProcess& shop) {
    return parse(shop.request("GET", statsPath).body);
}

// The order ids of the shop's whole book, oldest first.
QStringList bookIds(DemoShopProcess& shop) {
    QStringList ids;
    for (const Json& order : bookOf(shop))
        ids.append(field(order, "order_id"));
    return ids;
}

// Gives a copy, so an order found before an update can be compared with a later one. An id that is
// not in the list gives a null value, which is_null() tells from an order.
Json findOrder(const Json& list, const QString& id) {
    for (const Json& order : list)
        if (field(order, "order_id") == id)
            return order;
    return Json();
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder hands back a proxy that decodes only on conversion, so the QString is needed
    // although its text is not: without it hasError() would be asked before anything was decoded.
    const QString decoded = decoder(bytes);
    return !decoder.hasError();
}

// The shop's way of writing times, without zone and milliseconds: a time of 18:35:07.412 is
// written as 18:35:07 after its date.
QString secondsText(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A reply read from a raw connection.
struct RawReply {
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// The head of a reply at the start of `buffer`, once it is all there.
struct RawHead {
    int status = 0;
    QByteArray text;
    qsizetype bodyStart = 0;
    // Stays 0 for a head without a Content-Length, and such a reply counts as whole as soon as its
    // head is there.
    qsizetype contentLength = 0;

    bool completeIn(const QByteArray& buffer) const {
        return buffer.size() >= bodyStart + contentLength;
    }
};

std::optional<RawHead> rawHead(const QByteArray& buffer) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    RawHead head;
    head.text = buffer.left(headEnd);
    // A head that starts with "HTTP/1.1 200 OK" splits into "HTTP/1.1", "200" and what follows, so
    // entry 1 is the status. value() gives an empty array when there is no second word, and that
    // turns into status 0.
    head.status = head.text.split(' ').value(1).toInt();
    head.bodyStart = headEnd + 4;
    // Header names may come in any case, hence toLower(). "content-length:" has 15 characters, so
    // for "Content-Length: 42\r" mid(15) leaves " 42\r", and trimmed() drops the blank and the
    // carriage return that splitting at '\n' left behind.
    for (const QByteArray& line : head.text.split('\n'))
        if (line.toLower().startsWith("content-length:"))
            head.contentLength = line.mid(15).trimmed().toLongLong();
    return head;
}

// Takes one whole reply (framed by its Content-Length) from the start of `buffer`.
std::optional<RawReply> takeRawReply(QByteArray& buffer) {
    const std::optional<RawHead> head = rawHead(buffer);
    // buffer is left as it is until a whole reply is in it, so the caller can append more and try
    // again.
    if (!head || !head->completeIn(buffer))
        return std::nullopt;
    RawReply reply{head->status, head->text, buffer.mid(head->bodyStart, head->contentLength)};
    // With a head of 100 bytes and a body of 50, bodyStart is 104 and 154 bytes go; a reply right
    // behind it then begins at 0.
    buffer.remove(0, head->bodyStart + head->contentLength);
    return reply;
}

// Reads one reply from `socket`; `buffer` keeps what arrived beyond it, for the next reply on
// the same connection.
std::optional<RawReply> readRawReply(QSslSocket& socket, QByteArray& buffer) {
    std::optional<RawReply> reply;
    // The predicate is tried at once, so a reply that an earlier call already read into buffer is
    // returned without waiting for the network. If nothing whole has come after ten seconds, also
    // when the server hung up, the result is empty.
    const bool complete = QTest::qWaitFor(
        [&] {
            buffer += socket.readAll();
            reply = takeRawReply(buffer);
            return reply.has_value();
        },
        10000);
    return complete ? reply : std::nullopt;
}

// The orders request as the station sends it, for a raw connection.
QByteArray rawOrdersRequest(const QByteArray& token) {
    // The Content-Length of 4 is the length of "null". A change to the body must change it too, or
    // the shop waits for more bytes or takes the rest for another request.
    return "POST " + ordersPath.toUtf8() +
           " HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 4\r\n\r\nnull";
}

} // namespace

// The slots run in the order written and share m_shop, so what one does to the book the next ones
// see. sampleOrdersLookLikeATakeAways() needs the 40 orders untouched and must stay before the
// tests that update or place orders. Tests that need other options, or that take the shop down,
// start a DemoShopProcess of their own.
class TestDemoShop : public QObject {
    Q_OBJECT

    // One shop for the tests that do not need settings of their own: 40 orders, none added.
    std::unique_ptr<DemoShopProcess> m_shop;
    // Every token the shops handed out, and every shop run, for the check of their output.
    QList<QByteArray> m_tokens;

    QByteArray login(DemoShopProcess& shop) {
        // Only real tokens are noted: every output contains the empty byte array, so a failed
        // login in the list would make verifyNothingSecretPrinted() fail for the wrong reason.
        const QByteArray token = shop.login();
        if (!token.isEmpty())
            m_tokens.append(token);
        return token;
    }

    // A copy of the shared shop's state folder under `root`.
    QString copyState(const QTemporaryDir& root) const {
        const QString stateDir = root.filePath(QStringLiteral("state"));
        QDir().mkpath(stateDir);
        // Only the certificate files are copied, not next_order_id, so a shop on the copy keeps
        // the CA but numbers its orders from the start, at 1001.
        for (const QString& name : {QStringLiteral("ca.pem"), QStringLiteral("ca.key"),
                                    QStringLiteral("server.pem"), QStringLiteral("server.key")})
            QFile::copy(m_shop->stateDir() + '/' + name, stateDir + '/' + name);
        return stateDir;
    }

    // A TLS connection to the shared shop, made with the event loop running.
    std::unique_ptr<QSslSocket> connectRaw() {
        auto socket = std::make_unique<QSslSocket>();
        socket->setSslConfiguration(m_shop->trustingConfiguration());
        socket->connectToHostEncrypted(QStringLiteral("localhost"), m_shop->port());
        // isEncrypted() turns true only once the handshake is done. After ten seconds without it
        // the caller gets null and must test for that before writing.
        if (!QTest::qWaitFor([&] { return socket->isEncrypted(); }, 10000))
            return nullptr;
        return socket;
    }

    void verifyNothingSecretPrinted(const DemoShopProcess& shop) {
        // Both channels are searched, for the secret and for every token noted so far, also those
        // of other shops. A check that fails in here ends only this helper, but the test is marked
        // as failed all the same.
        const QByteArray output = shop.standardOutput() + shop.standardError();
        QVERIFY2(!output.contains(DemoShopProcess::secret().toUtf8()),
                 "the shop printed the client secret");
        for (const QByteArray& token : std::as_const(m_tokens))
            QVERIFY2(!output.contains(token), "the shop printed a token");
    }

private slots:
    void initTestCase() {
        // With --new-order-every 0 the book changes only through requests, so tests can compare
        // whole lists and count exactly.
        m_shop = std::make_unique<DemoShopProcess>(
            QStringList{QStringLiteral("--initial-orders"), QStringLiteral("40"),
                        QStringLiteral("--new-order-every"), QStringLiteral("0")});
        QVERIFY2(m_shop->start(), qPrintable(m_shop->failure()));
        QVERIFY(QFile::exists(m_shop->caFile()));
        QCOMPARE(m_shop->caFile(), m_shop->stateDir() + QStringLiteral("/ca.pem"));
    }

    void cleanup() {
        // A fault left by a failed step must not spill into the next.
        if (m_shop)
            m_shop->request("POST", faultPath, R"({"fault":"none"})");
    }

    // Runs last, when m_tokens holds the tokens of all tests, so the shared shop's output is
    // checked against the full list.
    void cleanupTestCase() {
        if (m_shop)
            verifyNothingSecretPrinted(*m_shop);
    }

    // Bodies that hold both texts but a wrong value give 401; bodies from which a user name and a
    // secret cannot both be read as texts give 400, and so does what is not JSON.
    void login_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const std::string user = DemoShopProcess::username().toStdString();
        const std::string secret = DemoShopProcess::secret().toStdString();
        QTest::newRow("configured user name and secret")
            << text({{"username", user}, {"secret", secret}}) << 200;
        QTest::newRow("wrong secret") << text({{"username", user}, {"secret", "000aaaaaa"}}) << 401;
        // One letter added to the right secret shows that the whole secret is compared and not
        // just its beginning.
        QTest::newRow("secret with a letter more")
            << text({{"username", user}, {"secret", secret + "x"}}) << 401;
        QTest::newRow("wrong user name") << text({{"username", "zz"}, {"secret", secret}}) << 401;
        QTest::newRow("secret not a text") << text({{"username", user}, {"secret", 481}}) << 400;
        QTest::newRow("no secret") << text({{"username", user}}) << 400;
        QTest::newRow("not JSON") << QByteArray("username=dm") << 400;
        QTest::newRow("empty body") << QByteArray() << 400;
    }

    void login() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // Taken before the request so that the expiry has a lower bound: with before at 1000 and
        // the answer back at 1001, expireAt must lie from 4599 to 4601, which is an hour's
        // lifetime with a second to spare below.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const DemoShopProcess::Reply reply = m_shop->request("POST", loginPath, body);
        QCOMPARE(reply.status, status);
        const Json json = parse(reply.body);
        QVERIFY(json.is_object());
        if (status != 200) {
            QVERIFY2(json.contains("error") && json["error"].is_string(), reply.body.constData());
            QVERIFY(!json.contains("jwt"));
            return;
        }
        // The login sends JSON but calls it HTML, so a client has to parse the body whatever the
        // type says. The orders endpoint names application/json instead.
        QCOMPARE(reply.contentType, QByteArray("text/html; charset=UTF-8"));
        QVERIFY(json.contains("jwt") && json["jwt"].is_string());
        QVERIFY(json.contains("expireAt") && json["expireAt"].is_number_integer());
        const QByteArray token = QByteArray::fromStdString(json["jwt"].get<std::string>());
        m_tokens.append(token);
        QVERIFY(token.size() >= 32);
        const qint64 expireAt = json["expireAt"].get<qint64>();
        QVERIFY(expireAt >= before + 3600 - 1);
        QVERIFY(expireAt <= QDateTime::currentSecsSinceEpoch() + 3600);
        // Every login gets a token of its own.
        const QByteArray second = login(*m_shop);
        QVERIFY(!second.isEmpty());
        QVERIFY(second != token);
    }

    void ordersNeedAValidToken_data() {
        // Only a bearer token that is there but unknown is "Invalid token". Without the header,
        // with nothing behind "Bearer ", or with another scheme, the shop reports the token as
        // missing.
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("no Authorization header")
            << Headers{{"Content-Type", "application/json; charset=utf-8"}}
            << QByteArray("Token missing");
        QTest::newRow("token never handed out")
            << bearer("dGhpcyBpcyBub3Qgb3VyIHRva2Vu") << QByteArray("Invalid token");
        QTest::newRow("empty bearer token") << bearer("") << QByteArray("Token missing");
        QTest::newRow("basic authentication")
            << Headers{{"Authorization", "Basic ZG06NDgxa3F6dndw"}} << QByteArray("Token missing");
    }

    void ordersNeedAValidToken() {
        QFETCH(Headers, headers);
        QFETCH(QByteArray, error);
        const DemoShopProcess::Reply reply = m_shop->request("POST", ordersPath, "null", headers);
        QCOMPARE(reply.status, 401);
        QCOMPARE(reply.contentType, QByteArray("application/json; charset=utf-8"));
        const Json json = parse(reply.body);
        QVERIFY2(json.is_object() && json.value("error", "") == error.toStdString(),
                 reply.body.constData());
    }

    void openOrdersTravelInTheShopsWireForm() {
        const QByteArray token = login(*m_shop);
        QVERIFY(!token.isEmpty());
        const DemoShopProcess::Reply reply = fetchOrders(*m_shop, token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.contentType, QByteArray("application/json; charset=utf-8"));
        QVERIFY(isUtf8(reply.body));
        const Json orders = parse(reply.body);
        QVERIFY(orders.is_array());
        QVERIFY(!orders.empty());
        QSet<QString> ids;
        for (const Json& order : orders) {
            QVERIFY(order.is_object());
            std::vector<std::string> keys;
            // Every value travels as a string, also counts and amounts such as CNT and
            // order_total, which field() relies on.
            for (const auto& [key, value] : order.items()) {
                keys.push_back(key);
                QVERIFY2(value.is_string(), key.c_str());
            }
            QVERIFY(keys == orderKeys);
            QVERIFY(field(order, "order_status") != QStringLiteral("completed"));
            ids.insert(field(order, "order_id"));
        }
        // A set drops repeats, so equal sizes mean that no id occurs twice.
        QCOMPARE(ids.size(), qsizetype(orders.size()));

        // The open orders are exactly the book's orders that are not completed.
        Json open = Json::array();
        for (const Json& order : bookOf(*m_shop))
            if (field(order, "order_status") != QStringLiteral("completed"))
                open.push_back(order);
        // Arrays compare entry by entry, so the same orders in another sequence, or with one field
        // different, would fail.
        QVERIFY(open == orders);
    }

    void sampleOrdersLookLikeATakeAways() {
        const Json book = bookOf(*m_shop);
        QCOMPARE(book.size(), size_t(40));
        const QDateTime now = QDateTime::currentDateTime();
        QSet<QString> kinds, payments, statuses;
        int withOption = 0, withNote = 0, withFlat = 0;
        QDateTime previous;
        for (const Json& json : book) {
            const OrderPtr order = OrderModel::fromJson(json, m_shop->baseUrl());
            const QString id = *order->order_id;
            const QList<OrderItem> items = order->getOrderItems();
            QCOMPARE(order->CNT->toInt(), int(items.size()));
            double itemsTotal = 0;
            for (const OrderItem& item : items) {
                QVERIFY2(item.qty > 0, qPrintable(id));
                QVERIFY2(!item.name.trimmed().isEmpty(), qPrintable(id));
                // item.price is added without qty, so the sum treats it as the price of the whole
                // line.
                itemsTotal += item.price;
            }
            const double delivery = order->delivery_value->toDouble();
            const double discount = order->discount_value->toDouble();
            // Rounding to whole hundredths keeps binary fractions out of it: items of 12.30, a
            // delivery of 2.50 and a discount of 1.00 make 1380 on both sides, though the doubles
            // may differ in their last digits.
            QVERIFY2(std::lround(order->order_total->toDouble() * 100) ==
                         std::lround((itemsTotal + delivery - discount) * 100),
                     qPrintable(id));
            if (*order->delivery_collection == QStringLiteral("Delivery")) {
                QVERIFY(delivery > 0);
                QVERIFY2(order->addressParts().size() >= 2, qPrintable(id));
                // A bool counts as 0 or 1, so this counts the orders with a flat. Like the counts
                // of options and notes, it only has to be above 0 at the end.
                withFlat += order->delAdd->contains(QStringLiteral("<br>Flat "));
            } else {
                QCOMPARE(*order->delivery_collection, QStringLiteral("Collection"));
                QCOMPARE(*order->delAdd, QString());
                QCOMPARE(delivery, 0.0);
            }
            const QDateTime placed = order->orderDateTime();
            QVERIFY2(placed <= now && placed > now.addSecs(-24 * 3600), qPrintable(id));
            QVERIFY2(parseDateTime(*order->order_for_time) > placed, qPrintable(id));
            // The times must rise strictly, so even two orders placed in the same second fail. For
            // the first order previous is still an invalid QDateTime, and there is nothing to
            // compare.
            QVERIFY2(!previous.isValid() || previous < placed, "orders out of placing order");
            previous = placed;
            kinds.insert(*order->delivery_collection);
            payments.insert(*order->payment_method);
            statuses.insert(*order->order_status);
            withOption += order->items->contains(QLatin1Char('~'));
            withNote += !order->order_note->isEmpty();
        }
        QCOMPARE(kinds, (QSet<QString>{QStringLiteral("Delivery"), QStringLiteral("Collection")}));
        QCOMPARE(payments, (QSet<QString>{QStringLiteral("Cash"), QStringLiteral("Card")}));
        QCOMPARE(statuses,
                 (QSet<QString>{QStringLiteral("processing"), QStringLiteral("accepted")}));
        // Only the newest of the orders found at the start is still new.
        QCOMPARE(field(book.back(), "order_status"), QStringLiteral("processing"));
        // Spread over the day so far: from its first hours to a minute or two ago (just after
        // midnight they go a few minutes apart into the evening before instead).
        const QDateTime first = parseDateTime(field(book.front(), "order_time"));
        const QDateTime last = parseDateTime(field(book.back(), "order_time"));
        // Seconds since midnight. At noon that is 43200, so the first and the last order must lie
        // at least 38880 seconds apart, which is 10.8 hours. Before two o'clock in the morning the
        // day is too short, and the spread is not checked.
        const qint64 daySoFar = QDateTime(now.date(), QTime(0, 0)).secsTo(now);
        QVERIFY(last.secsTo(now) <= 3 * 60);
        if (daySoFar >= 2 * 3600) {
            QCOMPARE(first.date(), now.date());
            QVERIFY2(
                first.secsTo(last) >= daySoFar * 9 / 10,
                qPrintable(QStringLiteral("%1 to %2").arg(secondsText(first), secondsText(last))));
        }
        QVERIFY(withOption > 0);
        QVERIFY(withNote > 0);
        QVERIFY(withFlat > 0);
    }

    void updatesChangeTheBook() {
        const QByteArray token = login(*m_shop);
        const Json before = bookOf(*m_shop);
        const QString id = field(before.back(), "order_id");
        // The newest order is the one to update, because it is known to be still "processing";
        // accepting an accepted one would prove nothing.
        QCOMPARE(field(before.back(), "order_status"), QStringLiteral("processing"));

        // Accepted with a new due time, sent as the station writes it (with milliseconds).
        const QDateTime due = QDateTime::currentDateTime().addSecs(35 * 60);
        // The station's text carries milliseconds but the book keeps whole seconds: a due time of
        // 18:35:07.412 must come back as 18:35:07, which is why the checks use secondsText(due).
        const QString dueText = formatDueTime(due);
        DemoShopProcess::Reply reply = m_shop->request("POST", updatePath,
                                                       text({{"id", id.toStdString()},
                                                             {"status", "accepted"},
                                                             {"orderFor", dueText.toStdString()}}));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.contentType, QByteArray("text/html; charset=UTF-8"));
        QVERIFY2(parse(reply.body) == Json({{"success", true}}), reply.body.constData());
        Json order = findOrder(bookOf(*m_shop), id);
        QCOMPARE(field(order, "order_status"), QStringLiteral("accepted"));
        QCOMPARE(field(order, "order_for_time"), secondsText(due));
        QVERIFY(findOrder(parse(fetchOrders(*m_shop, token).body), id) == order);
        // The line goes through a pipe and can arrive after the HTTP reply, so it is waited for
        // instead of being looked up once.
        QVERIFY(m_shop->waitForOutput(
            QStringLiteral("order %1 accepted, due %2\n").arg(id, secondsText(due)).toUtf8()));

        // Completed: gone from the open orders, kept in the book.
        reply = m_shop->request("POST", updatePath,
                                text({{"id", id.toStdString()},
                                      {"status", "completed"},
                                      {"orderFor", secondsText(due).toStdString()}}));
        QCOMPARE(reply.status, 200);
        QCOMPARE(field(findOrder(bookOf(*m_shop), id), "order_status"),
                 QStringLiteral("completed"));
        const Json open = parse(fetchOrders(*m_shop, token).body);
        QVERIFY(open.is_array());
        QVERIFY(findOrder(open, id).is_null());
        // One fewer than the whole book: this holds because no order had been completed before
        // this test. A test that completes one must not be put ahead of it.
        QCOMPARE(open.size(), before.size() - 1);
        QVERIFY(m_shop->waitForOutput(QStringLiteral("order %1 completed").arg(id).toUtf8()));
    }

    void badUpdatesChangeNothing_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const std::string due = "2030-01-01 18:30:00";
        // 1001 is the id of the first order in the shared book, so the rows with it fail for the
        // field they name and not for an unknown order. An unknown id in an otherwise good request
        // is the only row to get 404.
        QTest::newRow("unknown order")
            << text({{"id", "999999"}, {"status", "accepted"}, {"orderFor", due}}) << 404;
        QTest::newRow("unknown status")
            << text({{"id", "1001"}, {"status", "cancelled"}, {"orderFor", due}}) << 400;
        QTest::newRow("due time not a date-time")
            << text({{"id", "1001"}, {"status", "accepted"}, {"orderFor", "soon"}}) << 400;
        QTest::newRow("no due time") << text({{"id", "1001"}, {"status", "accepted"}}) << 400;
        QTest::newRow("no id") << text({{"status", "accepted"}, {"orderFor", due}}) << 400;
        QTest::newRow("a list") << QByteArray("[\"1001\",\"accepted\"]") << 400;
        QTest::newRow("not JSON") << QByteArray("id=1001&status=accepted") << 400;
    }

    void badUpdatesChangeNothing() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const Json before = bookOf(*m_shop);
        const DemoShopProcess::Reply reply = m_shop->request("POST", updatePath, body);
        QCOMPARE(reply.status, status);
        QVERIFY2(parse(reply.body).contains("error"), reply.body.constData());
        // The whole book is compared, so a request that is refused after changing one field would
        // be caught.
        QVERIFY(bookOf(*m_shop) == before);
    }

    void otherPathsAndMethods_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        // 405 stands for a path the shop knows with a method it does not take there, 404 for a
        // path it does not know, also one that merely begins like a known one. The query does not
        // count as part of the path, so the last row gets the list.
        QTest::newRow("orders by GET") << QByteArray("GET") << ordersPath << 405;
        QTest::newRow("login by GET") << QByteArray("GET") << loginPath << 405;
        QTest::newRow("update by PUT") << QByteArray("PUT") << updatePath << 405;
        QTest::newRow("book by PUT") << QByteArray("PUT") << demoOrdersPath << 405;
        QTest::newRow("fault by GET") << QByteArray("GET") << faultPath << 405;
        QTest::newRow("stats by POST") << QByteArray("POST") << statsPath << 405;
        QTest::newRow("orders without /post")
            << QByteArray("POST") << QStringLiteral("/app/v1/orders.php") << 404;
        QTest::newRow("path below update")
            << QByteArray("POST") << QStringLiteral("/app/v1/update.php/x") << 404;
        QTest::newRow("root") << QByteArray("GET") << QStringLiteral("/") << 404;
        QTest::newRow("book with a query")
            << QByteArray("GET") << QStringLiteral("/demo/orders?all=1") << 200;
    }

    void otherPathsAndMethods() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        const DemoShopProcess::Reply reply = m_shop->request(method, path, "{}");
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.contentType, QByteArray("application/json; charset=utf-8"));
        const Json json = parse(reply.body);
        QVERIFY(status == 200 ? json.is_array() : json.contains("error"));
    }

    void requestsInPiecesAndOnKeptConnections() {
        QSslSocket socket;
        socket.setSslConfiguration(m_shop->trustingConfiguration());
        socket.connectToHostEncrypted(QStringLiteral("localhost"), m_shop->port());
        QTRY_VERIFY(socket.isEncrypted());
        QByteArray buffer;

        // A login whose head and body arrive in separate pieces.
        const QByteArray body = text({{"username", DemoShopProcess::username().toStdString()},
                                      {"secret", DemoShopProcess::secret().toStdString()}});
        const QByteArray head = "POST /app/v1/login.php/post HTTP/1.1\r\nHost: localhost\r\n"
                                "Content-Type: application/json\r\nContent-Length: " +
                                QByteArray::number(body.size()) + "\r\n\r\n";
        // The cuts fall inside words: the first 20 bytes are "POST /app/v1/login.p", the next 30
        // end in "Host: localh". flush() and the short wait keep the pieces apart; written at once
        // they could travel together, and nothing would be tested.
        for (const QByteArray& piece :
             {head.left(20), head.mid(20, 30), head.mid(50), body.left(10), body.mid(10)}) {
            socket.write(piece);
            socket.flush();
            QTest::qWait(30);
        }
        std::optional<RawReply> reply = readRawReply(socket, buffer);
        QVERIFY(reply);
        QCOMPARE(reply->status, 200);
        const Json login = parse(reply->body);
        QVERIFY(login.is_object() && login.contains("jwt"));
        // This login did not go through login(), so its token has to be noted here for the output
        // check.
        m_tokens.append(QByteArray::fromStdString(login["jwt"].get<std::string>()));

        // Two requests in one piece on the same kept connection.
        socket.write("GET /demo/orders HTTP/1.1\r\nHost: localhost\r\n\r\n"
                     "GET /nowhere HTTP/1.1\r\nHost: localhost\r\n\r\n");
        // One read may bring in both replies; takeRawReply() takes the first and leaves the second
        // in buffer, so the same buffer must be passed each time. Replies come in the order of the
        // requests: the list, then the 404.
        reply = readRawReply(socket, buffer);
        QVERIFY(reply);
        QCOMPARE(reply->status, 200);
        QVERIFY(parse(reply->body).is_array());
        reply = readRawReply(socket, buffer);
        QVERIFY(reply);
        QCOMPARE(reply->status, 404);
        QVERIFY(parse(reply->body).contains("error"));
    }

    void malformedRequestsGetNothingAndHarmNothing_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("request line without version") << QByteArray("GET /demo/orders\r\n\r\n");
        QTest::newRow("not HTTP") << QByteArray("\x16\x03\x01 hello\r\n\r\n");
        QTest::newRow("length not a number") << QByteArray(
            "POST /app/v1/update.php HTTP/1.1\r\nHost: x\r\nContent-Length: 1x\r\n\r\n");
    }

    // Parsing belongs to the HTTP library: a malformed request gets no successful reply, and
    // the shop goes on serving everybody else.
    void malformedRequestsGetNothingAndHarmNothing() {
        QFETCH(QByteArray, request);
        QSslSocket socket;
        socket.setSslConfiguration(m_shop->trustingConfiguration());
        socket.connectToHostEncrypted(QStringLiteral("localhost"), m_shop->port());
        QTRY_VERIFY(socket.isEncrypted());
        socket.write(request);
        QByteArray buffer;
        // A connection that is closed without a word gives an empty reply, after the ten seconds
        // readRawReply() waits; that is accepted, as is any status from 400 up.
        const std::optional<RawReply> reply = readRawReply(socket, buffer);
        QVERIFY2(!reply || reply->status >= 400, reply ? reply->head.constData() : "");
        QCOMPARE(m_shop->request("GET", demoOrdersPath).status, 200);
    }

    void ordersPlacedOnDemand() {
        // Later counts are relative to this one, so the test does not depend on how many orders
        // earlier ones left.
        const qsizetype before = qsizetype(bookOf(*m_shop).size());
        DemoShopProcess::Reply reply = m_shop->request("POST", demoOrdersPath);
        QCOMPARE(reply.status, 201);
        Json order = parse(reply.body);
        QCOMPARE(field(order, "order_status"), QStringLiteral("processing"));
        QVERIFY(findOrder(bookOf(*m_shop), field(order, "order_id")) == order);
        QVERIFY(m_shop->waitForOutput(
            QStringLiteral("new order %1\n").arg(field(order, "order_id")).toUtf8()));

        reply = m_shop->request("POST", demoOrdersPath, text({{"customer_name", "Ada Byron"}}));
        QCOMPARE(reply.status, 201);
        order = parse(reply.body);
        QCOMPARE(field(order, "customer_name"), QStringLiteral("Ada Byron"));
        QCOMPARE(qsizetype(bookOf(*m_shop).size()), before + 2);

        // A number for a name is refused as a whole: the count stays at before + 2, so no order
        // with a made-up name was placed instead.
        reply = m_shop->request("POST", demoOrdersPath, text({{"customer_name", 7}}));
        QCOMPARE(reply.status, 400);
        QCOMPARE(qsizetype(bookOf(*m_shop).size()), before + 2);
    }

    void faultsOfTheOrdersEndpoint_data() {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("json");
        // The malformed fault is visible only in the body: status 200 and the JSON content type
        // stay as in a good reply, so a client that looks at those alone would be misled.
        QTest::newRow("500") << QByteArray(R"({"fault":"error"})") << 500 << true;
        QTest::newRow("malformed JSON") << QByteArray(R"({"fault":"malformed"})") << 200 << false;
    }

    void faultsOfTheOrdersEndpoint() {
        QFETCH(QByteArray, fault);
        QFETCH(int, status);
        QFETCH(bool, json);
        const QByteArray token = login(*m_shop);
        QCOMPARE(m_shop->request("POST", faultPath, fault).status, 200);
        // Until another fault is set, every fetch shows it; other endpoints are untouched.
        for (int i = 0; i < 2; ++i) {
            const DemoShopProcess::Reply reply = fetchOrders(*m_shop, token);
            QCOMPARE(reply.status, status);
            QCOMPARE(reply.contentType, QByteArray("application/json; charset=utf-8"));
            const Json body = parse(reply.body);
            QVERIFY2(json ? body.contains("error") : body.is_discarded(), reply.body.constData());
        }
        QVERIFY(!login(*m_shop).isEmpty());
        QVERIFY(parse(m_shop->request("GET", demoOrdersPath).body).is_array());

        QCOMPARE(m_shop->request("POST", faultPath, R"({"fault":"none"})").status, 200);
        const DemoShopProcess::Reply reply = fetchOrders(*m_shop, token);
        QCOMPARE(reply.status, 200);
        QVERIFY(parse(reply.body).is_array());
    }

    void hangingOrdersAnswerLate() {
        const QByteArray token = login(*m_shop);
        // The reply is held back for two seconds, so a request with a limit of 1000 ms ends with
        // status 0, which stands for no answer. The request after it waits two seconds of its own,
        // well inside its limit of 10000 ms.
        QCOMPARE(m_shop->request("POST", faultPath, R"({"fault":"hang","seconds":2})").status, 200);
        // Not within a second; then, after the two seconds, the real list.
        QCOMPARE(m_shop->request("POST", ordersPath, "null", bearer(token), 1000).status, 0);
        QElapsedTimer clock;
        clock.start();
        const DemoShopProcess::Reply late =
            m_shop->request("POST", ordersPath, "null", bearer(token), 10000);
        QCOMPARE(late.status, 200);
        QVERIFY(parse(late.body).is_array());
        // 1900 and not 2000 leaves room for timers that fire a little early.
        QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_shop->request("POST", faultPath, R"({"fault":"none"})").status, 200);
        QCOMPARE(fetchOrders(*m_shop, token).status, 200);
    }

    void refusedTokensStayRefusedUntilTheNextLogin() {
        const QByteArray token = login(*m_shop);
        QCOMPARE(fetchOrders(*m_shop, token).status, 200);
        // This fault withdraws the tokens handed out so far: they stay refused even after a new
        // login, while the new token works without the fault being lifted. refuse-orders is the
        // other way round: it refuses new tokens too, and they work once it ends.
        QCOMPARE(m_shop->request("POST", faultPath, R"({"fault":"refuse-tokens"})").status, 200);
        for (int i = 0; i < 2; ++i) {
            const DemoShopProcess::Reply reply = fetchOrders(*m_shop, token);
            QCOMPARE(reply.status, 401);
            QVERIFY2(parse(reply.body) == Json({{"error", "Invalid token"}}),
                     reply.body.constData());
        }
        const QByteArray renewed = login(*m_shop);
        QCOMPARE(fetchOrders(*m_shop, renewed).status, 200);
        QCOMPARE(fetchOrders(*m_shop, token).status, 401);
    }

    void refusedOrdersWhileLoginsSucceedAreCounted() {
        // The counters run on through all tests, so only the differences to this first reading
        // mean anything.
        const Json before = statsOf(*m_shop);
        std::vector<std::string> keys;
        for (const auto& [key, value] : before.items()) {
            keys.push_back(key);
            QVERIFY2(value.is_number_integer(), key.c_str());
        }
        QVERIFY(keys == (std::vector<std::string>{"logins", "refusedLogins", "ordersRequests"}));

        QCOMPARE(m_shop->request("POST", faultPath, R"({"fault":"refuse-orders"})").status, 200);
        // Every login gets a fresh token, and the orders endpoint refuses each of them.
        QList<QByteArray> tokens;
        for (int i = 0; i < 3; ++i) {
            const QByteArray token = login(*m_shop);
            QVERIFY(!token.isEmpty());
            QVERIFY(!tokens.contains(token));
            tokens.append(token);
            const DemoShopProcess::Reply reply = fetchOrders(*m_shop, token);
            QCOMPARE(reply.status, 401);
            QCOMPARE(reply.contentType, QByteArray("application/json; charset=utf-8"));
            QVERIFY2(parse(reply.body) == Json({{"error", "Invalid token"}}),
                     reply.body.constData());
        }
        QCOMPARE(m_shop
                     ->request("POST", loginPath,
                               text({{"username", DemoShopProcess::username().toStdString()},
                                     {"secret", "000aaaaaa"}}))
                     .status,
                 401);

        // The tokens were good all along.
        QCOMPARE(m_shop->request("POST", faultPath, R"({"fault":"none"})").status, 200);
        QCOMPARE(fetchOrders(*m_shop, tokens.first()).status, 200);
        const Json after = statsOf(*m_shop);
        // Three good logins in the loop, one refused, and four orders requests: the three answered
        // 401 and the one after the fault ended. A counter missing afterwards reads as -1, which
        // cannot produce any of these numbers.
        QCOMPARE(after.value("logins", -1) - before.value("logins", 0), 3);
        QCOMPARE(after.value("refusedLogins", -1) - before.value("refusedLogins", 0), 1);
        QCOMPARE(after.value("ordersRequests", -1) - before.value("ordersRequests", 0), 4);
    }

    // The reply comes a few bytes at a time: a client never waits long for the next ones, yet
    // has the whole list only after the fault's seconds; the shop serves others meanwhile.
    void trickledOrdersKeepComingUntilTheSecondsAreOver() {
        // Has to agree with the seconds in the fault request below; the limits at the end are
        // worked out from it.
        constexpr int seconds = 3;
        const QByteArray token = login(*m_shop);
        // Fetched before the fault is set, as the measure for the trickled reply: the same length
        // announced, the same bytes in the end.
        const DemoShopProcess::Reply normal = fetchOrders(*m_shop, token);
        QCOMPARE(normal.status, 200);
        QCOMPARE(m_shop->request("POST", faultPath, R"({"fault":"trickle","seconds":3})").status,
                 200);
        const std::unique_ptr<QSslSocket> socket = connectRaw();
        QVERIFY(socket);

        QElapsedTimer clock;
        qint64 lastArrival = 0;
        qint64 longestSilence = 0;
        QByteArray buffer;
        // Notes each arrival and the longest gap before one. Empty reads are left out, or every
        // poll would count as an arrival: bytes at 200 ms and then at 450 ms give a silence of 250
        // ms. lastArrival starts at 0, so the wait for the first byte counts too.
        const auto receive = [&] {
            const QByteArray arrived = socket->readAll();
            if (arrived.isEmpty())
                return;
            longestSilence = std::max(longestSilence, clock.elapsed() - lastArrival);
            lastArrival = clock.elapsed();
            buffer += arrived;
        };
        socket->write(rawOrdersRequest(token));
        clock.start();

        // The head and the first bytes of the list.
        std::optional<RawHead> head;
        QVERIFY(QTest::qWaitFor(
            [&] {
                receive();
                head = rawHead(buffer);
                // Waits for at least one byte beyond the head, so the checks below see a body that
                // has begun but is not whole.
                return head && buffer.size() > head->bodyStart;
            },
            10000));
        QCOMPARE(head->status, 200);
        QCOMPARE(head->contentLength, normal.body.size());
        QVERIFY(!head->completeIn(buffer));

        // Another client is served while the list is on its way.
        const DemoShopProcess::Reply stats = m_shop->request("GET", statsPath);
        QCOMPARE(stats.status, 200);
        QVERIFY(parse(stats.body).is_object());
        // Brings buffer up to date first: a list that had finished during the other request must
        // not look unfinished.
        receive();
        QVERIFY2(!head->completeIn(buffer), qPrintable(QString::number(clock.elapsed())));

        std::optional<RawReply> reply;
        QVERIFY(QTest::qWaitFor(
            [&] {
                receive();
                // The assignment keeps the reply for the checks after the wait, since
                // takeRawReply() removes it from buffer and it cannot be taken twice. The limit is
                // 13 seconds: the three of the fault and ten to spare.
                return (reply = takeRawReply(buffer)).has_value();
            },
            (seconds + 10) * 1000));
        QVERIFY(reply->head.contains("Content-Type: application/json; charset=utf-8"));
        QCOMPARE(reply->body, normal.body);
        QVERIFY(parse(reply->body).is_array());
        // The last bytes may not come before 2900 ms, and the longest gap must stay under 1500 ms.
        // A body held back and sent whole at the end would pass the first check but not the
        // second.
        QVERIFY2(lastArrival >= seconds * 1000 - 100, qPrintable(QString::number(lastArrival)));
        QVERIFY2(longestSilence < seconds * 1000 / 2, qPrintable(QString::number(longestSilence)));
    }

    void noneEndsTheOrdersFault_data() {
        QTest::addColumn<QByteArray>("fault");
        // Whether the orders reply trickles (else it is refused).
        QTest::addColumn<bool>("trickles");
        QTest::newRow("refuse-orders") << QByteArray(R"({"fault":"refuse-orders"})") << false;
        // Thirty seconds are far more than the test needs for hanging up, so the reply is still
        // under way when the client aborts.
        QTest::newRow("trickle") << QByteArray(R"({"fault":"trickle","seconds":30})") << true;
    }

    void noneEndsTheOrdersFault() {
        QFETCH(QByteArray, fault);
        QFETCH(bool, trickles);
        const QByteArray dropped = "orvak-demo-shop: trickled reply dropped, the client has gone\n";
        // The shared shop's output keeps the lines of earlier tests, so drops are counted from
        // here.
        const qsizetype droppedBefore = m_shop->standardOutput().count(dropped);
        const QByteArray token = login(*m_shop);
        QCOMPARE(m_shop->request("POST", faultPath, fault).status, 200);
        // In force for every request until another fault is set.
        for (int i = 0; i < 2; ++i) {
            const std::unique_ptr<QSslSocket> socket = connectRaw();
            QVERIFY(socket);
            socket->write(rawOrdersRequest(token));
            QByteArray buffer;
            std::optional<RawHead> head;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    buffer += socket->readAll();
                    head = rawHead(buffer);
                    return head.has_value();
                },
                10000));
            QCOMPARE(head->status, trickles ? 200 : 401);
            if (!trickles)
                continue;
            // The head is in but the body is not whole, so the abort strikes in the middle of a
            // reply.
            QVERIFY(!head->completeIn(buffer));
            // The client hangs up halfway; the shop lets the reply go.
            socket->abort();
            // After the first abort the count must be one up, after the second two: i is 0 and
            // then 1. It is waited for because the shop notices the closed connection a little
            // later.
            QTRY_COMPARE(m_shop->standardOutput().count(dropped), droppedBefore + i + 1);
        }
        QCOMPARE(m_shop->request("POST", faultPath, R"({"fault":"none"})").status, 200);
        const DemoShopProcess::Reply reply = fetchOrders(*m_shop, token);
        QCOMPARE(reply.status, 200);
        QVERIFY2(parse(reply.body).is_array(), reply.body.right(80).constData());
    }

    void aShopDownComesBackOnItsPort() {
        DemoShopProcess shop({QStringLiteral("--initial-orders"), QStringLiteral("1"),
                              QStringLiteral("--new-order-every"), QStringLiteral("0")});
        QVERIFY2(shop.start(), qPrintable(shop.failure()));
        const QByteArray token = login(shop);
        QCOMPARE(fetchOrders(shop, token).status, 200); // a connection that the shop drops
        QCOMPARE(shop.request("POST", faultPath, R"({"fault":"down","seconds":3})").status, 200);
        // Down a moment after its reply: then nobody gets an answer.
        DemoShopProcess::Reply refused;
        // Polled for at most 2500 ms, less than the three seconds of the outage, so a shop that
        // never went down fails here and not at the next step. After that the same token has to
        // work again on the same port: the outage loses neither.
        QTRY_COMPARE_WITH_TIMEOUT((refused = fetchOrders(shop, token)).status, 0, 2500);
        QVERIFY(!refused.error.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(fetchOrders(shop, token).status, 200, 20000);
        QVERIFY(shop.waitForOutput("orvak-demo-shop: listening again\n"));
        verifyNothingSecretPrinted(shop);
    }

    // A connection still in its TLS handshake when the shop goes down: the server's handshake
    // time-out (5 s) fires while the shop is down, and the shop lives on and comes back.
    void aShopDownOutlivesAHalfOpenedConnection() {
        DemoShopProcess shop({QStringLiteral("--initial-orders"), QStringLiteral("1"),
                              QStringLiteral("--new-order-every"), QStringLiteral("0")});
        QVERIFY2(shop.start(), qPrintable(shop.failure()));
        QTcpSocket silent; // connects and never says hello
        silent.connectToHost(QHostAddress::LocalHost, shop.port());
        QVERIFY(silent.waitForConnected(10000));
        // Seven seconds are longer than the handshake time-out of five, so the time-out comes
        // about two seconds before the shop listens again. An outage shorter than five seconds
        // would not test this case.
        QCOMPARE(shop.request("POST", faultPath, R"({"fault":"down","seconds":7})").status, 200);
        QVERIFY(shop.waitForOutput("orvak-demo-shop: listening again\n", 30000));
        QVERIFY(shop.running());
        const QByteArray token = login(shop);
        QVERIFY(!token.isEmpty());
        QCOMPARE(fetchOrders(shop, token).status, 200);
    }

    void badFaultRequests_data() {
        // The faults that last for a time need it as a number within bounds: a missing value, a
        // text, 0 and 3601 are all refused.
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("unknown fault") << QByteArray(R"({"fault":"fire"})");
        QTest::newRow("hang without seconds") << QByteArray(R"({"fault":"hang"})");
        QTest::newRow("trickle without seconds") << QByteArray(R"({"fault":"trickle"})");
        QTest::newRow("trickle for an hour and more")
            << QByteArray(R"({"fault":"trickle","seconds":3601})");
        QTest::newRow("down for no time") << QByteArray(R"({"fault":"down","seconds":0})");
        QTest::newRow("seconds as text") << QByteArray(R"({"fault":"hang","seconds":"5"})");
        QTest::newRow("not JSON") << QByteArray("fault=error");
    }

    void badFaultRequests() {
        QFETCH(QByteArray, body);
        const QByteArray token = login(*m_shop);
        const DemoShopProcess::Reply reply = m_shop->request("POST", faultPath, body);
        QCOMPARE(reply.status, 400);
        QVERIFY2(parse(reply.body).contains("error"), reply.body.constData());
        // A refused request must leave no fault behind, not even in part: the orders come as
        // usual.
        QCOMPARE(fetchOrders(*m_shop, token).status, 200);
    }

    void expiredTokensAreRefusedUntilTheNextLogin() {
        DemoShopProcess shop({QStringLiteral("--token-lifetime"), QStringLiteral("2"),
                              QStringLiteral("--initial-orders"), QStringLiteral("2"),
                              QStringLiteral("--new-order-every"), QStringLiteral("0")});
        QVERIFY2(shop.start(), qPrintable(shop.failure()));
        const QByteArray token = login(shop);
        QVERIFY(!token.isEmpty());
        QCOMPARE(fetchOrders(shop, token).status, 200);

        DemoShopProcess::Reply reply;
        // Each try uses the token, so this also shows that use does not prolong it. The lifetime
        // of two seconds leaves about four to spare, and the assignment keeps the last reply for
        // the checks below.
        QTRY_VERIFY_WITH_TIMEOUT((reply = fetchOrders(shop, token)).status != 200, 6000);
        QCOMPARE(reply.status, 401);
        QCOMPARE(reply.contentType, QByteArray("application/json; charset=utf-8"));
        QVERIFY2(parse(reply.body) == Json({{"error", "Token expired"}}), reply.body.constData());

        const QByteArray renewed = login(shop);
        QVERIFY(!renewed.isEmpty());
        reply = fetchOrders(shop, renewed);
        QCOMPARE(reply.status, 200);
        QCOMPARE(parse(reply.body).size(), size_t(2));
        QCOMPARE(fetchOrders(shop, token).status, 401);
        verifyNothingSecretPrinted(shop);
    }

    void newOrdersArriveNowAndThen() {
        DemoShopProcess shop({QStringLiteral("--new-order-every"), QStringLiteral("1"),
                              QStringLiteral("--initial-orders"), QStringLiteral("0")});
        QVERIFY2(shop.start(), qPrintable(shop.failure()));
        // Numbering starts at 1001, so waiting for exactly this line shows that no order was there
        // before.
        QVERIFY(shop.waitForOutput("orvak-demo-shop: new order 1001\n", 5000));
        const QByteArray token = login(shop);
        const Json orders = parse(fetchOrders(shop, token).body);
        const Json order = findOrder(orders, QStringLiteral("1001"));
        QVERIFY(order.is_object());
        QCOMPARE(field(order, "order_status"), QStringLiteral("processing"));
        // order_time has whole seconds and is read a moment later. From -1 on allows for a second
        // of rounding; below 10 rules out an old time or one from another zone.
        const qint64 age =
            parseDateTime(field(order, "order_time")).secsTo(QDateTime::currentDateTime());
        QVERIFY2(age >= -1 && age < 10, qPrintable(QString::number(age)));
        QVERIFY(shop.waitForOutput("orvak-demo-shop: new order 1002\n", 5000));
        QCOMPARE(bookOf(shop).size(), size_t(2));
        verifyNothingSecretPrinted(shop);
    }

    void orderIdsGoOnAfterARestart() {
        QTemporaryDir root;
        const QString stateDir = copyState(root);
        const QStringList arguments{QStringLiteral("--initial-orders"), QStringLiteral("3"),
                                    QStringLiteral("--new-order-every"), QStringLiteral("0")};
        {
            // The block ends the first shop before the second opens the same state folder. The
            // first hands out 1001 to 1003, so the second goes on from 1004 to 1006. Its book has
            // three orders and not six: the number is kept over a restart, the orders are not.
            DemoShopProcess first(arguments, stateDir);
            QVERIFY2(first.start(), qPrintable(first.failure()));
            QCOMPARE(field(bookOf(first).back(), "order_id"), QStringLiteral("1003"));
        }
        DemoShopProcess second(arguments, stateDir);
        QVERIFY2(second.start(), qPrintable(second.failure()));
        const Json book = bookOf(second);
        QCOMPARE(book.size(), size_t(3));
        QCOMPARE(field(book.front(), "order_id"), QStringLiteral("1004"));
        QCOMPARE(field(book.back(), "order_id"), QStringLiteral("1006"));
    }

    // Two shops numbering from the same id hand out the same ids, whatever number a state
    // folder held; the numbering then goes on from there after a restart.
    void twoShopsWithTheSameFirstIdHandOutTheSameIds() {
        QTemporaryDir freshRoot;
        QTemporaryDir usedRoot;
        const QString freshState = copyState(freshRoot);
        const QString usedState = copyState(usedRoot);
        // Makes this folder look as if an earlier shop had counted up to 7000, while freshState
        // has no such file.
        QFile saved(usedState + QStringLiteral("/next_order_id"));
        QVERIFY(saved.open(QIODevice::WriteOnly));
        saved.write("7000\n");
        saved.close();
        const QStringList quiet{QStringLiteral("--initial-orders"), QStringLiteral("3"),
                                QStringLiteral("--new-order-every"), QStringLiteral("0")};
        const QStringList fromFirstId =
            quiet + QStringList{QStringLiteral("--first-order-id"), QStringLiteral("5001")};
        {
            DemoShopProcess fresh(fromFirstId, freshState);
            DemoShopProcess used(fromFirstId, usedState);
            QVERIFY2(fresh.start(), qPrintable(fresh.failure()));
            QVERIFY2(used.start(), qPrintable(used.failure()));
            for (DemoShopProcess* shop : {&fresh, &used}) {
                QCOMPARE(bookIds(*shop),
                         (QStringList{QStringLiteral("5001"), QStringLiteral("5002"),
                                      QStringLiteral("5003")}));
                const DemoShopProcess::Reply placed = shop->request("POST", demoOrdersPath);
                QCOMPARE(placed.status, 201);
                QCOMPARE(field(parse(placed.body), "order_id"), QStringLiteral("5004"));
            }
        }
        // Started without --first-order-id, so the number comes from the folder: 5005, following
        // the 5004 placed above. The 7000 is gone, because the shop before had put its own count
        // in its place.
        DemoShopProcess restarted(quiet, usedState);
        QVERIFY2(restarted.start(), qPrintable(restarted.failure()));
        QCOMPARE(bookIds(restarted).value(0), QStringLiteral("5005"));
    }

    void credentialsFromTheCommandLine() {
        // Here the user name and the secret go in as options, and the output check at the end
        // makes sure that the shop does not echo the secret.
        DemoShopProcess shop({QStringLiteral("--new-order-every"), QStringLiteral("0")}, {},
                             DemoShopProcess::Credentials::AsOptions);
        QVERIFY2(shop.start(), qPrintable(shop.failure()));
        QVERIFY(!login(shop).isEmpty());
        QCOMPARE(shop.request("POST", loginPath,
                              text({{"username", DemoShopProcess::username().toStdString()},
                                    {"secret", "999zzzzzz"}}))
                     .status,
                 401);
        verifyNothingSecretPrinted(shop);
    }

    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0
                              << QByteArray("Usage: orvak-demo-shop [--port N]");
        QTest::newRow("no credentials")
            << QStringList{} << 2 << QByteArray("ORVAK_CLIENT_USERNAME");
        QTest::newRow("no secret")
            << QStringList{QStringLiteral("--username"), QStringLiteral("dm")} << 2
            << QByteArray("ORVAK_CLIENT_SECRET");
        QTest::newRow("empty secret")
            << QStringList{QStringLiteral("--username"), QStringLiteral("dm"),
                           QStringLiteral("--secret"), QString()}
            << 2 << QByteArray("ORVAK_CLIENT_SECRET");
        // Complete credentials, so that the rows below fail for the option under test and not for
        // missing credentials.
        const QStringList credentials{QStringLiteral("--username"), QStringLiteral("dm"),
                                      QStringLiteral("--secret"), QStringLiteral("481kqzvwp")};
        QTest::newRow("port not a number")
            << credentials + QStringList{QStringLiteral("--port"), QStringLiteral("web")} << 2
            << QByteArray("--port");
        QTest::newRow("port too large")
            << credentials + QStringList{QStringLiteral("--port"), QStringLiteral("70000")} << 2
            << QByteArray("--port");
        QTest::newRow("token lifetime 0")
            << credentials + QStringList{QStringLiteral("--token-lifetime"), QStringLiteral("0")}
            << 2 << QByteArray("--token-lifetime");
        QTest::newRow("negative interval")
            << credentials + QStringList{QStringLiteral("--new-order-every"), QStringLiteral("-5")}
            << 2 << QByteArray("--new-order-every");
        QTest::newRow("first order id 0")
            << credentials + QStringList{QStringLiteral("--first-order-id"), QStringLiteral("0")}
            << 2 << QByteArray("--first-order-id");
        QTest::newRow("first order id not a number")
            << credentials + QStringList{QStringLiteral("--first-order-id"), QStringLiteral("A7")}
            << 2 << QByteArray("--first-order-id");
        QTest::newRow("unknown option")
            << credentials + QStringList{QStringLiteral("--colour")} << 2 << QByteArray("colour");
        QTest::newRow("stray argument")
            << credentials + QStringList{QStringLiteral("8443")} << 2 << QByteArray("8443");
    }

    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, said);
        QTemporaryDir stateDir;
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Credentials set where the tests are run would reach the program too, and the rows
        // without credentials would then start a shop instead of failing.
        environment.remove(QStringLiteral("ORVAK_CLIENT_USERNAME"));
        environment.remove(QStringLiteral("ORVAK_CLIENT_SECRET"));
        process.setProcessEnvironment(environment);
        process.start(DemoShopProcess::programPath(),
                      arguments + QStringList{QStringLiteral("--state-dir"), stateDir.path()});
        // A shop that wrongly started to serve would not finish by itself; the limit turns that
        // into a failure.
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        const QByteArray out = process.readAllStandardOutput();
        const QByteArray err = process.readAllStandardError();
        const QByteArray usage = exitCode == 0 ? out : err;
        QVERIFY2(usage.contains(said), usage.constData());
        QVERIFY(usage.contains("Usage: orvak-demo-shop"));
        // Nothing was listened on, and a usage error makes no certificates either.
        QVERIFY(!out.contains("listening"));
        QVERIFY(!QFile::exists(stateDir.filePath(QStringLiteral("ca.pem"))));
    }

    void aPortInUseIsReported() {
        QTemporaryDir stateDir;
        QProcess process;
        process.start(DemoShopProcess::programPath(),
                      {QStringLiteral("--port"), QString::number(m_shop->port()),
                       QStringLiteral("--state-dir"), stateDir.path(), QStringLiteral("--username"),
                       DemoShopProcess::username(), QStringLiteral("--secret"),
                       DemoShopProcess::secret()});
        QVERIFY(process.waitForFinished(20000));
        // A port in use ends the program with 1, while the mistakes on the command line in
        // commandLine_data() end it with 2, so a script can tell the two apart.
        QCOMPARE(process.exitCode(), 1);
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(err.contains("cannot listen on 127.0.0.1:" + QByteArray::number(m_shop->port())),
                 err.constData());
        QVERIFY(!process.readAllStandardOutput().contains("listening"));
    }

    void certificatesAreMadeOnceAndKept() {
        // The shared shop started with an empty state folder.
        QVERIFY(m_shop->standardError().contains("made a new CA and server certificate"));
        for (const QString& key : {QStringLiteral("ca.key"), QStringLiteral("server.key")}) {
            // The bits for the group and others are picked out with a mask, because
            // QFile::permissions() can also set bits for the current user, which would spoil a
            // comparison of the whole value.
            const QFile::Permissions permissions =
                QFile::permissions(m_shop->stateDir() + '/' + key);
            QVERIFY(permissions & QFile::ReadOwner);
            QCOMPARE(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                     QFile::Permissions());
        }
        // value(0) gives a null certificate when the file holds none, and the checks for its names
        // then fail.
        const QSslCertificate server =
            QSslCertificate::fromPath(m_shop->stateDir() + QStringLiteral("/server.pem")).value(0);
        QVERIFY(
            server.subjectAlternativeNames().contains(QSsl::DnsEntry, QStringLiteral("localhost")));
        QVERIFY(server.subjectAlternativeNames().contains(QSsl::IpAddressEntry,
                                                          QStringLiteral("127.0.0.1")));

        QTemporaryDir root;
        const QString stateDir = copyState(root);
        DemoShopProcess shop({QStringLiteral("--new-order-every"), QStringLiteral("0")}, stateDir);
        QVERIFY2(shop.start(), qPrintable(shop.failure()));
        // A shop started on a complete state folder must report no new certificates and leave both
        // files byte for byte alike, so a client that trusts the CA file can go on using it.
        QVERIFY2(!shop.standardError().contains("made a new"), shop.standardError().constData());
        QCOMPARE(fileBytes(shop.caFile()), fileBytes(m_shop->caFile()));
        QCOMPARE(fileBytes(stateDir + QStringLiteral("/server.pem")),
                 fileBytes(m_shop->stateDir() + QStringLiteral("/server.pem")));
        QVERIFY(!login(shop).isEmpty());
    }

    void unusableCertificatesAreMadeAnew_data() {
        QTest::addColumn<QStringList>("removed");
        // Pairs of (file, file whose bytes it gets).
        QTest::addColumn<QStringList>("copied");
        QTest::addColumn<bool>("shortLived");
        // What the shop says it made; empty when it keeps everything.
        QTest::addColumn<QByteArray>("made");
        const QByteArray newServer = "made a new server certificate";
        const QByteArray newCa = "made a new CA and server certificate";
        QTest::newRow("server certificate missing")
            << QStringList{QStringLiteral("server.pem")} << QStringList{} << false << newServer;
        // The key and the certificate then do not belong together, though each is a valid file of
        // its own.
        QTest::newRow("server key of the CA")
            << QStringList{} << QStringList{QStringLiteral("server.key"), QStringLiteral("ca.key")}
            << false << newServer;
        QTest::newRow("server certificate is the CA's")
            << QStringList{} << QStringList{QStringLiteral("server.pem"), QStringLiteral("ca.pem")}
            << false << newServer;
        QTest::newRow("server certificate ends within a day")
            << QStringList{} << QStringList{} << true << newServer;
        QTest::newRow("CA certificate missing")
            << QStringList{QStringLiteral("ca.pem")} << QStringList{} << false << newCa;
        QTest::newRow("CA certificate replaced by the server's")
            << QStringList{} << QStringList{QStringLiteral("ca.pem"), QStringLiteral("server.pem")}
            << false << newCa;
        // The CA key is needed only for signing, and nothing needs signing here, so the shop keeps
        // everything. In the next row the server certificate is missing too; without its key the
        // old CA cannot sign another, so a new CA has to be made.
        QTest::newRow("CA key missing, server certificate fine")
            << QStringList{QStringLiteral("ca.key")} << QStringList{} << false << QByteArray();
        QTest::newRow("CA key and server certificate missing")
            << QStringList{QStringLiteral("ca.key"), QStringLiteral("server.pem")} << QStringList{}
            << false << newCa;
    }

    void unusableCertificatesAreMadeAnew() {
        QFETCH(QStringList, removed);
        QFETCH(QStringList, copied);
        QFETCH(bool, shortLived);
        QFETCH(QByteArray, made);
        QTemporaryDir root;
        const QString stateDir = copyState(root);
        for (const QString& name : removed)
            QVERIFY(QFile::remove(stateDir + '/' + name));
        // copied is read in pairs: {"server.key", "ca.key"} puts the bytes of ca.key into
        // server.key. The target is removed first because QFile::copy() does not overwrite a file.
        for (qsizetype i = 0; i + 1 < copied.size(); i += 2) {
            QVERIFY(QFile::remove(stateDir + '/' + copied[i]));
            QVERIFY(QFile::copy(stateDir + '/' + copied[i + 1], stateDir + '/' + copied[i]));
        }
        if (shortLived) {
            // A certificate for localhost from the same CA, valid for one more day only.
            QProcess openssl;
            openssl.setWorkingDirectory(stateDir);
            // Two steps: a new key with a signing request, then the CA's signature under it with
            // -days 1. server.key is replaced together with server.pem, so the two still match and
            // only the short validity is left to object to.
            openssl.start(
                QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
                                "-nodes -subj /CN=localhost -keyout server.key -out s.csr && "
                                "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > s.ext && "
                                "openssl x509 -req -in s.csr -CA ca.pem -CAkey ca.key -days 1 "
                                "-set_serial 7 -extfile s.ext -out server.pem")});
            QVERIFY(openssl.waitForFinished(30000));
            QVERIFY2(openssl.exitCode() == 0, openssl.readAllStandardError().constData());
        }
        // Empty when the row removed ca.pem, which then counts as different from the new file, as
        // the check below expects for a new CA.
        const QByteArray caBefore = fileBytes(stateDir + QStringLiteral("/ca.pem"));

        DemoShopProcess shop({QStringLiteral("--new-order-every"), QStringLiteral("0")}, stateDir);
        QVERIFY2(shop.start(), qPrintable(shop.failure()));
        if (made.isEmpty())
            QVERIFY2(!shop.standardError().contains("made a new"),
                     shop.standardError().constData());
        else
            QVERIFY2(shop.standardError().contains(made), shop.standardError().constData());
        // True for a new server certificate and for nothing new. The CA must survive both, since
        // clients that trust ca.pem would otherwise have to be given another.
        const bool sameCa = made != "made a new CA and server certificate";
        QCOMPARE(fileBytes(shop.caFile()) == caBefore, sameCa);
        // The certificate in use passes standard validation against the CA file.
        QVERIFY(!login(shop).isEmpty());
        const QSslCertificate server =
            QSslCertificate::fromPath(stateDir + QStringLiteral("/server.pem")).value(0);
        // Far beyond the one day of the short-lived certificate, so that row can pass only if the
        // certificate was replaced; one that was kept needs as much time left.
        QVERIFY(server.expiryDate() > QDateTime::currentDateTime().addDays(300));
    }

    void certificateCoversTheLoopbackAddress() {
        QNetworkAccessManager network;
        // The address is used as the host, so the certificate must carry it as an IP entry; the
        // DNS entry for localhost does not help here.
        QNetworkRequest request(
            QUrl(QStringLiteral("https://127.0.0.1:%1/demo/orders").arg(m_shop->port())));
        request.setSslConfiguration(m_shop->trustingConfiguration());
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
            network.get(request), [](QNetworkReply* r) { r->deleteLater(); });
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    }
};

QTEST_GUILESS_MAIN(TestDemoShop)
#include "test_demo_shop.moc"
