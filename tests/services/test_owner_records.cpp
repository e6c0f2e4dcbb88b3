// The owner's records made from a history written through the real history service: the day's
// closing figures against a table worked out by hand, the day report as PDF and on paper, the
// orders as CSV read back by Python's csv module, and customers' details removed after the
// retention time or on request.
#include "services/day_close_report.h"
#include "services/day_report_pdf.h"
#include "services/day_report_printing.h"
#include "services/history_database.h"
#include "services/order_history.h"
#include "services/orders_csv.h"
#include "services/print_tickets.h"
#include "services/retention_schedule.h"
#include "support/await.h"
#include "support/fixed_clock.h"
#include "support/pdf_reader.h"
#include "support/sample_orders.h"
#include "support/stdout_capture.h"
#include "support/test_data_dir.h"

#ifndef Q_OS_WIN
#include "platform/cups_printing_service.h"
#include "support/cups_queue.h"
#include "support/socket_printer.h"
#endif

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using Json = nlohmann::ordered_json;

namespace {

// Addresses double as the `shop` value that sections, entries and CSV rows are compared with. The
// closing report is expected to list this shop first, which is why the data rows below use section
// 0 for it and 1 for `shopB`.
const QString shopA = QStringLiteral("https://a.shop.test");
const QString shopB = QStringLiteral("https://b.shop.test");
// Times in the tests are counted from this day, but the order rows and the expected texts, such as
// "Wednesday 16 December 2026", spell it out. Moving it means changing those as well.
const QDate closingDay(2026, 12, 16);

// Blocks the calling thread without running its event loop, so it suits futures whose work is
// finished elsewhere. The tests use `await` where the work needs events delivered here. An
// exception stored in the future is thrown out of this call and fails the test.
template <typename T> T resultOf(QFuture<T> future) {
    future.waitForFinished();
    return future.result();
}

// One order as the shop would send it, plus what the test then does with it. The id, status and
// times are read as Latin-1 and must stay ASCII; the name is read as UTF-8 and may carry accents.
struct DayRow {
    QString shop;
    const char* id;
    const char* placed;
    const char* status;
    const char* payment;
    const char* fulfilment;
    const char* total;
    // Says whether `recordDay` marks the order accepted at the station. It is separate from the
    // status text: a "completed" order counts as accepted only because this is set.
    bool accepted;
    const char* name;
    const char* tel;
};

// The hand-worked day (2026-12-16) and one order on each side of it.
//   shop A  A-1 11:00 completed  Cash   Collection 12.40 accepted
//           A-2 11:30 accepted   Card   Delivery   23.55 accepted
//           A-3 12:10 processing PayPal Delivery    8.05
//           A-4 12:40 Cancelled  Card   Collection 15.00
//           A-5 13:05 completed  "cash " Delivery   6.99 accepted
//   shop B  B-1 18:00 completed  Card   Collection 20.00 accepted
//           B-2 18:20 processing Cash   Delivery    9.50
const QList<DayRow>& dayRows() {
    // Built on the first call and shared from then on, so callers can loop over the reference
    // without copying. The rows stand in order of time within a shop, and "cash " keeps its
    // trailing space on purpose: it must be counted under Cash.
    static const QList<DayRow> rows{
        {shopA, "A-0", "2026-12-15 21:00:00", "completed", "Card", "Delivery", "40.00", true,
         "Zoë Adams", "07700 900111"},
        {shopA, "A-1", "2026-12-16 11:00:00", "completed", "Cash", "Collection", "12.40", true,
         "Zoë Adams", "07700 900111"},
        {shopA, "A-2", "2026-12-16 11:30:00", "accepted", "Card", "Delivery", "23.55", true,
         "Bob Stone", "07700 900222"},
        {shopA, "A-3", "2026-12-16 12:10:00", "processing", "PayPal", "Delivery", "8.05", false,
         "Chloe Price", "07700 900333"},
        {shopA, "A-4", "2026-12-16 12:40:00", "Cancelled", "Card", "Collection", "15.00", false,
         "Dev Patel", "07700 900444"},
        {shopA, "A-5", "2026-12-16 13:05:00", "completed", "cash ", "Delivery", "6.99", true,
         "Ella Moss", "07700 900555"},
        {shopB, "B-1", "2026-12-16 18:00:00", "completed", "Card", "Collection", "20.00", true,
         "Zoë Adams", "07700 900111"},
        {shopB, "B-2", "2026-12-16 18:20:00", "processing", "Cash", "Delivery", "9.50", false,
         "Finn Clarke", "07700 900666"},
        {shopB, "B-3", "2026-12-17 09:00:00", "processing", "Cash", "Delivery", "5.00", false,
         "Grace Lee", "07700 900777"},
    };
    return rows;
}

// Gives the same JSON for a row each time, so the erasure test can send an order again exactly as
// it first came. The 0.50 discount is not taken off the takings: the expected sums add up
// `order_total` alone.
Json dayOrder(const DayRow& row) {
    return SampleOrders::json(QString::fromLatin1(row.id), QString::fromLatin1(row.status),
                              QString::fromLatin1(row.placed),
                              Json{{"customer_name", row.name},
                                   {"customer_tel", row.tel},
                                   {"payment_method", row.payment},
                                   {"delivery_collection", row.fulfilment},
                                   {"order_total", row.total},
                                   {"discount_value", "0.50"}});
}

// Replays the table through the history service, moving the shared clock along, so received and
// accepted times follow from the placed times. On return the clock stands at 2026-12-17 09:00:30,
// half a minute after B-3, so a test that depends on the present time must set it again.
void recordDay(OrderHistory& history, FixedClock& clock) {
    for (const DayRow& row : dayRows()) {
        const QDateTime placed = QDateTime::fromString(QString::fromLatin1(row.placed),
                                                       QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The clock has to move before the call, because the service is given no time of its own:
        // an order placed at 11:00:00 is received at 11:00:30 and, where accepted, marked so at
        // 11:02:00.
        clock.set(placed.addSecs(30));
        const Json order = dayOrder(row);
        history.recordReceived(Json::array({order}), row.shop);
        if (row.accepted) {
            clock.set(placed.addSecs(120));
            // Parsed from the same JSON and shop as the received order, so the mark falls on that
            // record and not on a different one.
            history.markAccepted(*OrderModel::fromJson(order, row.shop));
        }
    }
    // Waits until the writes are done, so a test can query or open the file straight after this
    // function.
    history.flush().waitForFinished();
}

using Count = DayCloseSection::Count;

// The figures of one section, as the table gives them.
struct Expected {
    // Counts cancelled orders too: 5 for shop A, of which 4 bring takings.
    int orders;
    // Pairs of status text and number of orders. Their order here does not matter, as the test
    // looks them up by name.
    QList<std::pair<QString, int>> statuses;
    int cancelled;
    // Orders whose totals go into the takings and the average, which leaves out cancelled ones: 7
    // - 1 = 6 for all shops.
    int takingsOrders;
    // In pence, so sums are exact: 50.99 is 5099.
    qint64 takings;
    QList<Count> payments;
    Count collection;
    Count delivery;
    // A cancelled order that was never accepted counts here too: for shop A these are A-3 and A-4.
    int notAccepted;
    // In pence, rounded to the nearest with halves going up: 8049 / 6 = 1341.5 gives 1342.
    qint64 average;
    // Local time of day as "HH:mm". The first and last orders are taken from the placed times, not
    // from when the station received them.
    QString first;
    QString last;
};

// A connection of the test's own to the history file.
class RawFile {
public:
    // The name must differ from other open connections, because Qt replaces a connection that is
    // added under a name already in use. The local handle is gone when the constructor ends; later
    // calls fetch it again by name.
    RawFile(const QString& path, const QString& name) : m_name(name) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        m_open = db.open();
    }
    // The handle used for closing is a temporary that dies with its statement. `removeDatabase`
    // needs that, as Qt warns and breaks remaining queries when a handle is still alive. This is
    // also why the class stores the name and not a `QSqlDatabase`.
    ~RawFile() {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool isOpen() const { return m_open; }
    // The `false` stops Qt from opening the connection again by itself, so a file that failed to
    // open makes the statement fail here.
    bool exec(const QString& sql) const {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        return query.exec(sql);
    }
    // First column of the first row. A statement that fails and one without rows both give an
    // invalid QVariant, which `toInt()` turns into 0.
    QVariant value(const QString& sql) const {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.exec(sql) || !query.next())
            return {};
        return query.value(0);
    }

private:
    QString m_name;
    bool m_open = false;
};

// What an order keeps that is not the customer's: equal before and after their details go.
QStringList figuresOf(const QList<HistoryEntry>& entries) {
    // One line of text per order, with an absent field written as empty, so two lists can be
    // compared whole and a failure shows which order changed. The lines keep the order of the
    // entries, so both lists must come from the same query.
    QStringList figures;
    for (const HistoryEntry& entry : entries) {
        const OrderPtr order = entry.order();
        figures.append(QStringList{
            entry.sourceUrl, entry.orderId, entry.placedAt.toString(Qt::ISODate),
            entry.acceptedAt.toString(Qt::ISODate), order->order_total.value_or(QString()),
            order->payment_method.value_or(QString()), order->order_status.value_or(QString()),
            order->items.value_or(QString())}
                           .join(QLatin1Char('|')));
    }
    return figures;
}

// True as soon as one of the four fields is still set, so a clearing that misses a single one is
// noticed. Items, totals and times are left to `figuresOf`.
bool holdsPersonal(const HistoryEntry& entry) {
    const OrderPtr order = entry.order();
    return order->customer_name || order->customer_tel || order->delAdd || order->order_note;
}

} // namespace

// Lets QTest carry the struct in a data column. The macro specialises a Qt template and so has to
// stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Expected)

class TestOwnerRecords : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared with the history service, so a test that sets the time here changes what the service
    // takes as now.
    std::shared_ptr<FixedClock> m_clock;

    QString path() const { return m_dir->filePath(QStringLiteral("history.sqlite")); }
    // Opens the file in the directory made by `init`. A test calls it once and lets the result go
    // before it writes to the file through a connection of its own.
    std::unique_ptr<OrderHistory> open() { return std::make_unique<OrderHistory>(path(), m_clock); }

private slots:
    // QTest runs this before each test and before each data row, so every row starts with an empty
    // directory and no history. Replacing `m_dir` deletes the directory of the run before.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_clock = std::make_shared<FixedClock>(QDateTime(closingDay, QTime(8, 0)));
    }

    // QTest calls this first and then runs the test of the same name once per row, so the day is
    // recorded anew for each section.
    void closingFiguresMatchTheHandWorkedTable_data() {
        QTest::addColumn<int>("section"); // index in shops(), or -1 for the total
        QTest::addColumn<QString>("shop");
        QTest::addColumn<Expected>("expected");
        // 12.40 + 23.55 + 8.05 + 6.99 = 50.99 over 4 orders: 12.7475 -> 12.75.
        QTest::newRow("shop A")
            << 0 << shopA
            << Expected{5,
                        {{"completed", 2}, {"accepted", 1}, {"processing", 1}, {"Cancelled", 1}},
                        1,
                        4,
                        5099,
                        {{"Cash", 2, 1939}, {"Card", 1, 2355}, {"PayPal", 1, 805}},
                        {"Collection", 1, 1240},
                        {"Delivery", 3, 3859},
                        2,
                        1275,
                        "11:00",
                        "13:05"};
        // 20.00 + 9.50 = 29.50 over 2 orders is 14.75 exactly, with nothing to round. B-2 is the
        // one not accepted.
        QTest::newRow("shop B") << 1 << shopB
                                << Expected{2,
                                            {{"completed", 1}, {"processing", 1}},
                                            0,
                                            2,
                                            2950,
                                            {{"Card", 1, 2000}, {"Cash", 1, 950}},
                                            {"Collection", 1, 2000},
                                            {"Delivery", 1, 950},
                                            1,
                                            1475,
                                            "18:00",
                                            "18:20"};
        // 80.49 over 6 orders: 13.415 -> 13.42.
        QTest::newRow("all shops")
            << -1 << QString()
            << Expected{7,
                        {{"completed", 3}, {"accepted", 1}, {"processing", 2}, {"Cancelled", 1}},
                        1,
                        6,
                        8049,
                        {{"Cash", 3, 2889}, {"Card", 2, 4355}, {"PayPal", 1, 805}},
                        {"Collection", 2, 3240},
                        {"Delivery", 4, 4809},
                        3,
                        1342,
                        "11:00",
                        "18:20"};
    }

    void closingFiguresMatchTheHandWorkedTable() {
        QFETCH(int, section);
        QFETCH(QString, shop);
        QFETCH(Expected, expected);
        auto history = open();
        recordDay(*history, *m_clock);
        const DayCloseReport report = resultOf(history->dayCloseReport(closingDay));
        QCOMPARE(report.day, closingDay);
        QCOMPARE(report.shops.size(), 2);
        // Refers into `report` without a copy, so the report must stay alive for the checks below.
        const DayCloseSection& figures = section < 0 ? report.total : report.shops.at(section);
        QCOMPARE(figures.shop, shop);
        QCOMPARE(figures.orders, expected.orders);
        // The equal sizes together with the lookups by name rule out an extra status, such as one
        // split off by a different spelling, without fixing the order of the list.
        QCOMPARE(figures.byStatus.size(), expected.statuses.size());
        for (const auto& [name, orders] : expected.statuses)
            QCOMPARE(DayCloseSection::find(figures.byStatus, name).orders, orders);
        QCOMPARE(figures.cancelled, expected.cancelled);
        QCOMPARE(figures.takingsOrders, expected.takingsOrders);
        QCOMPARE(figures.takingsPence, expected.takings);
        QCOMPARE(figures.byPayment.size(), expected.payments.size());
        for (const Count& payment : expected.payments) {
            // The name found is compared as well as the figures. A-1 "Cash" and A-5 "cash " must
            // come back as one entry called "Cash" with 2 orders and 12.40 + 6.99 = 19.39.
            const Count found = DayCloseSection::find(figures.byPayment, payment.name);
            QCOMPARE(found.name, payment.name);
            QCOMPARE(found.orders, payment.orders);
            QCOMPARE(found.pence, payment.pence);
        }
        QCOMPARE(figures.collection.orders, expected.collection.orders);
        QCOMPARE(figures.collection.pence, expected.collection.pence);
        QCOMPARE(figures.delivery.orders, expected.delivery.orders);
        QCOMPARE(figures.delivery.pence, expected.delivery.pence);
        // The rows know only Collection and Delivery, so an order landing here was put in the
        // wrong group.
        QCOMPARE(figures.otherFulfilment.orders, 0);
        QCOMPARE(figures.notAccepted, expected.notAccepted);
        // The average is optional. Comparing it with a filled optional also fails when no average
        // was given at all.
        QCOMPARE(figures.averagePence, std::optional<qint64>(expected.average));
        QCOMPARE(figures.first.toLocalTime().toString(QStringLiteral("HH:mm")), expected.first);
        QCOMPARE(figures.last.toLocalTime().toString(QStringLiteral("HH:mm")), expected.last);
        QCOMPARE(figures.unreadableTotals, 0);
    }

    // The day after the closing day holds B-3 alone, worth 5.00. With one shop the total bears
    // that shop's name, and the PDF leaves out the "All shops" heading that would repeat the same
    // figures.
    void oneShopHasNoSeparateTotal() {
        auto history = open();
        recordDay(*history, *m_clock);
        const DayCloseReport report = resultOf(history->dayCloseReport(closingDay.addDays(1)));
        QCOMPARE(report.shops.size(), 1);
        QCOMPARE(report.total.shop, shopB);
        QCOMPARE(report.total.takingsPence, 500);
        const QStringList lines = pdfLines(buildDayReportPdf(report, ReceiptPaper::Roll80), 1);
        QVERIFY(!lines.contains(QStringLiteral("All shops")));
        QVERIFY2(lines.contains(QStringLiteral("Takings £5.00")), qPrintable(lines.join('\n')));
    }

    // Widths are in PDF points, 72 to the inch. 80 mm is 226.77 points and 58 mm is 164.41; the
    // rolls are expected at a tenth of a point, 226.8 and 164.4.
    void dayReportPdfShowsTheFigures_data() {
        QTest::addColumn<ReceiptPaper>("paper");
        QTest::addColumn<double>("width");
        QTest::newRow("80 mm roll") << ReceiptPaper::Roll80 << 226.8;
        QTest::newRow("58 mm roll") << ReceiptPaper::Roll58 << 164.4;
        QTest::newRow("A4") << ReceiptPaper::A4 << 595.28;
    }

    void dayReportPdfShowsTheFigures() {
        QFETCH(ReceiptPaper, paper);
        QFETCH(double, width);
        auto history = open();
        recordDay(*history, *m_clock);
        const QByteArray pdf =
            buildDayReportPdf(resultOf(history->dayCloseReport(closingDay)), paper);
        const QList<QSizeF> sizes = pdfPageSizes(pdf);
        // A receipt roll has no page length, so the report must stay on one page there. On A4 it
        // may run on, and the lines of the pages are joined before the search.
        QVERIFY(paper == ReceiptPaper::A4 || sizes.size() == 1);
        // Compared as whole hundredths of a point, so tiny floating-point differences do not
        // matter.
        QCOMPARE(qRound(sizes.first().width() * 100), qRound(width * 100));
        QStringList lines;
        for (int page = 1; page <= sizes.size(); ++page)
            lines += pdfLines(pdf, page);
        const QString text = lines.join(QLatin1Char('\n'));
        // Each section in turn: shop A, shop B, then all shops.
        const QStringList wanted{
            "Day report",
            "Wednesday 16 December 2026",
            "https://a.shop.test",
            "Orders 5",
            "Cancelled 1",
            "First order 11:00",
            "Last order 13:05",
            "Not accepted 2",
            "Takings £50.99",
            "Cash 2 £19.39",
            "Card 1 £23.55",
            "PayPal 1 £8.05",
            "Collection 1 £12.40",
            "Delivery 3 £38.59",
            "Average order £12.75",
            "https://b.shop.test",
            "Orders 2",
            "Takings £29.50",
            "Average order £14.75",
            "All shops",
            "Orders 7",
            "completed 3",
            "processing 2",
            "Not accepted 3",
            "Takings £80.49",
            "Cash 3 £28.89",
            "Card 2 £43.55",
            "Collection 2 £32.40",
            "Delivery 4 £48.09",
            "Average order £13.42",
        };
        // Each search starts after the line found before it, so the texts must appear in this
        // order. That ties repeated labels to their section: "Takings £29.50" is only accepted
        // below the address of shop B. Lines not listed may stand in between.
        qsizetype from = 0;
        for (const QString& line : wanted) {
            const qsizetype at = lines.indexOf(line, from);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("no \"%1\" after line %2 in:\n%3")
                                             .arg(line)
                                             .arg(from)
                                             .arg(text)));
            from = at + 1;
        }
        // Figures only: no customer is named on the report.
        for (const DayRow& row : dayRows()) {
            QVERIFY(!text.contains(QString::fromUtf8(row.name)));
            QVERIFY(!text.contains(QString::fromLatin1(row.tel)));
        }
        // Only the 80 mm row keeps its pages as pictures to look at.
        if (paper == ReceiptPaper::Roll80)
            saveReviewPages(pdf, QStringLiteral("day-report-80mm"));
    }

    // The same awkward values go in through the history service and come out through another CSV
    // reader, so mistakes in quoting cannot cancel out between a writer and a reader of our own.
    void csvReadsBackThroughPythonsCsvModule() {
        auto history = open();
        // Awkward texts in every field a source fills; the names are not exported at all.
        const QList<std::pair<const char*, Json>> orders{
            {"C-1", Json{{"customer_name", "=1+1"},
                         {"payment_method", "=1+1"},
                         {"order_status", "Say \"hi\", then go"},
                         {"delivery_collection", "Zoë's, line one\nline two"},
                         {"order_total", "12.40"},
                         {"discount_value", "0.10"}}},
            {"+44-C-2", Json{{"customer_name", "Zoë \"Z\" Adams, Jr."},
                             {"payment_method", "@SUM(A1)"},
                             {"order_status", "-2+3"},
                             {"delivery_collection", "\tTab"},
                             {"order_total", "0.29"},
                             {"discount_value", "1.005e1"}}},
            {"C-3", Json{{"customer_name", "Line\nbreak"},
                         {"payment_method", "\rCR"},
                         {"order_status", "completed"},
                         {"delivery_collection", "Collection"},
                         {"order_total", "abc"},
                         {"discount_value", "-1.20"}}},
        };
        int minute = 0;
        for (const auto& [id, values] : orders) {
            // `minute` grows before it is formatted, with two digits and a leading zero, so the
            // orders are placed at 19:05, 19:10 and 19:15. That is also the order of the rows
            // expected below.
            const QString placed =
                QStringLiteral("2026-12-16 19:%1:00").arg(minute += 5, 2, 10, QLatin1Char('0'));
            // A copy, because the list is constant. The values handed over replace the "x" given
            // as status, as the expected rows show.
            Json due = values;
            due["order_for_time"] = "2026-12-16 19:30:00";
            history->recordReceived(
                Json::array({SampleOrders::json(QString::fromLatin1(id), QStringLiteral("x"),
                                                placed, due)}),
                shopA);
        }
        // This time must turn up in the last column of C-1 alone; the other two orders are never
        // printed and have an empty cell there.
        m_clock->set(QDateTime(closingDay, QTime(19, 30, 15)));
        // The order handed over shares only its shop, number and placed time with the recorded
        // one. Its status "x" must not reach the export, which still expects the first status.
        history->markPrinted(*SampleOrders::order(QStringLiteral("C-1"), QStringLiteral("x"),
                                                  QStringLiteral("2026-12-16 19:05:00"), Json(),
                                                  shopA));
        // Nothing is flushed here, unlike in `recordDay`, so the test also relies on a query
        // seeing the writes asked for before it.
        const QByteArray bytes =
            OrdersCsv::fileBytes(resultOf(history->ordersOfDays(closingDay, closingDay)));
        // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding; without
        // it "Zoë" may be shown garbled.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(!bytes.contains("Zo\xC3\xAB \"Z\""));

        const QString file = m_dir->filePath(QStringLiteral("orders.csv"));
        {
            // The file object lives only in this block, so it is flushed and closed before Python
            // opens the file.
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        QProcess python;
        // `newline=''` hands line breaks to the csv module untouched; otherwise the "\r" inside a
        // cell would be read as "\n". `utf-8-sig` drops the byte order mark, which would else
        // stick to the first header. `json.dumps` writes plain ASCII, so the console's encoding
        // plays no part.
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import csv, json, sys\n"
                                     "with open(sys.argv[1], newline='', encoding='utf-8-sig') "
                                     "as f:\n"
                                     "    print(json.dumps(list(csv.reader(f))))\n"),
                      file});
        // Also false when Python could not be started, not just when it takes longer than a
        // minute.
        QVERIFY(python.waitForFinished(60000));
        QCOMPARE(python.exitCode(), 0);
        const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
        const auto row = [&rows](int index) {
            QStringList fields;
            for (const QJsonValue& value : rows.at(index).toArray())
                fields.append(value.toString());
            return fields;
        };
        // The header and three orders. A line break inside a cell that was not quoted would give
        // more rows.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(row(0), OrdersCsv::header());
        // Quotes, commas and line breaks survive as they were. "=1+1" gets a leading apostrophe,
        // so a spreadsheet shows it as text and does not work it out.
        QCOMPARE(row(1), (QStringList{shopA, "C-1", "2026-12-16 19:05:00", "2026-12-16 19:30:00",
                                      "Say \"hi\", then go", "Zoë's, line one\nline two", "'=1+1",
                                      "12.40", "0.10", "2026-12-16 19:30:15"}));
        // Cells that begin with +, -, @ or a tab get the apostrophe too, even the order number.
        // Amounts are written with two decimals: "1.005e1" becomes 10.05. In floating point 0.29 *
        // 100 is just under 29, so pence cut off and not rounded would give 0.28.
        QCOMPARE(row(2),
                 (QStringList{shopA, "'+44-C-2", "2026-12-16 19:10:00", "2026-12-16 19:30:00",
                              "'-2+3", "'\tTab", "'@SUM(A1)", "0.29", "10.05", ""}));
        // "-1.20" begins with a minus but is a plain number, so it stays without the apostrophe
        // that "-2+3" gets. A total that cannot be read as an amount goes out as its own text.
        QCOMPARE(row(3), (QStringList{shopA, "C-3", "2026-12-16 19:15:00", "2026-12-16 19:30:00",
                                      "completed", "Collection", "'\rCR", "abc", "-1.20", ""}));
    }

    // The clock is set to 08:00 on the closing day plus `daysLater`, and details of orders older
    // than `keepDays` counted back from there must go. `cleared` lists the order numbers expected
    // to lose them.
    void retentionRemovesOldDetailsAndKeepsTheFigures_data() {
        QTest::addColumn<int>("daysLater");
        QTest::addColumn<int>("keepDays");
        QTest::addColumn<QStringList>("cleared");
        // From 2026-12-16 08:00: 89 days later nothing is 90 days old yet.
        QTest::newRow("within 90 days") << 89 << 90 << QStringList{};
        // 90 days back from the clock is 2026-12-16 08:00: A-0 from the evening before is older,
        // A-1 from 11:00 is not.
        QTest::newRow("the day before goes first")
            << 90 << 90 << QStringList{QStringLiteral("A-0")};
        // The limit is now 2026-12-17 08:00, so B-3, placed an hour later, still keeps its
        // details.
        QTest::newRow("the whole day")
            << 91 << 90 << QStringList{"A-0", "A-1", "A-2", "A-3", "A-4", "A-5", "B-1", "B-2"};
        QTest::newRow("0 keeps them forever") << 4000 << 0 << QStringList{};
    }

    void retentionRemovesOldDetailsAndKeepsTheFigures() {
        QFETCH(int, daysLater);
        QFETCH(int, keepDays);
        QFETCH(QStringList, cleared);
        auto history = open();
        recordDay(*history, *m_clock);
        // One day more on both sides, so that A-0 and B-3 are in the comparison as well.
        const QDate first = closingDay.addDays(-1);
        const QDate last = closingDay.addDays(1);
        const QList<HistoryEntry> before = resultOf(history->ordersOfDays(first, last));
        const DayCloseReport reportBefore = resultOf(history->dayCloseReport(closingDay));

        StdoutCapture log;
        m_clock->set(QDateTime(closingDay, QTime(8, 0)).addDays(daysLater));
        // The pass reports how many orders it cleared, not how many it looked at.
        QCOMPARE(resultOf(history->removeOldPersonalDetails(keepDays)), int(cleared.size()));
        const QList<HistoryEntry> after = resultOf(history->ordersOfDays(first, last));
        QCOMPARE(figuresOf(after), figuresOf(before));
        // Checked in both directions: listed orders hold none of the details, and the others hold
        // theirs still.
        for (const HistoryEntry& entry : after)
            QCOMPARE(holdsPersonal(entry), !cleared.contains(entry.orderId));
        const DayCloseReport reportAfter = resultOf(history->dayCloseReport(closingDay));
        QCOMPARE(reportAfter.total.takingsPence, reportBefore.total.takingsPence);
        QCOMPARE(reportAfter.total.orders, reportBefore.total.orders);
        QCOMPARE(reportAfter.total.notAccepted, reportBefore.total.notAccepted);

        // Searches follow: a removed name and phone are found no more.
        const bool dayCleared = cleared.contains(QStringLiteral("A-2"));
        QCOMPARE(resultOf(history->search(QStringLiteral("Bob Stone"))).size(), dayCleared ? 0 : 1);
        QCOMPARE(resultOf(history->search(QStringLiteral("900222"))).size(), dayCleared ? 0 : 1);
        QCOMPARE(resultOf(history->search(QStringLiteral("Grace Lee"))).size(), 1);
        // Only the customer leaves the search; the order itself can still be found by its number.
        QCOMPARE(resultOf(history->search(QStringLiteral("A-2"))).size(), 1);
        // Done once: a second pass finds nothing more to clear.
        QCOMPARE(resultOf(history->removeOldPersonalDetails(keepDays)), 0);
        // The service is let go before its log is read and before the test writes to the file
        // through its own connection.
        history.reset();

        const QByteArray said = log.bytes();
        // The message must be there exactly when something was removed; a pass without work does
        // not claim otherwise.
        QCOMPARE(said.contains("customers' details removed from"), !cleared.isEmpty());
        for (const DayRow& row : dayRows()) {
            QVERIFY(!said.contains(QByteArray(row.name)));
            QVERIFY(!said.contains(QByteArray(row.tel)));
        }
        RawFile raw(path(), QStringLiteral("retention-check"));
        QVERIFY(raw.isOpen());
        // A command to SQLite's FTS5 search table, not a new row. It fails when the index does not
        // agree with the stored texts, for example when words of a removed name were left behind
        // in it.
        QVERIFY(raw.exec(QStringLiteral(
            "INSERT INTO orders_search (orders_search, rank) VALUES ('integrity-check', 1)")));
    }

    // The station's own schedule: a pass at start with the saved number of days, then again
    // at every interval as the clock moves on.
    void retentionRunsAtStartAndAgainLater() {
        TestDataDir data;
        data.writeFile(QStringLiteral("station.json"), QByteArray(R"({"keepCustomerDays":30})"));
        auto history = open();
        recordDay(*history, *m_clock);
        m_clock->set(QDateTime(closingDay, QTime(9, 0)).addDays(30));
        // Built after the settings are written and the clock is set, because its first pass uses
        // both. It holds a plain pointer to the history, which is declared earlier and so outlives
        // it.
        RetentionSchedule schedule(history.get(), std::chrono::milliseconds(50));
        QSignalSpy passes(&schedule, &RetentionSchedule::passDone);
        // The macro runs the event loop while it waits, which the timer and the signal need.
        QTRY_VERIFY(!passes.isEmpty());
        QCOMPARE(passes.first().first().toInt(), 1); // A-0, the evening before
        // The limit moves to 2026-12-18 09:00, so the remaining 8 of the 9 orders are due, B-3
        // among them.
        m_clock->set(QDateTime(closingDay, QTime(9, 0)).addDays(32));
        // Passes run every 50 ms and those around the change may report 0, so one pass with 8
        // anywhere in the list is enough.
        QTRY_VERIFY(std::any_of(passes.cbegin(), passes.cend(),
                                [](const QList<QVariant>& pass) { return pass.first() == 8; }));
        QCOMPARE(resultOf(history->search(QStringLiteral("Grace Lee"))).size(), 0);
    }

    // The receipt spool keeps no receipt longer than the customers' details: older spool files
    // go at the next pass, newer ones and other files stay.
    void retentionEmptiesTheReceiptSpoolOfOldReceipts() {
        TestDataDir data;
        data.writeFile(QStringLiteral("station.json"), QByteArray(R"({"keepCustomerDays":30})"));
        const QString spool = m_dir->filePath(QStringLiteral("spool"));
        QVERIFY(QDir().mkpath(spool));
        const QDateTime now(closingDay, QTime(12, 0));
        // File names with their age in days against a limit of 30. Both receipt endings are
        // covered past the limit, one receipt is a day short of it, and the old text file shows
        // that age alone does not remove a file.
        const QList<std::pair<QString, int>> files{
            {"1.escpos", 31}, {"2.sent", 40}, {"3.escpos", 29}, {"notes.txt", 400}};
        for (const auto& [name, age] : files) {
            QFile file(QDir(spool).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("receipt for Zoë Adams");
            file.close();
            // Qt sets file times only on an open file. It is closed and opened again first, so
            // that the buffered text is already written and cannot renew the time afterwards.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(now.addDays(-age), QFileDevice::FileModificationTime));
        }
        m_clock->set(now);
        StdoutCapture log;
        RetentionSchedule schedule(nullptr, std::chrono::hours(24), nullptr, spool, m_clock);
        // The result counts orders, and there is no history here, so it is 0 even though two files
        // go. Those are seen in the folder and in the log.
        QCOMPARE(await(schedule.runOnce()), 0);
        QCOMPARE(QDir(spool).entryList(QDir::Files, QDir::Name),
                 (QStringList{"3.escpos", "notes.txt"}));
        QVERIFY2(log.bytes().contains("Receipt spool: 2 receipts older than 30 days removed"),
                 log.bytes().constData());
    }

    void erasureOnRequestClearsEveryOrderOfTheCustomer_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tel");
        QTest::addColumn<QStringList>("erased");
        // Zoë Adams ordered three times at two shops, with the same phone.
        QTest::newRow("by phone, written otherwise")
            << QString() << QStringLiteral("07700-900-111") << QStringList{"A-0", "A-1", "B-1"};
        // Case and accents do not matter when a name is matched, just as spaces and hyphens do not
        // in the phone number above.
        QTest::newRow("by name, without the accent")
            << QStringLiteral("zoe adams") << QString() << QStringList{"A-0", "A-1", "B-1"};
        QTest::newRow("name and phone") << QStringLiteral("Chloe Price")
                                        << QStringLiteral("07700 900333") << QStringList{"A-3"};
        // When both are given, both must match: a shared name alone does not erase someone else's
        // orders.
        QTest::newRow("same name, another phone")
            << QStringLiteral("Zoë Adams") << QStringLiteral("01632 960000") << QStringList{};
        // Empty input must match no order; taken as "no condition" it would erase the whole
        // history.
        QTest::newRow("neither") << QString() << QString() << QStringList{};
    }

    void erasureOnRequestClearsEveryOrderOfTheCustomer() {
        QFETCH(QString, name);
        QFETCH(QString, tel);
        QFETCH(QStringList, erased);
        auto history = open();
        recordDay(*history, *m_clock);
        const QList<HistoryEntry> before =
            resultOf(history->ordersOfDays(closingDay.addDays(-1), closingDay.addDays(1)));
        // The count shown before erasing and the number erased must agree, so both have to match
        // customers by the same rule.
        QCOMPARE(resultOf(history->customerOrderCount(name, tel)), int(erased.size()));

        StdoutCapture log;
        QCOMPARE(resultOf(history->eraseCustomer(name, tel)), int(erased.size()));
        // The source sends one of them again, with the details: they stay erased.
        for (const DayRow& row : dayRows()) {
            // The resent JSON carries the name and phone again. Recording it must neither bring
            // them back nor change the figures compared below.
            if (erased.contains(QString::fromLatin1(row.id)))
                history->recordReceived(Json::array({dayOrder(row)}), row.shop);
        }
        const QList<HistoryEntry> after =
            resultOf(history->ordersOfDays(closingDay.addDays(-1), closingDay.addDays(1)));
        QCOMPARE(figuresOf(after), figuresOf(before));
        for (const HistoryEntry& entry : after)
            QCOMPARE(holdsPersonal(entry), !erased.contains(entry.orderId));
        QCOMPARE(resultOf(history->customerOrderCount(name, tel)), 0);
        // A-0 stands for the three orders of this customer, since the data rows erase them
        // together or not at all.
        QCOMPARE(resultOf(history->search(QStringLiteral("Zoë"))).size(),
                 erased.contains(QStringLiteral("A-0")) ? 0 : 3);
        history.reset();

        const QByteArray said = log.bytes();
        // The message comes with its number even when nothing matched: the last two data rows
        // expect "from 0 orders".
        QVERIFY2(said.contains(QStringLiteral("a customer's details were erased on request from "
                                              "%1 orders")
                                   .arg(erased.size())
                                   .toUtf8()),
                 said.constData());
        for (const DayRow& row : dayRows()) {
            QVERIFY(!said.contains(QByteArray(row.name)));
            QVERIFY(!said.contains(QByteArray(row.tel)));
        }
        // An empty text is contained in any other, so the check would fail for rows without a
        // phone.
        if (!tel.isEmpty())
            QVERIFY(!said.contains(tel.toUtf8()));
        RawFile raw(path(), QStringLiteral("erasure-check"));
        QVERIFY(raw.isOpen());
        QVERIFY(raw.exec(QStringLiteral(
            "INSERT INTO orders_search (orders_search, rank) VALUES ('integrity-check', 1)")));
        // Looks into both places that keep the phone, the order as it was received and the column
        // of its own. The rows that leave this customer alone expect 3, which shows that the
        // statement does find the number where it is stored.
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM orders WHERE wire LIKE '%07700 "
                                          "900111%' OR customer_tel = '07700 900111'"))
                     .toInt(),
                 erased.contains("A-0") ? 0 : 3);
    }

#ifndef Q_OS_WIN
    // Through the print queue to a network printer of the tests' own behind the real CUPS
    // scheduler, on the receipt roll of the station settings.
    void dayReportIsFollowedToPaper() {
        // Fails and does not skip, so a machine without a scheduler cannot pass for one where
        // printing was tested.
        if (!cupsSchedulerAnswers())
            QFAIL("No CUPS scheduler answers on this machine; tools/start-cups.sh starts one");
        auto history = open();
        recordDay(*history, *m_clock);
        SocketPrinter printer;
        QVERIFY(printer.switchOn());
        // The process id in the name keeps test runs at the same time from sharing a queue. The
        // printer must already be on, as the queue is set up with its address.
        TestCupsQueue queue(
            QStringLiteral("orvak_test_day_report_%1").arg(QCoreApplication::applicationPid()),
            printer.deviceUri());
        QVERIFY(queue.isReady());
        TestDataDir data;
        // The settings choose the queue and the paper; the call that prints names neither of them.
        data.writeFile(QStringLiteral("station.json"),
                       QStringLiteral(R"({"printer":"%1","receiptPaper":"80 mm roll"})")
                           .arg(queue.name())
                           .toUtf8());
        PrintTickets tickets(std::make_shared<CupsPrintingService>(), history.get());
        StdoutCapture log;

        // Returns once the report is handed over, not when it is printed, which is why the two
        // waits below follow.
        await(printDayReport(*history, tickets, closingDay));
        const QString title = QStringLiteral("Day report 2026-12-16");
        QTRY_VERIFY_WITH_TIMEOUT(tickets.notOnPaper().isEmpty(), 30000);
        // The ticket list and the printer are asked separately: the station must think the job
        // done, and exactly one job must really have arrived.
        QTRY_COMPARE_WITH_TIMEOUT(printer.jobs().size(), 1, 10000);
        const QByteArray pdf = printer.jobs().first();
        // 226.8 points in tenths, the 80 mm roll: the page came through the queue without being
        // scaled to another paper.
        QCOMPARE(qRound(pdfPageSizes(pdf).first().width() * 10), 2268);
        const QStringList lines = pdfLines(pdf, 1);
        for (const char* line : {"Day report", "All shops", "Takings £80.49", "Cash 3 £28.89"})
            QVERIFY2(lines.contains(QString::fromUtf8(line)), qPrintable(lines.join('\n')));
        QVERIFY2(log.bytes().contains((title + QStringLiteral(" is on paper")).toUtf8()),
                 log.bytes().constData());
        // Not an order's receipt: no order of the day is marked printed by it.
        for (const HistoryEntry& entry : resultOf(history->ordersOfDay(closingDay)))
            QVERIFY(!entry.printedAt.isValid());

        // The paper as the printer received it, for people to look at.
        const QString folder =
            qEnvironmentVariable("ORVAK_TEST_BINARY_DIR", QDir::currentPath()) + "/screenshots";
        // Succeeds as well when the folder is already there from an earlier run.
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(renderPdfPage(pdf, 1, 203).save(folder + "/day-report-printed-80mm.png"));
    }
#endif

    // A second program reads the history beside the station: it changes nothing.
    void readOnlyConnectionReadsBesideTheStation() {
        auto history = open();
        recordDay(*history, *m_clock);
        {
            // Opened while the station still has the file open. The block ends its life before the
            // station writes again.
            const auto reader =
                HistoryDatabase::openReadOnly(path(), QStringLiteral("read-only-test"));
            // The closing day has 5 + 2 orders; the range that begins a day earlier adds A-0 and
            // makes 8.
            QCOMPARE(reader->ordersOfDay(closingDay).size(), 7);
            QCOMPARE(reader->ordersOfDays(closingDay.addDays(-1), closingDay).size(), 8);
            // Writing must fail with an error and not pass quietly. Bob Stone has one order, and
            // the station's own erasure below still finds it.
            QVERIFY_THROWS_EXCEPTION(
                HistoryDatabaseError,
                reader->eraseCustomer(QStringLiteral("Bob Stone"), QString(), m_clock->now()));
        }
        // The station goes on writing.
        QCOMPARE(resultOf(history->eraseCustomer(QStringLiteral("Bob Stone"), QString())), 1);
        // SQLite usually creates a missing file when it opens one. A reader must report the wrong
        // path and leave no empty history behind, which the last check confirms.
        QVERIFY_THROWS_EXCEPTION(
            HistoryDatabaseError,
            HistoryDatabase::openReadOnly(m_dir->filePath(QStringLiteral("none.sqlite")),
                                          QStringLiteral("missing-test")));
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("none.sqlite"))));
    }
};

// Runs with a QCoreApplication: signals, timers and child processes work, and no display is
// needed.
QTEST_GUILESS_MAIN(TestOwnerRecords)
#include "test_owner_records.moc"
