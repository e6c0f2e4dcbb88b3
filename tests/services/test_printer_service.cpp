/*
 * Checks that an order is printed automatically once and only once, across repeated polls,
 * overlapping calls, failures, restarts and edits of the shops it comes from. A fake printer keeps
 * the PDF of each accepted job, and the tests read the customer line back out of it to see whose
 * receipt it is. What outlasts a run is the ledger file of printed ids and, with several shops, a
 * file saying whose the ids are. A restart is played by building a new service over the same files
 * while the fake printer keeps its jobs. Most checks compare the ledger byte by byte, so
 * recordings must have ended before it is read.
 */
#include "common/errors.h"
#include "models/order_model.h"
#include "models/remote_source.h"
#include "services/local_data_service.h"
#include "services/order_history.h"
#include "services/printer_service.h"
#include "support/await.h"
#include "support/disk_full.h"
#include "support/fake_printing_service.h"
#include "support/fixed_clock.h"
#include "support/pdf_reader.h"
#include "support/test_data_dir.h"

#include <QDir>
#include <QtTest>
#include <filesystem>

namespace {

// A null id leaves the key out altogether, which is how an order without an id is made. The total
// is passed as text so that a test can hand over one that is not a number.
OrderPtr makeOrder(const QString& id, const QString& total = QStringLiteral("12")) {
    nlohmann::ordered_json json = {{"customer_name", ("Customer " + id).toStdString()},
                                   {"customer_tel", "07700 900123"},
                                   {"items", "1x Fish - 4.50"},
                                   {"order_status", "processing"},
                                   {"delivery_collection", "Collection"},
                                   {"order_total", total.toStdString()},
                                   {"payment_method", "card"},
                                   {"discount_value", "0"},
                                   {"order_time", "2024-12-14 19:05:00"},
                                   {"order_for_time", "2024-12-14 19:45:00"},
                                   {"delAdd", ""}};
    if (!id.isNull())
        json["order_id"] = id.toStdString();
    return OrderModel::fromJson(json, QStringLiteral("https://shop.example"));
}

// Whose receipt a printed job is: the customer line names the order.
QString customerOf(const FakePrintingService::Job& job) {
    // The customer is the fourth line of the first page. If the receipt's layout changes above it,
    // this index has to change too.
    return pdfLines(job.pdf, 1).at(3);
}

// Jobs are kept in the order the printer took them, so comparing this list also checks the order
// of printing.
QStringList customersOf(const FakePrintingService& printing) {
    QStringList customers;
    for (const FakePrintingService::Job& job : printing.jobs)
        customers.append(customerOf(job));
    return customers;
}

// The tests tell sources apart by record id and URL; the other two values only fill the
// constructor. The record id is what stays the same when a shop's URL is edited.
RemoteSourcePtr saved(int recordId, const QString& url) {
    return std::make_shared<RemoteSource>(recordId, url, QStringLiteral("token"), 0);
}

// An order of shop `shop` (named on its receipt as "<shop> <id>") fetched from `url`.
OrderPtr shopOrder(const QString& shop, const QString& id, const QString& url) {
    OrderPtr order = makeOrder(id);
    // Two shops use the same order ids here, so the shop's name goes into the customer line, the
    // part of the receipt the tests read back.
    order->customer_name = shop + QLatin1Char(' ') + id;
    order->url = url;
    return order;
}

// "<shop> <id>" of each receipt from the job at `from` on.
QStringList receiptsFrom(const FakePrintingService& printing, qsizetype from) {
    // The first " - " divides name and telephone number on the customer line, so the part before
    // it is "A 1030" for order 1030 of shop A. The start index lets a test look only at what its
    // latest step printed.
    QStringList receipts;
    for (qsizetype i = from; i < printing.jobs.size(); ++i)
        receipts.append(customerOf(printing.jobs.at(i)).section(QStringLiteral(" - "), 0, 0));
    return receipts;
}

} // namespace

class TestPrinterService : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDataDir> m_data;
    // The fake printer is kept when a new run starts, so its jobs add up over all runs of one
    // test.
    std::shared_ptr<FakePrintingService> m_printing;
    std::unique_ptr<PrinterService> m_service;

    // A new run: a printer service that remembers nothing but the ledger.
    void newRun(OrderHistory* history = nullptr) {
        // The old service may only go when none of its calls is under way. If the wait fails, the
        // macro leaves this helper only, and the test goes on marked as failed.
        if (m_service)
            QVERIFY(QTest::qWaitFor([this] { return m_service->callsUnderWay() == 0; }));
        // The new service gets a data service of its own over the same file, so nothing from the
        // old run's memory can reach it.
        m_service = std::make_unique<PrinterService>(
            m_printing, std::make_shared<LocalDataService>(m_data->file("printed_ids.json")),
            history);
    }
    // Without a handler a ledger that cannot be written makes the call throw, so this helper also
    // fails a test in which recording went wrong unnoticed.
    int printed(OrderList orders, PrinterService::LedgerProblem onProblem = {}) {
        return static_cast<int>(
            await(m_service->printOrders(std::move(orders), onProblem)).printed.size());
    }

    // The ledger once every recording started so far has ended (file jobs run in order).
    QString ledger() {
        // The answer to this read is not used; it is awaited because it comes after the recordings
        // queued before it. The file is then read raw, so the tests see its exact separators.
        // Where nothing was recorded they expect an empty string.
        await(LocalDataService().getPrintedIds());
        return QString::fromUtf8(m_data->readFile(QStringLiteral("printed_ids.json")));
    }

private slots:
    void init() {
        // The folder and the fake printer come first, because newRun() builds the service from
        // both.
        m_data = std::make_unique<TestDataDir>();
        m_printing = std::make_shared<FakePrintingService>();
        newRun();
    }

    void cleanup() {
        // No recording may outlive the data folder.
        QVERIFY(QTest::qWaitFor([this] { return m_service->callsUnderWay() == 0; }));
        // A call can be over while its recording still waits in the queue of file jobs, so this
        // second wait is needed before the folder is removed.
        ledger();
        m_service.reset();
        m_printing.reset();
        m_data.reset();
    }

    void emptyListDoesNothing() {
        QCOMPARE(printed({}), 0);
        QCOMPARE(m_printing->listCalls, 0);
        // An empty poll does not even create the data folder, let alone a ledger.
        QVERIFY(!QFileInfo::exists(m_data->path()));
    }

    void newOrdersPrintInOrderOnce() {
        const OrderList orders{makeOrder("101"), makeOrder("102")};
        QCOMPARE(printed(orders), 2);
        QCOMPARE(customersOf(*m_printing),
                 (QStringList{"Customer 101 - 07700 900123", "Customer 102 - 07700 900123"}));
        // The first id is written with a comma behind it and each later one with a comma before
        // it: "101," and then ",102" give "101,,102". A third id would add a single comma more.
        QCOMPARE(ledger(), QStringLiteral("101,,102"));

        // Offered again at the next poll: nothing more is printed or recorded.
        QCOMPARE(printed(orders), 0);
        // For an order that is already printed autoPrint() answers false. That is not an error and
        // throws nothing.
        QVERIFY(!await(m_service->autoPrint(orders.first())));
        QCOMPARE(m_printing->jobs.size(), 2);
        QCOMPARE(ledger(), QStringLiteral("101,,102"));
    }

    void ledgerEntriesAreWhole_data() {
        QTest::addColumn<QByteArray>("ledger");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("printed");

        // The text 23 occurs inside 1234, so a plain search for the id would take this order for
        // printed and lose its receipt.
        QTest::newRow("23 is part of 1234 only") << QByteArray("1234,") << "23" << true;
        QTest::newRow("part of a later entry") << QByteArray("1,,1234") << "123" << true;
        QTest::newRow("first entry") << QByteArray("23,") << "23" << false;
        QTest::newRow("later entry") << QByteArray("7,,23,8") << "23" << false;
        QTest::newRow("only entry without comma") << QByteArray("23") << "23" << false;
        // A null array stands for a file that does not exist, which the test tells apart from a
        // file with content by isNull().
        QTest::newRow("no ledger yet") << QByteArray() << "23" << true;
    }

    void ledgerEntriesAreWhole() {
        QFETCH(QByteArray, ledger);
        QFETCH(QString, id);
        QFETCH(bool, printed);
        if (!ledger.isNull())
            m_data->writeFile(QStringLiteral("printed_ids.json"), ledger);
        QCOMPARE(await(m_service->autoPrint(makeOrder(id))), printed);
        QCOMPARE(m_printing->jobs.size(), printed ? 1 : 0);
        // There are three outcomes. An order already held leaves the file as it was; without a
        // file the id is written as "23,"; otherwise it is added behind a comma, so "1234,"
        // becomes "1234,,23".
        const QString expected = !printed ? QString::fromUtf8(ledger)
                                 : ledger.isNull()
                                     ? id + QLatin1Char(',')
                                     : QString::fromUtf8(ledger) + QLatin1Char(',') + id;
        // The column fetched above has the same name as the helper and hides it, hence the call
        // through this.
        QCOMPARE(this->ledger(), expected);
    }

    // One order that cannot be printed (a total the receipt cannot read, a job the printer
    // refuses) fails alone; the others print.
    void aFailureFailsThatOrderOnly() {
        const OrderList orders{makeOrder("1"), makeOrder("2", QStringLiteral("twelve")),
                               makeOrder("3"), makeOrder("4")};
        // The fake counts print requests from 0. Order 2 fails while its receipt is made and sends
        // no request, so order 3 is request number 1.
        m_printing->failAt = 1; // the request for order 3
        PrintRun run = await(m_service->printOrders(orders));
        QCOMPARE(run.printed.size(), 2);
        QCOMPARE(run.failed.size(), 2);
        QCOMPARE(*run.failed.at(0).first->order_id, QStringLiteral("2"));
        QVERIFY2(run.failed.at(0).second.contains(QStringLiteral("twelve")),
                 qPrintable(run.failed.at(0).second));
        QCOMPARE(*run.failed.at(1).first->order_id, QStringLiteral("3"));
        QCOMPARE(customersOf(*m_printing),
                 (QStringList{"Customer 1 - 07700 900123", "Customer 4 - 07700 900123"}));
        QCOMPARE(ledger(), QStringLiteral("1,,4"));

        // Next poll: the printed ones are done; the refused one is tried again and prints.
        run = await(m_service->printOrders(orders));
        // Orders 1 and 4 are held by the ledger and skipped, and order 2 still has its unreadable
        // total. Order 3 is now request number 2, which the fake does not refuse.
        QCOMPARE(run.printed.size(), 1);
        QCOMPARE(run.failed.size(), 1);
        QCOMPARE(m_printing->jobs.size(), 3);
        // Entries stand in the order of printing, not of the list offered, so the retried order
        // comes last.
        QCOMPARE(ledger(), QStringLiteral("1,,4,3"));
    }

    // An automatic print is noted in the installed history; a reprint or a failed print is not.
    void autoPrintIsNotedInTheHistory() {
        const auto clock =
            std::make_shared<FixedClock>(QDateTime(QDate(2024, 12, 14), QTime(19, 6)));
        OrderHistory history(m_data->file(QStringLiteral("history.sqlite")), clock);
        newRun(&history);
        const QString url = QStringLiteral("https://shop.example");
        nlohmann::ordered_json reply = nlohmann::ordered_json::array();
        // All three orders are recorded as received first, so the search below finds each of them
        // whether it was printed or not.
        for (const char* id : {"H-1", "H-2", "H-3"})
            reply.push_back({{"order_id", id}, {"order_status", "processing"}});
        history.recordReceived(reply, url);

        QVERIFY(await(m_service->autoPrint(makeOrder("H-1"))));
        QVERIFY(await(m_service->printOrder(makeOrder("H-2"))));
        // H-1 and H-2 were requests 0 and 1, so the request for H-3 is the one refused.
        m_printing->failAt = 2;
        QVERIFY_THROWS_EXCEPTION(PrintError, await(m_service->autoPrint(makeOrder("H-3"))));
        // A minute passes before H-1 is offered again. If the skipped order were noted once more,
        // its time would read 19:07 and not 19:06.
        clock->set(clock->now().addSecs(60));
        QVERIFY(!await(m_service->autoPrint(makeOrder("H-1"))));

        QMap<QString, QDateTime> printed;
        for (const HistoryEntry& entry : history.search(QStringLiteral("H-")).result())
            printed.insert(entry.orderId, entry.printedAt);
        QCOMPARE(printed.size(), 3);
        QCOMPARE(printed.value(QStringLiteral("H-1")),
                 QDateTime(QDate(2024, 12, 14), QTime(19, 6)));
        // An invalid time means that no automatic print was noted for the entry.
        QVERIFY(!printed.value(QStringLiteral("H-2")).isValid());
        QVERIFY(!printed.value(QStringLiteral("H-3")).isValid());
    }

    void noDefaultPrinterLosesNothing() {
        // A printer exists but is not the default, and the service must not simply take the only
        // one there is.
        m_printing->printers = {{"office", "Office", false}};
        const OrderList orders{makeOrder("1"), makeOrder("2")};
        QCOMPARE(await(m_service->printOrders(orders)).failed.size(), 2);
        // The second try fails just as the first did. Had the failed orders been remembered as
        // printed, this run would have skipped them and reported no failure.
        QCOMPARE(await(m_service->printOrders(orders)).failed.size(), 2);
        QVERIFY(m_printing->jobs.isEmpty());
        QCOMPARE(ledger(), QString());

        // Once a default printer exists, the next poll prints both.
        m_printing->printers[0].isDefault = true;
        QCOMPARE(printed(orders), 2);
        QCOMPARE(m_printing->jobs.size(), 2);
        QCOMPARE(ledger(), QStringLiteral("1,,2"));
    }

    void failedPrintRequestIsRetried() {
        m_printing->failAt = 0;
        // A single autoPrint() throws its error, while printOrders() collects the errors of its
        // orders in failed.
        QVERIFY_THROWS_EXCEPTION(PrintError, await(m_service->autoPrint(makeOrder("9"))));
        QCOMPARE(ledger(), QString());
        // The refused request was number 0, so the second attempt gets through without a change to
        // the fake.
        QVERIFY(await(m_service->autoPrint(makeOrder("9"))));
        QCOMPARE(m_printing->jobs.size(), 1);
        QCOMPARE(ledger(), QStringLiteral("9,"));
    }

    void orderWithoutIdFailsBeforePrinting() {
        QVERIFY_THROWS_EXCEPTION(MissingValueError,
                                 await(m_service->autoPrint(makeOrder(QString()))));
        QVERIFY(m_printing->jobs.isEmpty());
        // The id is needed to ask the ledger, so its absence is found before the printers are even
        // listed.
        QCOMPARE(m_printing->listCalls, 0);
    }

    void overlappingCallsPrintEachOrderOnce() {
        // The delay keeps the first call busy long enough for the second to start in the middle of
        // it.
        m_printing->delayMs = 30;
        const OrderList orders{makeOrder("1"), makeOrder("2")};
        // The second poll's call starts while the first is still printing.
        QCoro::Task<PrintRun> first = m_service->printOrders(orders);
        // The second call offers the same two orders in another sequence and one new one. It has
        // to decide what is printed only after the first call has finished, or orders 1 and 2
        // would be printed twice.
        QCoro::Task<PrintRun> second =
            m_service->printOrders({makeOrder("3"), makeOrder("2"), makeOrder("1")});
        QCOMPARE(await(std::move(first)).printed.size(), 2);
        QCOMPARE(await(std::move(second)).printed.size(), 1);
        QCOMPARE(customersOf(*m_printing),
                 (QStringList{"Customer 1 - 07700 900123", "Customer 2 - 07700 900123",
                              "Customer 3 - 07700 900123"}));
        // No two print requests ran at the same time, so the calls really waited for each other.
        QCOMPARE(m_printing->mostRunning, 1);
        QCOMPARE(ledger(), QStringLiteral("1,,2,3"));
    }

    void aFailedCallLetsTheNextOneRun() {
        m_printing->delayMs = 10;
        m_printing->failAt = 0;
        QCoro::Task<PrintRun> first = m_service->printOrders({makeOrder("1")});
        QCoro::Task<PrintRun> second = m_service->printOrders({makeOrder("2")});
        // Calls run one after another, so one that fails must still make way. If it did not, the
        // second await would not come to an end.
        QCOMPARE(await(std::move(first)).failed.size(), 1);
        QCOMPARE(await(std::move(second)).printed.size(), 1);
        QCOMPARE(customersOf(*m_printing), QStringList{"Customer 2 - 07700 900123"});
    }

    void printOrderIgnoresTheLedger() {
        m_data->writeFile(QStringLiteral("printed_ids.json"), "5,");
        // A reprint is asked for by a person, so it goes ahead although the ledger holds the id,
        // and as often as it is asked for.
        QVERIFY(await(m_service->printOrder(makeOrder("5"))));
        QVERIFY(await(m_service->printOrder(makeOrder("5"))));
        QVERIFY(await(m_service->printOrder(makeOrder("6"))));
        QCOMPARE(m_printing->jobs.size(), 3);
        // Printing by hand records nothing, not even for order 6, which the ledger did not hold.
        QCOMPARE(ledger(), QStringLiteral("5,"));

        // Printed by hand before its automatic print: still printed once automatically.
        QCOMPARE(printed({makeOrder("6")}), 1);
        QCOMPARE(printed({makeOrder("6")}), 0);
        QCOMPARE(m_printing->jobs.size(), 4);
        QCOMPARE(ledger(), QStringLiteral("5,,6"));
    }

    void printOrderFails() {
        m_printing->printers.clear();
        QVERIFY_THROWS_EXCEPTION(PrintError, await(m_service->printOrder(makeOrder("5"))));
        QVERIFY(!QFileInfo::exists(m_data->file(QStringLiteral("printed_ids.json"))));
    }

    void ledgerHolds_data() {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("holds");
        QTest::newRow("empty ledger") << ""
                                      << "1" << false;
        QTest::newRow("substring only") << "1234,"
                                        << "23" << false;
        QTest::newRow("whole first entry") << "1234,"
                                           << "1234" << true;
        QTest::newRow("whole middle entry") << "1,,23,4"
                                            << "23" << true;
        QTest::newRow("last entry") << "1,,23"
                                    << "23" << true;
        // Entries are compared exactly and not trimmed, so " 23" is another id than "23".
        QTest::newRow("spaces count") << "1,, 23"
                                      << "23" << false;
        // A near match such as 234 must not end the search, since the whole entry may still
        // follow.
        QTest::newRow("prefix of a later entry") << "1,,234,23"
                                                 << "23" << true;
        QTest::newRow("suffix only") << "1,,123"
                                     << "23" << false;
    }

    void ledgerHolds() {
        QFETCH(QString, ledger);
        QFETCH(QString, id);
        QFETCH(bool, holds);
        // The comparison is tested here on plain strings, without files or printing, so a failure
        // points to the parsing itself.
        QCOMPARE(PrinterService::ledgerHolds(ledger, id), holds);
    }

#ifdef ORVAK_HAS_DISK_FULL
    // The ledger cannot be written: each order still prints once in this run, each failed write
    // is told, and printing goes on.
    void unwritableLedgerNeverReprintsInThisRun() {
        const OrderList orders{makeOrder("31"), makeOrder("32")};
        QStringList problems;
        // With a handler given, the service reports a failed write to it and carries on with the
        // next order.
        const auto onProblem = [&problems](const QString& file, const QString& cause) {
            problems.append(file + QStringLiteral(" | ") + cause);
        };
        {
            // Writes fail only while this object lives. The block ends before the ledger is read
            // again.
            DiskFull full;
            QVERIFY(full.active());
            QCOMPARE(printed(orders, onProblem), 2);
            // The file holds nothing, so only the service's memory of this run keeps the two
            // orders from being printed again.
            QCOMPARE(printed(orders, onProblem), 0);
            QVERIFY(!await(m_service->autoPrint(makeOrder("31"))));
        }
        QCOMPARE(m_printing->jobs.size(), 2);
        // There is one report for each order printed. The orders skipped afterwards try no write
        // and so report nothing.
        QCOMPARE(problems.size(), 2);
        QVERIFY2(problems.first().startsWith(m_data->file(QStringLiteral("printed_ids.json"))),
                 qPrintable(problems.first()));
        QCOMPARE(ledger(), QString());

        // Without a handler the failed write fails the call, after printing.
        DiskFull full;
        QVERIFY_THROWS_EXCEPTION(LedgerWriteError,
                                 await(m_service->printOrders({makeOrder("33")})));
        // The receipt was printed before the write failed: recording comes after printing, so an
        // error here does not mean that there is no paper.
        QCOMPARE(m_printing->jobs.size(), 3);
    }
#endif

    // Two sources that both send order 9001: each is printed once, in this run and the next.
    // The first saved source's orders keep bare ids (a one-source ledger's bytes); the other's
    // name their source, a comma in it escaped.
    void anOrderIsItsSourceAndId() {
        const QString a = QStringLiteral("https://a.shop.test");
        // The comma in this URL matters because the ledger separates its entries with commas.
        // Written as it is, it would split the entry in two.
        const QString b = QStringLiteral("https://b.shop.test/x,y");
        const auto from = [](const QString& id, const QString& url) {
            OrderPtr order = makeOrder(id);
            order->url = url;
            return order;
        };
        // The sources are given before the first order is offered, because whose bare ids the
        // ledger holds depends on which source comes first.
        m_service->setSources({saved(3, a), saved(4, b)});
        QCOMPARE(printed({from("9001", a), from("9001", b)}), 2);
        QCOMPARE(printed({from("9001", a), from("9001", b)}), 0);
        QCOMPARE(ledger(), QStringLiteral("9001,,9001@https://b.shop.test/x%2Cy"));

        newRun();
        m_service->setSources({saved(3, a), saved(4, b)});
        // Both orders 9001 are recognised from the files alone, each under its own shop, so only
        // 9002 is new.
        QCOMPARE(printed({from("9001", b), from("9001", a), from("9002", b)}), 1);
        QCOMPARE(m_printing->jobs.size(), 3);

        // The second source is first now: whose each entry is stays as it was.
        newRun();
        // With the sources swapped, going by position would give the bare 9001 to the second shop
        // and print again. The result of 0 shows that ownership is remembered and not worked out
        // anew from the order.
        m_service->setSources({saved(4, b), saved(3, a)});
        QCOMPARE(printed({from("9001", b), from("9002", b), from("9001", a)}), 0);
        QCOMPARE(m_printing->jobs.size(), 3);
    }

    // Two shops hand out the same order ids while the first one is edited, moved and deleted,
    // and a new shop takes its record id and URL; the station restarts before every step. Each
    // order is printed exactly once, by the entries of its own shop.
    void sourceEditsMoveNoLedgerEntry() {
        const QString a = QStringLiteral("https://a.shop.test");
        const QString a2 = QStringLiteral("https://orders.a.shop.test");
        const QString b = QStringLiteral("https://b.shop.test");
        // Each step lists the saved sources as they are after an edit, what the next poll offers,
        // and which of it must print.
        struct Step {
            const char* what;
            RemoteSourceList sources; // in file order
            OrderList offered;
            QStringList printed; // "<shop> <id>", in the order offered
        };
        // Record id 7 ties shop A together through its change of URL. After A is deleted, shop C
        // takes both that id and A's first URL, so neither can tell them apart. C's entries
        // therefore end in %232, the escaped form of "#2", behind the URL.
        const QList<Step> steps{
            {"A first, B second",
             {saved(7, a), saved(8, b)},
             {shopOrder("A", "1030", a), shopOrder("B", "1030", b), shopOrder("A", "1031", a)},
             {"A 1030", "B 1030", "A 1031"}},
            {"A's URL edited: A moves to the end",
             {saved(8, b), saved(7, a2)},
             {shopOrder("B", "1030", b), shopOrder("B", "1031", b), shopOrder("A", "1030", a2),
              shopOrder("A", "1031", a2), shopOrder("A", "1032", a2)},
             {"B 1031", "A 1032"}},
            {"reordered: A first again",
             {saved(7, a2), saved(8, b)},
             {shopOrder("A", "1031", a2), shopOrder("A", "1032", a2), shopOrder("A", "1033", a2),
              shopOrder("B", "1030", b), shopOrder("B", "1031", b), shopOrder("B", "1032", b)},
             {"A 1033", "B 1032"}},
            {"A deleted",
             {saved(8, b)},
             {shopOrder("B", "1031", b), shopOrder("B", "1032", b), shopOrder("B", "1033", b)},
             {"B 1033"}},
            {"new shop C with A's record id and first URL",
             {saved(8, b), saved(7, a)},
             {shopOrder("C", "1030", a), shopOrder("C", "1033", a), shopOrder("B", "1033", b)},
             {"C 1030", "C 1033"}},
        };
        QStringList everyReceipt;
        for (const Step& step : steps) {
            // The restart empties the service's memory, so each step is decided by the files the
            // earlier steps left behind.
            newRun();
            m_service->setSources(step.sources);
            const qsizetype before = m_printing->jobs.size();
            // The count returned is not used: the receipts themselves are compared next, which
            // also shows whose orders they are.
            printed(step.offered);
            QCOMPARE(receiptsFrom(*m_printing, before), step.printed);
            everyReceipt += step.printed;
            qInfo("%-45s copies printed: %lld", step.what,
                  static_cast<long long>(m_printing->jobs.size() - before));
        }
        QCOMPARE(receiptsFrom(*m_printing, 0), everyReceipt);
        // A set drops duplicates, so equal sizes mean that no receipt is listed twice over all the
        // steps.
        QCOMPARE(QSet<QString>(everyReceipt.cbegin(), everyReceipt.cend()).size(),
                 everyReceipt.size());

        // A's bare ids stay A's after its deletion; the new shop has a name of its own.
        QCOMPARE(ledger(), QStringLiteral("1030,,1030@https://b.shop.test,1031,1031@https://"
                                          "b.shop.test,1032,1033,1032@https://b.shop.test,1033@"
                                          "https://b.shop.test,1030@https://a.shop.test%232,"
                                          "1033@https://a.shop.test%232"));
        const QFileInfo owners(m_service->ownersPath());
        QCOMPARE(owners.dir(), QFileInfo(m_data->file("printed_ids.json")).dir());
        // Only the owner may read and write this file: the permission bits must be exactly these
        // two, with nothing for group or others.
        QCOMPARE(std::filesystem::status(owners.filePath().toStdString()).permissions() &
                     std::filesystem::perms::mask,
                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

    // A station that only ever had one source keeps its ledger's bytes and needs no owners file,
    // whatever becomes of the source's URL.
    void oneSourceKeepsItsLedgerBytes() {
        const QString a = QStringLiteral("https://a.shop.test");
        // This is the ledger of a station from before the test, with a bare id. With one source
        // that id belongs to it, so 101 is not printed again.
        m_data->writeFile(QStringLiteral("printed_ids.json"), "101,");
        m_service->setSources({saved(5, a)});
        QCOMPARE(printed({shopOrder("A", "101", a), shopOrder("A", "102", a)}), 1);

        newRun();
        const QString edited = QStringLiteral("https://new.a.shop.test");
        // The record id is still 5, so the source is the same shop under a new URL and keeps its
        // bare ids.
        m_service->setSources({saved(5, edited)});
        QCOMPARE(printed({shopOrder("A", "102", edited), shopOrder("A", "103", edited)}), 1);
        QCOMPARE(ledger(), QStringLiteral("101,,102,103"));
        // With a single owner there is nothing to tell apart, so the second file is not created
        // even after the URL has changed.
        QVERIFY(!QFileInfo::exists(m_service->ownersPath()));
        QCOMPARE(receiptsFrom(*m_printing, 0), (QStringList{"A 102", "A 103"}));
    }

    // The only source is replaced by another while the station runs: the new one inherits
    // none of the old one's bare ids.
    void aReplacedOnlySourceLeavesItsIdsBehind() {
        const QString a = QStringLiteral("https://a.shop.test");
        const QString c = QStringLiteral("https://c.shop.test");
        m_service->setSources({saved(5, a)});
        QCOMPARE(printed({shopOrder("A", "201", a)}), 1);
        // The record id and the URL are both new, so this is another shop and not an edit. The
        // change takes effect in the running service, without a restart.
        m_service->setSources({saved(6, c)});
        QCOMPARE(printed({shopOrder("C", "201", c)}), 1);

        newRun();
        m_service->setSources({saved(6, c)});
        // After the restart C's 201 is known by its full entry and only 202 prints. The bare 201
        // in the same file still belongs to the shop that is gone.
        QCOMPARE(printed({shopOrder("C", "201", c), shopOrder("C", "202", c)}), 1);
        QCOMPARE(ledger(), QStringLiteral("201,,201@https://c.shop.test,202@https://c.shop.test"));
        QCOMPARE(receiptsFrom(*m_printing, 0), (QStringList{"A 201", "C 201", "C 202"}));
    }

    // An owners file that cannot be used prints nothing (no order may be taken for another
    // shop's) and is never overwritten.
    void anUnreadableOwnersFilePrintsNothing() {
        // The text is valid JSON of the wrong shape: a number stands where the owners should be.
        // Being readable as JSON is not enough for the file to be used.
        m_data->writeFile(QStringLiteral("printed_ids_sources.json"), "{\"owners\": 3}");
        m_service->setSources({saved(1, QStringLiteral("https://a.shop.test")),
                               saved(2, QStringLiteral("https://b.shop.test"))});
        const PrintRun run = await(m_service->printOrders({makeOrder("1"), makeOrder("2")}));
        // The problem lies with the file, but it is reported for each order, so neither goes
        // missing from the result.
        QCOMPARE(run.failed.size(), 2);
        QVERIFY2(run.failed.first().second.contains(QStringLiteral("printed_ids_sources.json")),
                 qPrintable(run.failed.first().second));
        QVERIFY(m_printing->jobs.isEmpty());
        // Keeping the file's bytes leaves what it held for someone to repair. Writing a fresh one
        // would lose whose the ids were.
        QCOMPARE(m_data->readFile(QStringLiteral("printed_ids_sources.json")),
                 QByteArray("{\"owners\": 3}"));
    }

    // A new run goes by the ledger alone.
    void memoryIsPerRun() {
        QCOMPARE(printed({makeOrder("41")}), 1);
        QCOMPARE(ledger(), QStringLiteral("41,"));
        // The ledger is emptied while the run goes on. The service still remembers order 41 and
        // does not print it, and only the next run, which knows the file alone, prints it again.
        m_data->writeFile(QStringLiteral("printed_ids.json"), "");
        QCOMPARE(printed({makeOrder("41")}), 0);
        newRun();
        QCOMPARE(printed({makeOrder("41")}), 1);
        QCOMPARE(m_printing->jobs.size(), 2);
    }

    void nothingInstalledFailsToPrint() {
        // A service without a printing service can be built; the error comes when printing is
        // asked for.
        m_service = std::make_unique<PrinterService>(
            nullptr, std::make_shared<LocalDataService>(m_data->file("printed_ids.json")));
        // printingService() throws directly, while the error of printOrder() comes out of its task
        // and is seen when that is awaited.
        QVERIFY_THROWS_EXCEPTION(PrintError, m_service->printingService());
        QVERIFY_THROWS_EXCEPTION(PrintError, await(m_service->printOrder(makeOrder("77"))));
    }
};

QTEST_MAIN(TestPrinterService)
#include "test_printer_service.moc"
