/*
 * Checks how an order is read from a JSON object and how its stored text becomes item lines,
 * address parts, clock times, prices and quantities. The order's fields are optional, so the tests
 * keep an absent field apart from one holding empty text. Where a test has a matching _data
 * function, that function supplies rows and the test runs once per row. The key list and field()
 * let the JSON tests loop over the fields by name, and withItems() feeds the item parser. Each
 * test builds its own order, so the tests can run in any order.
 */
#include "common/errors.h"
#include "models/order_model.h"

#include <QtTest>

using json = nlohmann::ordered_json;

namespace {
// order_id must stay first, because fromJsonWithOnlyAnId skips it by position. A key added here
// also needs an entry in the table inside field().
const QStringList keys{QStringLiteral("order_id"),
                       QStringLiteral("customer_name"),
                       QStringLiteral("customer_tel"),
                       QStringLiteral("items"),
                       QStringLiteral("CNT"),
                       QStringLiteral("order_status"),
                       QStringLiteral("delivery_collection"),
                       QStringLiteral("delivery_value"),
                       QStringLiteral("order_total"),
                       QStringLiteral("payment_method"),
                       QStringLiteral("discount_value"),
                       QStringLiteral("order_time"),
                       QStringLiteral("order_for_time"),
                       QStringLiteral("order_note"),
                       QStringLiteral("delAdd")};

// Looks a field up by its JSON key. The result refers into the order passed in, so that order must
// outlive it.
const OrderModel::Text& field(const OrderModel& order, const QString& key) {
    // Pointers to members name a field without naming an order, so one table, built on the first
    // call, serves every order.
    static const QHash<QString, OrderModel::Text OrderModel::*> fields{
        {QStringLiteral("order_id"), &OrderModel::order_id},
        {QStringLiteral("customer_name"), &OrderModel::customer_name},
        {QStringLiteral("customer_tel"), &OrderModel::customer_tel},
        {QStringLiteral("items"), &OrderModel::items},
        {QStringLiteral("CNT"), &OrderModel::CNT},
        {QStringLiteral("order_status"), &OrderModel::order_status},
        {QStringLiteral("delivery_collection"), &OrderModel::delivery_collection},
        {QStringLiteral("delivery_value"), &OrderModel::delivery_value},
        {QStringLiteral("order_total"), &OrderModel::order_total},
        {QStringLiteral("payment_method"), &OrderModel::payment_method},
        {QStringLiteral("discount_value"), &OrderModel::discount_value},
        {QStringLiteral("order_time"), &OrderModel::order_time},
        {QStringLiteral("order_for_time"), &OrderModel::order_for_time},
        {QStringLiteral("order_note"), &OrderModel::order_note},
        {QStringLiteral("delAdd"), &OrderModel::delAdd}};
    // The key must be in the table: for an unknown key value() returns a null member pointer,
    // which must not be dereferenced.
    return order.*fields.value(key);
}

// Sets items alone; getOrderItems() needs no other field.
OrderModel withItems(const QString& items) {
    OrderModel order;
    order.items = items;
    return order;
}
} // namespace

class TestOrderModel : public QObject {
    Q_OBJECT

private slots:
    void fromJsonReadsEveryKeyByName() {
        json map = json::object();
        // Each value contains its own key, so two fields read from each other's keys would fail
        // the comparison below.
        for (const QString& key : keys)
            map[key.toStdString()] = (QStringLiteral("value of ") + key).toStdString();
        map["unknown"] = 5; // keys not listed are ignored, whatever their type
        const OrderPtr order = OrderModel::fromJson(map, QStringLiteral("https://shop.example/"));
        for (const QString& key : keys)
            QCOMPARE(field(*order, key), std::optional(QStringLiteral("value of ") + key));
        // The url comes from the second argument, not from the map.
        QCOMPARE(order->url, std::optional(QStringLiteral("https://shop.example/")));
    }

    // A key that is not in the map leaves its field unset and raises no error, even when that is
    // true of nearly all of them.
    void fromJsonWithOnlyAnId() {
        const OrderPtr order =
            OrderModel::fromJson(json{{"order_id", "17"}}, QStringLiteral("https://a.example"));
        QCOMPARE(order->order_id, std::optional(QStringLiteral("17")));
        // mid(1) drops order_id, the one key that was given. The key is the failure message, since
        // the loop would otherwise not show which field was set.
        for (const QString& key : keys.mid(1))
            QVERIFY2(!field(*order, key), qPrintable(key));
        QCOMPARE(order->url, std::optional(QStringLiteral("https://a.example")));
    }

    void fromJsonTypeRule_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value"); // JSON text; empty for an absent key
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("expected"); // the field's text; null for an absent field
        // The first key of the list, one from the middle and the last all have to follow the same
        // rule.
        for (const QString& key : {QStringLiteral("order_id"), QStringLiteral("order_total"),
                                   QStringLiteral("delAdd")}) {
            // Streams the key into the first column and hands back the row, so each line below
            // adds only value, accepted and expected.
            const auto row = [&key](const char* name) -> QTestData& {
                return QTest::addRow("%s %s", qPrintable(key), name) << key;
            };
            row("text") << QByteArray(R"("12.50 £")") << true << QStringLiteral("12.50 £");
            // This literal is empty but not null, so the field must be present and hold empty
            // text, unlike in the next two rows.
            row("empty text") << QByteArray(R"("")") << true << QStringLiteral("");
            row("null") << QByteArray("null") << true << QString();
            row("absent") << QByteArray() << true << QString();
            // Numbers are refused, not converted to text. The expected column is not looked at in
            // rows that are not accepted.
            row("integer") << QByteArray("12") << false << QString();
            row("real") << QByteArray("12.5") << false << QString();
            row("boolean") << QByteArray("false") << false << QString();
            row("object") << QByteArray(R"({"a":"b"})") << false << QString();
            row("array") << QByteArray(R"(["a"])") << false << QString();
        }
    }
    void fromJsonTypeRule() {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        QFETCH(bool, accepted);
        QFETCH(QString, expected);
        // customer_name is not one of the keys under test, so it also shows that its neighbour is
        // still read when the tested key is null or absent.
        json map{{"customer_name", "Ann"}};
        // Empty bytes leave the key out altogether, while the bytes "null" insert it with a JSON
        // null; both must end as an unset field.
        if (!value.isEmpty())
            map[key.toStdString()] = json::parse(value.toStdString());
        if (!accepted) {
            QVERIFY_THROWS_EXCEPTION(FormatError, OrderModel::fromJson(map, QString()));
            return;
        }
        const OrderPtr order = OrderModel::fromJson(map, QString());
        // The optionals are compared, not the strings, because Qt treats a null and an empty
        // QString as equal and would hide an unset field.
        QCOMPARE(field(*order, key),
                 expected.isNull() ? OrderModel::Text() : OrderModel::Text(expected));
        QCOMPARE(order->customer_name, std::optional(QStringLiteral("Ann")));
    }

    // The rows fit one rule. A quantity above 0 cuts the text up to and including the "x" from the
    // name, and a price above 0 cuts the dash and the price; whatever does not count stays in the
    // name. "2x Chicken Burger - 5.50" loses both ends and leaves " Chicken Burger", with the
    // space after the "x" kept.
    void itemLines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("qty");
        QTest::addColumn<double>("price");
        // Decodes the literals as UTF-8, which the row with the pound sign depends on.
        const auto row = [](const char* tag, const char* line, const char* name, qint64 qty,
                            double price) {
            QTest::newRow(tag) << QString::fromUtf8(line) << QString::fromUtf8(name) << qty
                               << price;
        };
        row("quantity and price", "2x Chicken Burger - 5.50", " Chicken Burger", 2, 5.5);
        row("space before x", "2 x Chicken Burger - 5.50", " Chicken Burger", 2, 5.5);
        row("price only", "Chips - 2.00", "Chips", 0, 2.0);
        row("quantity only", "3x Sauce", " Sauce", 3, 0);
        // The second hyphen makes the price unreadable, so it is 0 and " - 1.50" stays in the
        // name; the quantity is still taken.
        row("hyphen in name", "1x Coca-Cola - 1.50", " Coca-Cola - 1.50", 1, 0);
        row("option after tilde", "2x Burger - 5.00~Extra cheese", " Burger", 2, 5.0);
        row("plain text", "Free drink", "Free drink", 0, 0);
        row("empty line", "", "", 0, 0);
        // The quantity is reported as -1, but as it is not above 0 the name keeps the whole line.
        row("negative quantity", "-1x Sauce - 0.50", "-1x Sauce - 0.50", -1, 0);
        row("no spaced dash", "2x Burger-5.00", " Burger", 2, 5.0);
        row("dash glued to price", "2x Burger -5.00", " Burger", 2, 5.0);
        // White space before the dash goes with the price, tabs included.
        row("tabs before dash", "2x Burger\t -5.00", " Burger", 2, 5.0);
        row("signed quantity", " +4 x Wrap - 3", " Wrap", 4, 3.0);
        row("unreadable quantity", "twox Wrap - 3.00", "twox Wrap", 0, 3.0);
        row("quantity with price zero", "2x Burger - 0.00", " Burger - 0.00", 2, 0);
        // Like the negative quantity, -2.0 is reported but nothing is cut from the name.
        row("negative price", "Refund - -2.00", "Refund - -2.00", 0, -2.0);
        row("price not a number", "Chips - nan", "Chips - nan", 0, 0);
        row("price infinite", "Chips - inf", "Chips - inf", 0, 0);
        // "NaN" and "Infinity" are unreadable prices (0), so a quantity takes the quantity rule.
        row("quantity, price NaN", "2x Burger - NaN", " Burger - NaN", 2, 0);
        row("quantity, price Infinity", "2x Burger - Infinity", " Burger - Infinity", 2, 0);
        row("price -Infinity", "Burger - -Infinity", "Burger - -Infinity", 0, 0);
        row("price with trailing text", "2x Wrap - 3.00 each", " Wrap - 3.00 each", 2, 0);
        // The line is cut at the tilde before the price is looked for, so the 2.00 behind it is
        // lost.
        row("tilde hides the price", "Chips~ - 2.00", "Chips", 0, 0);
        // Only a lower-case "x" marks a quantity, so the "2X" remains part of the name.
        row("upper-case X", "2X Burger - 5.00", "2X Burger", 0, 5.0);
        row("pound in name", "1x Pie £ - 4.25", " Pie £", 1, 4.25);
    }
    void itemLines() {
        QFETCH(QString, line);
        QFETCH(QString, name);
        QFETCH(qint64, qty);
        QFETCH(double, price);
        const QList<OrderItem> items = withItems(line).getOrderItems();
        // QCOMPARE returns from the test on failure, so items[0] is not reached with an empty
        // list.
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].name, name);
        QCOMPARE(items[0].qty, qty);
        QCOMPARE(items[0].price, price);
    }

    // Two <br> separators give three pieces. The last one is empty and still becomes an item, with
    // no name, quantity or price.
    void itemsTextGivesOneItemPerLine() {
        const QList<OrderItem> items =
            withItems(QStringLiteral("2x Burger - 5.00<br>Chips - 2.00<br>")).getOrderItems();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].name, QStringLiteral(" Burger"));
        QCOMPARE(items[1].name, QStringLiteral("Chips"));
        QCOMPARE(items[2].name, QString());
        QCOMPARE(items[2].qty, 0);
        QCOMPARE(items[2].price, 0.0);
    }

    void addressParts_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("two lines")
            << QStringLiteral("1 High St<br>Town")
            << QStringList{QStringLiteral("1 High St"), QStringLiteral("Town")};
        QTest::newRow("empty middle")
            << QStringLiteral("1 High St<br><br>Town")
            << QStringList{QStringLiteral("1 High St"), QString(), QStringLiteral("Town")};
        QTest::newRow("one line") << QStringLiteral("Flat 2")
                                  << QStringList{QStringLiteral("Flat 2")};
        // An empty address gives a list with one empty part, not an empty list. The field is set
        // even so, so this is not the missing-field case.
        QTest::newRow("empty") << QString() << QStringList{QString()};
        QTest::newRow("trailing") << QStringLiteral("A<br>")
                                  << QStringList{QStringLiteral("A"), QString()};
    }
    void addressParts() {
        QFETCH(QString, address);
        QFETCH(QStringList, parts);
        OrderModel order;
        order.delAdd = address;
        QCOMPARE(order.addressParts(), parts);
    }

    // Prices have two decimals and no thousands separator. Zero, negative and not-a-number prices
    // give a null string.
    void priceStr_data() {
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("text");
        QTest::newRow("4.5") << 4.5 << QStringLiteral("£4.50");
        QTest::newRow("5.5") << 5.5 << QStringLiteral("£5.50");
        QTest::newRow("whole") << 12.0 << QStringLiteral("£12.00");
        QTest::newRow("rounded up") << 1.006 << QStringLiteral("£1.01");
        QTest::newRow("rounded down") << 2.344 << QStringLiteral("£2.34");
        // 0.001 is above zero, so it is printed although it rounds to £0.00; the zero test applies
        // to the price before rounding.
        QTest::newRow("small") << 0.001 << QStringLiteral("£0.00");
        QTest::newRow("large") << 1234567.891 << QStringLiteral("£1234567.89");
        QTest::newRow("zero") << 0.0 << QString();
        QTest::newRow("negative") << -3.0 << QString();
        QTest::newRow("not a number") << qQNaN() << QString();
    }
    void priceStr() {
        QFETCH(double, price);
        QFETCH(QString, text);
        // The outer parentheses keep the commas inside the braces from being taken as separate
        // macro arguments.
        QCOMPARE((OrderItem{QString(), 1, price}.priceStr()), text);
        // The comparison above cannot tell a null string from an empty one, so nullness is checked
        // separately.
        QCOMPARE((OrderItem{QString(), 1, price}.priceStr().isNull()), text.isNull());
    }

    void qtyStr_data() {
        QTest::addColumn<qint64>("qty");
        QTest::addColumn<QString>("text");
        // A quantity of zero or less gives five spaces in place of the count, not an empty string.
        QTest::newRow("zero") << qint64(0) << QStringLiteral("     ");
        QTest::newRow("negative") << qint64(-2) << QStringLiteral("     ");
        QTest::newRow("one") << qint64(1) << QStringLiteral("1 x");
        QTest::newRow("twelve") << qint64(12) << QStringLiteral("12 x");
        QTest::newRow("large") << qint64(1000000) << QStringLiteral("1000000 x");
    }
    void qtyStr() {
        QFETCH(qint64, qty);
        QFETCH(QString, text);
        QCOMPARE((OrderItem{QString(), qty, 0}.qtyStr()), text);
    }

    // Both a space and a "T" may separate date and time, and fractions of a second are accepted.
    // 19:05:00 becomes "7:05 PM", and the text is taken as local time with no shift.
    void gettersReadTheirFields() {
        OrderModel order;
        order.order_time = QStringLiteral("2024-12-14 19:05:00");
        order.order_for_time = QStringLiteral("2024-12-14T20:30:00.123");
        QCOMPARE(order.orderPlacedAt(), QStringLiteral("7:05 PM"));
        QCOMPARE(order.orderDate(), QStringLiteral("Sat 14th Dec"));
        QCOMPARE(order.orderDueTime(), QStringLiteral("8:30 PM"));
        QCOMPARE(order.orderDateTime(),
                 QDateTime(QDate(2024, 12, 14), QTime(19, 5), Qt::LocalTime));
    }

    void gettersNeedTheirField_data() {
        // An index into the getters array of gettersNeedTheirField; the two orders must match.
        QTest::addColumn<int>("getter");
        QTest::addColumn<QString>("missing");
        QTest::newRow("getOrderItems") << 0 << QStringLiteral("items");
        QTest::newRow("addressParts") << 1 << QStringLiteral("delAdd");
        QTest::newRow("orderDateTime") << 2 << QStringLiteral("order_time");
        QTest::newRow("orderPlacedAt") << 3 << QStringLiteral("order_time");
        QTest::newRow("orderDate") << 4 << QStringLiteral("order_time");
        QTest::newRow("orderDueTime") << 5 << QStringLiteral("order_for_time");
    }
    void gettersNeedTheirField() {
        QFETCH(int, getter);
        QFETCH(QString, missing);
        // Every other field is present, so only the getter's own field can be the cause.
        json map = json::object();
        // The same readable date goes into every field, so the date getters cannot fail with a
        // FormatError for some other reason.
        for (const QString& key : keys)
            if (key != missing)
                map[key.toStdString()] = "2024-12-14 19:05:00";
        const OrderPtr order = OrderModel::fromJson(map, QString());
        const std::function<void()> getters[] = {
            [&] { order->getOrderItems(); }, [&] { order->addressParts(); },
            [&] { order->orderDateTime(); }, [&] { order->orderPlacedAt(); },
            [&] { order->orderDate(); },     [&] { order->orderDueTime(); }};
        // Only MissingValueError is caught, so another kind of exception also fails the test.
        try {
            getters[getter]();
            QFAIL("no error for a missing field");
        } catch (const MissingValueError& error) {
            // The error carries the JSON key of the field, not the name of the getter.
            QCOMPARE(error.field(), missing);
        }
    }

    void unreadableDateIsAFormatError() {
        OrderModel order;
        order.order_time = QStringLiteral("yesterday");
        // The form is right but there is no hour 25, so the range is checked as well as the
        // layout.
        order.order_for_time = QStringLiteral("2024-12-14 25:00:00");
        QVERIFY_THROWS_EXCEPTION(FormatError, order.orderPlacedAt());
        QVERIFY_THROWS_EXCEPTION(FormatError, order.orderDate());
        QVERIFY_THROWS_EXCEPTION(FormatError, order.orderDateTime());
        QVERIFY_THROWS_EXCEPTION(FormatError, order.orderDueTime());
    }

    // The rows fit a case-sensitive search for "proc" anywhere in the status: "in proc now"
    // counts, "Processing" does not.
    void isNew_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("isNew");
        QTest::newRow("processing") << QStringLiteral("processing") << true;
        QTest::newRow("inside") << QStringLiteral("in proc now") << true;
        QTest::newRow("upper case") << QStringLiteral("Processing") << false;
        QTest::newRow("accepted") << QStringLiteral("accepted") << false;
        QTest::newRow("completed") << QStringLiteral("completed") << false;
        QTest::newRow("empty") << QString(QLatin1String("")) << false;
        QTest::newRow("absent") << QString() << false;
    }
    void isNew() {
        QFETCH(QString, status);
        QFETCH(bool, isNew);
        OrderModel order;
        // A null status leaves the field unset, and isNew() must then answer false, where the
        // getters above throw.
        if (!status.isNull())
            order.order_status = status;
        QCOMPARE(order.isNew(), isNew);
    }
};

// No GUI is needed, so only a core application is created. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestOrderModel)
#include "test_order_model.moc"
