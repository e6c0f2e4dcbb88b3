/*
 * Plays days of orders into an OrderHistory by moving a fixed clock to each event and then
 * reporting it. Both public recorders describe orders as rows and pass them one at a time to
 * record, which builds the order's JSON, reports it as received and, where the row has an
 * acceptance time, marks it accepted. They then wait for the history to be flushed and leave the
 * clock at an evening hour. The history is meant to run on the same clock that is passed in.
 */
#include "support/history_fixture.h"

#include "services/order_history.h"
#include "support/sample_orders.h"

#include <array>

namespace HistoryFixture {

namespace {

using Json = nlohmann::ordered_json;

// Holds bare pointers and owns nothing, so the texts must live until record returns.
struct Row {
    const char* id;
    const char* placed;
    const char* payment; // nullptr: no value
    const char* fulfilment;
    const char* total;
    const char* accepted; // nullptr: not accepted
    const char* name;
    const char* tel;
};

// Row F-1 is placed at 11:05:00 and wanted 45 minutes later, at 11:50:00; the clock reads 11:05:20
// when it is received and 11:09:00 when it is accepted.
void record(OrderHistory& history, FixedClock& clock, const QDate& day, const Row& row) {
    const QDateTime placed(day, QTime::fromString(QString::fromLatin1(row.placed)));
    Json overrides{
        {"customer_name", row.name},
        {"customer_tel", row.tel},
        {"delivery_collection", row.fulfilment},
        {"order_total", row.total},
        {"order_for_time",
         placed.addSecs(45 * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()}};
    // A null pointer must become an explicit JSON null here, as a JSON string cannot be built from
    // it.
    overrides["payment_method"] = row.payment ? Json(row.payment) : Json(nullptr);
    const Json order =
        SampleOrders::json(QString::fromLatin1(row.id), QStringLiteral("processing"),
                           placed.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), overrides);
    clock.set(placed.addSecs(20));
    history.recordReceived(Json::array({order}), shopUrl);
    if (row.accepted) {
        clock.set(QDateTime(day, QTime::fromString(QString::fromLatin1(row.accepted))));
        // The model comes from the same JSON and shop URL as the received order, so both reports
        // speak of the same order.
        history.markAccepted(*OrderModel::fromJson(order, shopUrl));
    }
}

} // namespace

QDate fixtureDay() {
    return {2024, 12, 14};
}

// The expected figures in the header depend on these rows, so a changed row means computing them
// again. F-3 has a trailing space in its payment, and F-5 has no payment and a total that is not a
// number.
void recordFixtureDay(OrderHistory& history, FixedClock& clock) {
    const std::array<Row, 5> rows{{
        {"F-1", "11:05:00", "Cash", "Collection", "12.40", "11:09:00", "Amelia Hart",
         "07700 900123"},
        {"F-2", "11:40:00", "Card", "Delivery", "23.55", "11:50:00", "Bob Stone", "07700 900555"},
        {"F-3", "12:15:00", "card ", "Delivery", "8.05", nullptr, "Chloe Price", "07700 900777"},
        {"F-4", "18:30:00", "PayPal", "Collection", "15.00", "18:33:30", "Dev Patel",
         "07700 900888"},
        {"F-5", "18:45:00", nullptr, "Table", "abc", nullptr, "Ella Moss", "07700 900999"},
    }};
    // The earlier day goes first, so the clock runs forward. The customer is the same as in F-1.
    record(
        history, clock, fixtureDay().addDays(-1),
        {"F-0", "19:00:00", "Card", "Delivery", "30.00", nullptr, "Amelia Hart", "07700 900123"});
    for (const Row& row : rows)
        record(history, clock, fixtureDay(), row);
    history.flush().waitForFinished();
    clock.set(QDateTime(fixtureDay(), QTime(20, 0)));
}

void recordDemoDay(OrderHistory& history, FixedClock& clock, const QDate& day) {
    static const std::array<const char*, 12> names{
        "Amelia Hart", "Bob Stone",  "Chloe Price", "Dev Patel",   "Ella Moss",  "Finn Clarke",
        "Grace Lee",   "Harry Wood", "Isla Green",  "Jack Turner", "Kara Singh", "Liam Walsh"};
    // Orders per half hour from 11:00, shaped like a take-away's lunch and evening.
    static const std::array<int, 24> perHalfHour{1, 1, 2, 3, 2, 1, 1, 0, 0, 1, 0, 1,
                                                 1, 2, 3, 4, 5, 5, 4, 3, 2, 2, 1, 1};
    int serial = 0;
    for (int slot = 0; slot < static_cast<int>(perHalfHour.size()); ++slot) {
        for (int k = 0; k < perHalfHour[static_cast<size_t>(slot)]; ++k) {
            ++serial;
            // Orders in a slot are 7 minutes apart, starting one minute in. Slot 16 begins at
            // 19:00 and its fifth order falls at 19:29; a sixth would land at 19:36, in the next
            // slot.
            const QTime placed = QTime(11, 0).addSecs(slot * 1800 + k * 420 + 60);
            // Acceptance follows 90 to 509 seconds after placing: order 1 is placed at 11:01:00
            // and accepted 143 seconds later, at 11:03:23.
            const QTime accepted = placed.addSecs(90 + (serial * 53) % 420);
            const QString id = QStringLiteral("D-%1").arg(1000 + serial);
            const QString tel =
                QStringLiteral("07700 900%1").arg(100 + serial * 7 % 900, 3, 10, QLatin1Char('0'));
            // Pounds run from 9 to 31 and pence are padded to two digits: order 1 costs 16.35 and
            // order 3 costs 30.05.
            const QString total = QStringLiteral("%1.%2")
                                      .arg(9 + serial * 7 % 23)
                                      .arg(serial * 35 % 100, 2, 10, QLatin1Char('0'));
            const QByteArray placedText = placed.toString(QStringLiteral("HH:mm:ss")).toLatin1();
            const QByteArray acceptedText =
                accepted.toString(QStringLiteral("HH:mm:ss")).toLatin1();
            // These byte arrays need names of their own: the row points into them, and temporaries
            // would be gone before record reads it.
            const QByteArray idText = id.toLatin1();
            const QByteArray telText = tel.toLatin1();
            const QByteArray totalText = total.toLatin1();
            // Remainders of the serial give a fixed mix, so each run records the same day: two in
            // five pay cash, five in nine are deliveries, and orders 11, 22, 33 and 44 are not
            // accepted.
            const Row row{idText.constData(),
                          placedText.constData(),
                          serial % 5 < 2 ? "Cash" : "Card",
                          serial % 9 < 5 ? "Delivery" : "Collection",
                          totalText.constData(),
                          serial % 11 == 0 ? nullptr : acceptedText.constData(),
                          names[static_cast<size_t>(serial) % names.size()],
                          telText.constData()};
            record(history, clock, day, row);
        }
    }
    history.flush().waitForFinished();
    clock.set(QDateTime(day, QTime(23, 0)));
}

} // namespace HistoryFixture
