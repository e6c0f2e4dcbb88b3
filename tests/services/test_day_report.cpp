#include "services/day_report.h"
#include "support/sample_orders.h"

#include <QtTest>

using Json = nlohmann::ordered_json;

namespace {

const QDate day(2024, 12, 14);

QDateTime on(const char* time) {
    return QDateTime(day, QTime::fromString(QString::fromLatin1(time)));
}

// One entry placed at `placed` (nullptr: no readable placing time, first seen at `seen`).
HistoryEntry entry(const char* id, const char* placed, const Json& values,
                   const char* accepted = nullptr, const char* seen = "20:00:00") {
    Json overrides = values;
    HistoryEntry result;
    const QString orderTime =
        placed ? on(placed).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("?");
    result.orderId = QString::fromLatin1(id);
    result.sourceUrl = QStringLiteral("https://shop.test");
    result.wire = QString::fromStdString(
        SampleOrders::json(result.orderId, QStringLiteral("accepted"), orderTime, overrides)
            .dump());
    result.placedAt = placed ? on(placed) : QDateTime();
    result.firstSeenAt = on(seen);
    result.acceptedAt = accepted ? on(accepted) : QDateTime();
    return result;
}

Json paid(const char* payment, const char* fulfilment, const char* total) {
    Json values{{"delivery_collection", fulfilment}, {"order_total", total}};
    values["payment_method"] = payment ? Json(payment) : Json(nullptr);
    return values;
}

struct Figures {
    int orders = 0;
    qint64 total = 0;
    int unreadable = 0;
    // pence and count of: cash, card, other payment, delivery, collection, other fulfilment
    std::array<DayReport::Share, 6> shares{};
    int accepted = 0;
    qint64 averageSeconds = -1;
    QMap<int, int> hours;
};

} // namespace

Q_DECLARE_METATYPE(Figures)
Q_DECLARE_METATYPE(HistoryEntry)

class TestDayReport : public QObject {
    Q_OBJECT

private slots:
    void figures_data() {
        QTest::addColumn<QList<HistoryEntry>>("entries");
        QTest::addColumn<Figures>("expected");

        QTest::newRow("no orders") << QList<HistoryEntry>{} << Figures{};

        // The fixture day, worked out by hand: 12.40 + 23.55 + 8.05 + 15.00 = 59.00; accept
        // times 240 s, 600 s, 210 s, mean 350 s.
        QTest::newRow("fixture day")
            << QList<HistoryEntry>{
                   entry("F-1", "11:05:00", paid("Cash", "Collection", "12.40"), "11:09:00"),
                   entry("F-2", "11:40:00", paid("Card", "Delivery", "23.55"), "11:50:00"),
                   entry("F-3", "12:15:00", paid("card ", "Delivery", "8.05")),
                   entry("F-4", "18:30:00", paid("PayPal", "Collection", "15.00"), "18:33:30"),
                   entry("F-5", "18:45:00", paid(nullptr, "Table", "abc")),
               }
            << Figures{5,
                       5900,
                       1,
                       {{{1, 1240}, {2, 3160}, {2, 1500}, {2, 3160}, {2, 2740}, {1, 0}}},
                       3,
                       350,
                       {{11, 2}, {12, 1}, {18, 2}}};

        QTest::newRow("spelling of kinds")
            << QList<HistoryEntry>{
                   entry("S-1", "09:00:00", paid(" CASH ", " delivery ", "1.00")),
                   entry("S-2", "09:10:00", paid("Credit card", "COLLECTION", "2.00")),
                   entry("S-3", "09:20:00", paid("Cash on delivery", "Deliver", "4.00")),
               }
            << Figures{3,
                       700,
                       0,
                       {{{1, 100}, {1, 200}, {1, 400}, {1, 100}, {1, 200}, {1, 400}}},
                       0,
                       -1,
                       {{9, 3}}};

        // Without a readable placing time: counted at the hour first seen, not in the mean.
        QTest::newRow("unreadable placing time")
            << QList<HistoryEntry>{
                   entry("U-1", nullptr, paid("Card", "Delivery", "10.00"), "21:00:00",
                         "20:40:00"),
                   entry("U-2", "20:10:00", paid("Card", "Delivery", "0.99"), "20:10:01"),
               }
            << Figures{2,
                       1099,
                       0,
                       {{{0, 0}, {2, 1099}, {0, 0}, {2, 1099}, {0, 0}, {0, 0}}},
                       1,
                       1,
                       {{20, 2}}};

        QTest::newRow("mean rounds to whole seconds")
            << QList<HistoryEntry>{
                   entry("R-1", "10:00:00", paid("Cash", "Delivery", "5"), "10:01:00"),
                   entry("R-2", "10:00:00", paid("Cash", "Delivery", "5"), "10:01:01"),
               }
            << Figures{2,
                       1000,
                       0,
                       {{{2, 1000}, {0, 0}, {0, 0}, {2, 1000}, {0, 0}, {0, 0}}},
                       2,
                       61,
                       {{10, 2}}};
    }

    void figures() {
        QFETCH(QList<HistoryEntry>, entries);
        QFETCH(Figures, expected);
        const DayReport report = DayReport::of(day, entries);
        QCOMPARE(report.day, day);
        QCOMPARE(report.orders, expected.orders);
        QCOMPARE(report.totalPence, expected.total);
        QCOMPARE(report.unreadableTotals, expected.unreadable);
        const std::array<const DayReport::Share*, 6> shares{
            &report.cash,     &report.card,       &report.otherPayment,
            &report.delivery, &report.collection, &report.otherFulfilment};
        for (size_t i = 0; i < shares.size(); ++i) {
            QCOMPARE(shares[i]->orders, expected.shares[i].orders);
            QCOMPARE(shares[i]->pence, expected.shares[i].pence);
        }
        QCOMPARE(report.accepted, expected.accepted);
        QCOMPARE(report.averageAcceptSeconds.value_or(-1), expected.averageSeconds);
        for (int hour = 0; hour < 24; ++hour)
            QCOMPARE(report.ordersPerHour[static_cast<size_t>(hour)], expected.hours.value(hour));
    }

    void amountTexts_data() {
        QTest::addColumn<qint64>("pence");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("£0.00");
        QTest::newRow("pence only") << qint64(5) << QStringLiteral("£0.05");
        QTest::newRow("pounds") << qint64(5900) << QStringLiteral("£59.00");
        QTest::newRow("large") << qint64(123456789) << QStringLiteral("£1234567.89");
        QTest::newRow("negative") << qint64(-120) << QStringLiteral("-£1.20");
    }

    void amountTexts() {
        QFETCH(qint64, pence);
        QFETCH(QString, text);
        QCOMPARE(penceText(pence), text);
    }

    void durationTexts_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(-1) << QStringLiteral("—");
        QTest::newRow("seconds") << qint64(35) << QStringLiteral("35 s");
        QTest::newRow("minutes") << qint64(350) << QStringLiteral("5 min 50 s");
        QTest::newRow("minute and a second") << qint64(61) << QStringLiteral("1 min 01 s");
        QTest::newRow("hours") << qint64(3720) << QStringLiteral("1 h 02 min");
    }

    void durationTexts() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(durationText(seconds < 0 ? std::nullopt : std::optional<qint64>(seconds)), text);
    }
};

QTEST_GUILESS_MAIN(TestDayReport)
#include "test_day_report.moc"
