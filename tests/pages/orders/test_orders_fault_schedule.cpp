// The real station program (offscreen, a short test poll interval) against three demo shops, two
// of which hand out the same order ids, through a schedule of back-end faults with new orders
// arriving during them, printing through the CUPS scheduler on a network printer of the test's
// own, whose queue is paused and which is switched off for a minute. Every order must print exactly
// once, none may be missed, a refused token must heal without a click, one shop being down, slow or
// refusing must not stop the other's orders, and logins must never storm. At the end the figures
// are printed: orders created, printed once, printed more than once, never printed, and the longest
// time from creation to print.
#include "support/cups_queue.h"
#include "support/demo_shop_process.h"
#include "support/socket_printer.h"
#include "support/station_process.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <unistd.h>

using Json = nlohmann::ordered_json;

namespace {

constexpr int pollIntervalMs = 400;
// Generous: the machine may be busy with other builds and tests.
constexpr int printDeadlineMs = 30'000;
// The test's own requests to a shop that is up, as generous.
constexpr int requestTimeoutMs = 60'000;
// How long a shop may take to answer its health request after a fault, and how long one try of
// it may take: a shop that is coming back is asked again rather than waited for at length.
constexpr int answerDeadlineMs = 120'000;
constexpr int healthTryMs = 10'000;
// What a shop says once it answers again after "down".
const QByteArray listeningAgain = "orvak-demo-shop: listening again\n";

using Placed = PlacedOrder;

QByteArray text(const Json& value) {
    return QByteArray::fromStdString(value.dump());
}

// The real station program, polling every pollIntervalMs; through CUPS, its receipts are read
// from `printerDir` all the same (where the test's network printer saves them).
class Station : public StationProcess {
public:
    Station(const QString& dataDir, const QString& printerDir, const QString& caFile,
            bool cupsPrinting = false)
        : StationProcess(
              {dataDir, printerDir, QString(), caFile, true, pollIntervalMs, cupsPrinting}) {}
};

// "name: bytes" of every file under `folder`, one per line, to show what fills a disk.
QString folderSizes(const QString& folder) {
    QString lines = QStringLiteral("\nfiles in %1:").arg(folder);
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        lines += QStringLiteral("\n  %1: %2").arg(file.filePath()).arg(file.size());
    }
    return lines;
}

} // namespace

class TestOrdersFaultSchedule : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    std::unique_ptr<DemoShopProcess> m_shopA;
    std::unique_ptr<DemoShopProcess> m_shopB;
    std::unique_ptr<DemoShopProcess> m_shopC; // takes no orders; its faults are the logins
    std::unique_ptr<Station> m_station;
    SocketPrinter m_printer; // the main station's receipt printer
    std::unique_ptr<TestCupsQueue> m_queue;
    QList<Placed> m_placed; // at the main station
    int m_placedCount = 0;

    static bool writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(bytes) == bytes.size() && file.flush();
    }

    // Places an order with a customer name of its own at `shop`.
    Placed place(DemoShopProcess& shop, const QString& tag) {
        Placed order;
        // Numbers of one width: no name is a part of another ("Fault A 1" of "Fault A 10").
        order.customer =
            QStringLiteral("Fault %1 %2").arg(tag).arg(++m_placedCount, 3, 10, QLatin1Char('0'));
        const DemoShopProcess::Reply reply = shop.request(
            "POST", QStringLiteral("/demo/orders"),
            text({{"customer_name", order.customer.toStdString()}}), {}, requestTimeoutMs);
        order.created = QDateTime::currentDateTime();
        const Json json = Json::parse(reply.body.toStdString(), nullptr, false);
        if (reply.status == 201 && json.is_object())
            order.id = QString::fromStdString(json.value("order_id", ""));
        return order;
    }

    bool setFault(DemoShopProcess& shop, const Json& fault) {
        return shop.request("POST", QStringLiteral("/demo/fault"), text(fault), {},
                            requestTimeoutMs)
                   .status == 200;
    }

    // Reads new receipts; false (with a failure recorded) on a receipt of no placed order.
    bool scan() {
        QString stranger;
        if (!m_station->readReceipts(m_placed, &stranger)) {
            qWarning("a receipt of no placed order: %s", qPrintable(stranger));
            return false;
        }
        return true;
    }

    int printsOf(const QString& customer) {
        scan();
        for (const Placed& order : std::as_const(m_placed))
            if (order.customer == customer)
                return order.prints;
        return -1;
    }

    // One health request: the shop's counters.
    static bool shopAnswers(DemoShopProcess& shop) {
        return shop.request("GET", QStringLiteral("/demo/stats"), {}, {}, healthTryMs).status ==
               200;
    }

    // Until the shop answers its health request; false when it has not by the deadline.
    static bool waitUntilAnswers(DemoShopProcess& shop) {
        return QTest::qWaitFor([&shop] { return shopAnswers(shop); }, answerDeadlineMs);
    }

    // Until a health request of the shop finds it down.
    static bool waitUntilDown(DemoShopProcess& shop) {
        return QTest::qWaitFor([&shop] { return !shopAnswers(shop); }, answerDeadlineMs);
    }

    void placeAndRecord(DemoShopProcess& shop, const QString& tag, Placed* out = nullptr) {
        const Placed order = place(shop, tag);
        QVERIFY2(!order.id.isEmpty(), "the shop did not place the order");
        m_placed.append(order);
        if (out)
            *out = order;
    }

    // Every order placed so far printed at least once.
    bool allPrinted() {
        scan();
        return std::all_of(m_placed.cbegin(), m_placed.cend(),
                           [](const Placed& order) { return order.prints > 0; });
    }

private slots:
    void initTestCase() {
        QVERIFY(m_root.isValid());
        // Shops B and C use shop A's certificates (one CA for the station to trust). A and B
        // number their orders alike: the station must keep them apart by shop.
        const QStringList quiet{QStringLiteral("--initial-orders"),  QStringLiteral("0"),
                                QStringLiteral("--new-order-every"), QStringLiteral("0"),
                                QStringLiteral("--first-order-id"),  QStringLiteral("7001")};
        m_shopA = std::make_unique<DemoShopProcess>(quiet, m_root.filePath("shopA"));
        QVERIFY2(m_shopA->start(), qPrintable(m_shopA->failure()));
        const auto sameCa = [this](const QString& state) {
            if (!QDir().mkpath(state))
                return false;
            for (const char* name : {"ca.pem", "ca.key", "server.pem", "server.key"}) {
                if (!QFile::copy(m_shopA->stateDir() + '/' + name, state + '/' + name))
                    return false;
            }
            return true;
        };
        QVERIFY(sameCa(m_root.filePath("shopB")));
        m_shopB = std::make_unique<DemoShopProcess>(quiet, m_root.filePath("shopB"));
        QVERIFY2(m_shopB->start(), qPrintable(m_shopB->failure()));
        QVERIFY(sameCa(m_root.filePath("shopC")));
        m_shopC = std::make_unique<DemoShopProcess>(quiet, m_root.filePath("shopC"));
        QVERIFY2(m_shopC->start(), qPrintable(m_shopC->failure()));

        QVERIFY2(cupsSchedulerAnswers(), "no CUPS scheduler: tools/start-cups.sh starts one");
        QVERIFY(m_printer.switchOn());
        m_printer.saveJobsTo(m_root.filePath("printer"));
        m_queue = std::make_unique<TestCupsQueue>(
            QStringLiteral("orvak_fault_schedule_%1").arg(QCoreApplication::applicationPid()),
            m_printer.deviceUri());
        QVERIFY(m_queue->isReady());

        const QString dataDir = m_root.filePath("data");
        QVERIFY(
            StationProcess::writeSources(dataDir, {m_shopA.get(), m_shopB.get(), m_shopC.get()}));
        QVERIFY(writeFile(dataDir + QStringLiteral("/station.json"),
                          text({{"printer", m_queue->name().toStdString()}})));
        m_station =
            std::make_unique<Station>(dataDir, m_root.filePath("printer"), m_shopA->caFile(), true);
        QVERIFY(m_station->start());
        QTRY_VERIFY_WITH_TIMEOUT(m_station->successfulPolls() >= 3, printDeadlineMs);
    }

    void cleanup() {
        // What the shops and the station said last, to tell why.
        if (QTest::currentTestFailed()) {
            for (DemoShopProcess* shop : {m_shopA.get(), m_shopB.get(), m_shopC.get()})
                qWarning("shop on port %d (%s):\n%s\n%s", shop->port(),
                         shop->running() ? "running" : "ended",
                         shop->standardOutput().right(3000).constData(),
                         shop->standardError().right(1000).constData());
            qWarning("station:\n%s", m_station->output().right(3000).constData());
        }
        // Whatever a failed step left behind: the shops answer normally again, and the printer
        // prints.
        for (DemoShopProcess* shop : {m_shopA.get(), m_shopB.get(), m_shopC.get()}) {
            if (!waitUntilAnswers(*shop) || !setFault(*shop, {{"fault", "none"}}))
                qWarning("shop on port %d does not answer", shop->port());
        }
        m_printer.switchOn();
        m_queue->resume();
    }

    // The two shops hand out the same order id: both orders print.
    void ordersFromBothShopsPrint() {
        Placed a, b;
        placeAndRecord(*m_shopA, QStringLiteral("A"), &a);
        placeAndRecord(*m_shopB, QStringLiteral("B"), &b);
        QCOMPARE(a.id, b.id);
        QTRY_VERIFY_WITH_TIMEOUT(printsOf(a.customer) > 0 && printsOf(b.customer) > 0,
                                 printDeadlineMs);
        // The log tells the two receipts apart by their shop; standard output keeps its lines.
        for (DemoShopProcess* shop : {m_shopA.get(), m_shopB.get()})
            QTRY_VERIFY2_WITH_TIMEOUT(
                m_station->log().contains(QStringLiteral("Receipt for order %1 from %2")
                                              .arg(a.id, shop->baseUrl())
                                              .toUtf8()),
                m_station->log().right(3000).constData(), printDeadlineMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            m_station->log().contains("Success: " + m_shopA->baseUrl().toUtf8() + "\n"),
            printDeadlineMs);
        QVERIFY(m_station->output().contains("\nSuccess\n"));
        QVERIFY(!m_station->output().contains("Success: "));
    }

    // For two minutes shop C takes every login and refuses every orders request, while shop A
    // trickles its reply over 90 s: the station logs in to C at most once per poll interval and
    // says so once, and shop B's orders print while the trickle lasts.
    void refusedOrdersAndATrickleHoldUpNoOtherShop() {
        constexpr qint64 windowMs = 120'000;
        constexpr int trickleSeconds = 90;
        const auto logins = [](DemoShopProcess& shop) {
            const DemoShopProcess::Reply reply = shop.request("GET", QStringLiteral("/demo/stats"));
            const Json stats = Json::parse(reply.body.toStdString(), nullptr, false);
            return stats.is_object() ? stats.value("logins", -1) : -1;
        };
        const int loginsBefore = logins(*m_shopC);
        QVERIFY(loginsBefore >= 0);
        const qsizetype outputBefore = m_station->output().size();
        QElapsedTimer window;
        window.start();
        QVERIFY(setFault(*m_shopC, {{"fault", "refuse-orders"}}));
        QVERIFY(setFault(*m_shopA, {{"fault", "trickle"}, {"seconds", trickleSeconds}}));
        Placed a;
        placeAndRecord(*m_shopA, QStringLiteral("A"), &a);

        qint64 longestMs = 0;
        for (int i = 0; i < 3; ++i) {
            Placed b;
            placeAndRecord(*m_shopB, QStringLiteral("B"), &b);
            QTRY_VERIFY_WITH_TIMEOUT(printsOf(b.customer) > 0, printDeadlineMs);
            for (const Placed& order : std::as_const(m_placed)) {
                if (order.customer == b.customer)
                    longestMs = std::max(longestMs, order.created.msecsTo(order.firstPrinted));
            }
            QTest::qWait(5000);
        }
        QVERIFY2(window.elapsed() < trickleSeconds * 1000,
                 "the trickle ended before shop B's orders were printed");
        qInfo("while shop A trickles: shop B's orders printed at most %lld ms after placing",
              longestMs);

        QTest::qWait(int(std::max<qint64>(0, windowMs - window.elapsed())));
        const int sent = logins(*m_shopC) - loginsBefore;
        const qint64 elapsed = window.elapsed();
        qInfo("shop C refusing orders: %d logins in %lld ms (poll interval %d ms)", sent, elapsed,
              pollIntervalMs);
        QVERIFY2(sent >= 1 && sent <= elapsed / pollIntervalMs + 1,
                 qPrintable(QStringLiteral("%1 logins in %2 ms").arg(sent).arg(elapsed)));
        const QByteArray said = m_station->output().mid(outputBefore);
        QVERIFY2(said.count("Authentication Failed") <= 2, said.right(2000).constData());
        QVERIFY(m_station->running());

        // Both shops answer well again; A's order prints, once.
        QVERIFY(setFault(*m_shopA, {{"fault", "none"}}));
        QVERIFY(setFault(*m_shopC, {{"fault", "none"}}));
        QTRY_VERIFY_WITH_TIMEOUT(printsOf(a.customer) > 0, printDeadlineMs + 30'000);
    }

    void faultyRepliesAtOneShop_data() {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("logged"); // after "Data fetching failed: <shop>", or empty
        QTest::newRow("500") << QByteArray(R"({"fault":"error"})") << QStringLiteral(": HTTP 500");
        QTest::newRow("hang 3 s") << QByteArray(R"({"fault":"hang","seconds":3})") << QString();
        QTest::newRow("malformed JSON")
            << QByteArray(R"({"fault":"malformed"})") << QStringLiteral(": Unreadable reply");
    }

    void faultyRepliesAtOneShop() {
        QFETCH(QByteArray, fault);
        QFETCH(QString, logged);
        const qsizetype logBefore = m_station->log().size();
        const qsizetype outputBefore = m_station->output().size();
        QCOMPARE(m_shopA->request("POST", QStringLiteral("/demo/fault"), fault).status, 200);
        Placed a, b;
        placeAndRecord(*m_shopA, QStringLiteral("A"), &a);
        placeAndRecord(*m_shopB, QStringLiteral("B"), &b);
        // The other shop's order prints while the fault lasts.
        QTRY_VERIFY_WITH_TIMEOUT(printsOf(b.customer) > 0, printDeadlineMs);
        if (!logged.isEmpty()) {
            // Standard output says the fixed text alone; the log adds the shop and the status.
            const QByteArray line =
                "Data fetching failed: " + m_shopA->baseUrl().toUtf8() + logged.toUtf8() + "\n";
            QTRY_VERIFY2_WITH_TIMEOUT(m_station->log().mid(logBefore).contains(line),
                                      m_station->log().mid(logBefore).right(3000).constData(),
                                      printDeadlineMs);
            // Standard output comes through a pipe, possibly after the log's line.
            QTRY_VERIFY_WITH_TIMEOUT(
                ("\n" + m_station->output().mid(outputBefore)).contains("\nData fetching failed\n"),
                printDeadlineMs);
            QVERIFY(!m_station->output().contains("Data fetching failed: "));
        }
        // Once the shop answers well again, its order prints too, with no click.
        QVERIFY(setFault(*m_shopA, {{"fault", "none"}}));
        QTRY_VERIFY_WITH_TIMEOUT(printsOf(a.customer) > 0, printDeadlineMs);
    }

    void oneShopDownTheOtherPrints() {
        // Longer than shop B's order may take to print.
        constexpr int downSeconds = printDeadlineMs / 1000 + 15;
        const qsizetype backBefore = m_shopA->standardOutput().count(listeningAgain);
        QVERIFY(setFault(*m_shopA, {{"fault", "down"}, {"seconds", downSeconds}}));
        QVERIFY2(waitUntilDown(*m_shopA), "shop A did not go down");
        Placed b;
        placeAndRecord(*m_shopB, QStringLiteral("B"), &b);
        QTRY_VERIFY_WITH_TIMEOUT(printsOf(b.customer) > 0, printDeadlineMs);
        // Printed while shop A was still down.
        QVERIFY2(!shopAnswers(*m_shopA), "shop A came back before shop B's order printed");
        // Shop A says when it listens again, and then answers.
        QTRY_VERIFY2_WITH_TIMEOUT(m_shopA->standardOutput().count(listeningAgain) > backBefore,
                                  m_shopA->standardOutput().right(500).constData(),
                                  downSeconds * 1000 + printDeadlineMs);
        QVERIFY2(waitUntilAnswers(*m_shopA), "shop A does not answer after coming back");
        Placed a;
        placeAndRecord(*m_shopA, QStringLiteral("A"), &a);
        QTRY_VERIFY_WITH_TIMEOUT(printsOf(a.customer) > 0, printDeadlineMs);
    }

    void refusedTokenHealsWithoutAClick() {
        const int loginsBefore = int(m_shopA->standardOutput().count("login accepted"));
        QVERIFY(setFault(*m_shopA, {{"fault", "refuse-tokens"}}));
        Placed a, b;
        placeAndRecord(*m_shopA, QStringLiteral("A"), &a);
        placeAndRecord(*m_shopB, QStringLiteral("B"), &b);
        QTRY_VERIFY_WITH_TIMEOUT(printsOf(b.customer) > 0, printDeadlineMs);
        QTRY_VERIFY_WITH_TIMEOUT(printsOf(a.customer) > 0, printDeadlineMs);
        // The shop's own output arrives through a pipe, possibly after the receipt.
        QTRY_VERIFY_WITH_TIMEOUT(m_shopA->standardOutput().count("login accepted") > loginsBefore,
                                 printDeadlineMs);
        QVERIFY(m_station->running());
    }

    // The printer's queue is paused (as CUPS does after printer errors): receipts wait, the
    // station says so, and once an administrator resumes it each prints once.
    void pausedQueueLosesNothing() {
        const qsizetype outputBefore = m_station->output().size();
        QVERIFY(m_queue->pause());
        Placed a, b;
        placeAndRecord(*m_shopA, QStringLiteral("A"), &a);
        placeAndRecord(*m_shopB, QStringLiteral("B"), &b);
        const QByteArray paused =
            QStringLiteral("Printer '%1' is paused").arg(m_queue->name()).toUtf8();
        QTRY_VERIFY_WITH_TIMEOUT(m_station->output().mid(outputBefore).contains(paused),
                                 printDeadlineMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_queue->activeJobs().size(), 2, printDeadlineMs);
        QCOMPARE(printsOf(a.customer), 0);
        QCOMPARE(printsOf(b.customer), 0);
        QVERIFY(m_queue->resume());
        QTRY_VERIFY_WITH_TIMEOUT(printsOf(a.customer) > 0 && printsOf(b.customer) > 0,
                                 printDeadlineMs);
    }

    // The printer is switched off for a minute while orders come: they wait in the queue, the
    // station says why in the scheduler's words, and each prints once when it is back.
    void printerOffForAMinuteLosesNothing() {
        const qsizetype outputBefore = m_station->output().size();
        m_printer.switchOff();
        Placed a, b;
        placeAndRecord(*m_shopA, QStringLiteral("A"), &a);
        QTest::qWait(20'000);
        placeAndRecord(*m_shopB, QStringLiteral("B"), &b);
        QTest::qWait(40'000);
        QCOMPARE(printsOf(a.customer), 0);
        QCOMPARE(printsOf(b.customer), 0);
        // Said while the printer is still off.
        QTRY_VERIFY2_WITH_TIMEOUT(
            m_station->output()
                .mid(outputBefore)
                .contains("does not answer: The printer may not exist or is unavailable"),
            m_station->output().mid(outputBefore).right(2000).constData(), printDeadlineMs);
        QVERIFY(m_printer.switchOn());
        // The scheduler tries a printer that is off again after a growing pause.
        QTRY_VERIFY_WITH_TIMEOUT(printsOf(a.customer) > 0 && printsOf(b.customer) > 0,
                                 printDeadlineMs + 60'000);
        QVERIFY(m_station->running());
    }

    // Last at the main station: every order printed exactly once, also over further polls.
    void everyOrderPrintedExactlyOnce() {
        QVERIFY(m_station->running());
        QTRY_VERIFY_WITH_TIMEOUT(allPrinted(), printDeadlineMs);
        const int polls = m_station->successfulPolls();
        QTRY_VERIFY_WITH_TIMEOUT(m_station->successfulPolls() >= polls + 5, printDeadlineMs);
        QVERIFY(scan());

        int once = 0, more = 0, never = 0;
        qint64 longestMs = 0;
        for (const Placed& order : std::as_const(m_placed)) {
            once += order.prints == 1;
            more += order.prints > 1;
            never += order.prints == 0;
            if (order.prints > 0)
                longestMs = std::max(longestMs, order.created.msecsTo(order.firstPrinted));
        }
        qInfo("fault schedule: %d orders created, %d printed once, %d printed more than once, "
              "%d never printed; longest from creation to print: %lld ms",
              int(m_placed.size()), once, more, never, longestMs);
        for (const Placed& order : std::as_const(m_placed))
            QVERIFY2(order.prints == 1, qPrintable(QStringLiteral("order %1 (%2) printed %3 times")
                                                       .arg(order.id, order.customer)
                                                       .arg(order.prints)));
    }

    void fullDataDiskReprintsNothing() {
        if (geteuid() != 0)
            QSKIP("runs only as root: it mounts a small tmpfs as the station's data folder");
        const QString dataDir = m_root.filePath("full-data");
        QVERIFY(QDir().mkpath(dataDir));
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=64k"), QStringLiteral("tmpfs"), dataDir});
        if (!mount.waitForFinished(30000) || mount.exitCode() != 0)
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs (no permission here?): %1")
                                 .arg(QString::fromLocal8Bit(mount.readAllStandardError()))));
        const auto unmount = qScopeGuard([&] {
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), dataDir});
        });

        QVERIFY(StationProcess::writeSource(dataDir, *m_shopB));
        // Fill the disk: nothing more can be written into the data folder.
        {
            QFile filler(dataDir + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, '\0');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        QVERIFY(!writeFile(dataDir + QStringLiteral("/probe"), QByteArray(8192, 'x')));

        // This station finds every open order of shop B new: the main station's and two more.
        QList<Placed> placed;
        for (const Placed& order : std::as_const(m_placed)) {
            if (order.customer.contains(QStringLiteral(" B ")))
                placed.append({order.id, order.customer, order.created, 0, {}});
        }
        Station station(dataDir, m_root.filePath("full-printer"), m_shopA->caFile());
        QVERIFY(station.start());
        QTRY_VERIFY_WITH_TIMEOUT(station.successfulPolls() >= 1, printDeadlineMs);
        for (int i = 0; i < 2; ++i) {
            placed.append(place(*m_shopB, QStringLiteral("Full")));
            QVERIFY(!placed.last().id.isEmpty());
        }
        QString stranger;
        const auto allPrintedHere = [&] {
            return station.readReceipts(placed, &stranger) &&
                   std::all_of(placed.cbegin(), placed.cend(),
                               [](const Placed& order) { return order.prints > 0; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(allPrintedHere() || !stranger.isEmpty(), printDeadlineMs);
        QVERIFY2(stranger.isEmpty(),
                 qPrintable(QStringLiteral("a receipt of no placed order: ") + stranger));
        // Several more polls, each finding the same orders new again.
        const int polls = station.successfulPolls();
        QTRY_VERIFY_WITH_TIMEOUT(station.successfulPolls() >= polls + 5, printDeadlineMs);
        QVERIFY(station.readReceipts(placed, &stranger));
        for (const Placed& order : std::as_const(placed))
            QVERIFY2(
                order.prints == 1,
                qPrintable(
                    QStringLiteral("order %1 printed %2 times").arg(order.id).arg(order.prints)));

        // The log names the orders the ledger could not take, and says when they were written
        // after all, once there is room again. The disk is also grown: the filler alone frees
        // about 60 KiB, which the history's writes of a long run's orders can take back first.
        const QByteArray lastId = placed.constLast().id.toUtf8();
        QVERIFY2(station.log().contains("are not recorded in the ledger"),
                 station.log().right(3000).constData());
        QVERIFY(QFile::remove(dataDir + QStringLiteral("/filler")));
        QCOMPARE(
            QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-o"), QStringLiteral("remount,size=16m"), dataDir}),
            0);
        const auto caughtUpLogged = [&] { return station.log().contains("in the ledger after "); };
        if (!QTest::qWaitFor(caughtUpLogged, printDeadlineMs)) {
            QStringList lines;
            for (const QByteArray& line : station.log().split('\n'))
                if (!line.contains(" Success: "))
                    lines.append(QString::fromUtf8(line));
            // Everything but the polls, and what fills the disk.
            QFAIL(qPrintable(lines.join(QLatin1Char('\n')).right(6000) + folderSizes(dataDir)));
        }
        const QByteArray log = station.log();
        const QByteArray caughtUp = log.mid(log.indexOf("Recorded orders ")).split('\n').first();
        QVERIFY2(caughtUp.contains(lastId), caughtUp.constData());
    }
};

QTEST_GUILESS_MAIN(TestOrdersFaultSchedule)
#include "test_orders_fault_schedule.moc"
