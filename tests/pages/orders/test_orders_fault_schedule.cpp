// The real station program (offscreen, folder printer, a short test poll interval) against two
// demo shops, through a schedule of back-end faults with new orders arriving during them. Every
// order must print exactly once, none may be missed, a refused token must heal without a click,
// and one shop being down must not stop the other's orders. At the end the figures are printed:
// orders created, printed once, printed more than once, never printed, and the longest time from
// creation to print.
#include "support/demo_shop_process.h"

#include <QDateTime>
#include <QDir>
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

// An order the test placed at a shop, and what became of it at one station.
struct Placed {
    QString id;
    QString customer; // unique per order, printed on its receipt
    QDateTime created;
    int prints = 0;
    QDateTime firstPrinted;
};

QByteArray text(const Json& value) {
    return QByteArray::fromStdString(value.dump());
}

// The real station program, with its own data and printer folders.
class Station {
public:
    Station(const QString& dataDir, const QString& printerDir, const QString& caFile)
        : m_printerDir(printerDir) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ORVAK_DATA_DIR"), dataDir);
        environment.insert(QStringLiteral("ORVAK_PRINTER_DIR"), printerDir);
        environment.insert(QStringLiteral("ORVAK_CA_FILE"), caFile);
        environment.insert(QStringLiteral("ORVAK_CLIENT_USERNAME"), DemoShopProcess::username());
        environment.insert(QStringLiteral("ORVAK_CLIENT_SECRET"), DemoShopProcess::secret());
        environment.insert(QStringLiteral("ORVAK_POLL_INTERVAL_MS"),
                           QString::number(pollIntervalMs));
        // No orvak.ini of the machine.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath("config"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyRead,
                         [this] { m_output += m_process.readAll(); });
    }
    ~Station() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool start() {
        m_process.start(qEnvironmentVariable("ORVAK_TEST_BINARY_DIR") + QStringLiteral("/orvak"),
                        {QStringLiteral("--no-start-at-login")});
        return m_process.waitForStarted();
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    QByteArray output() const { return m_output; }
    int successfulPolls() const { return int(m_output.count("Success\n")); }

    // Reads the receipts that appeared since the last call and counts them against `placed`
    // (by the customer's name on the receipt). Returns false on a receipt of no placed order.
    bool readReceipts(QList<Placed>& placed, QString* stranger) {
        const QStringList files =
            QDir(m_printerDir).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
        for (const QString& name : files) {
            if (m_read.contains(name))
                continue;
            const QString path = QDir(m_printerDir).filePath(name);
            QProcess pdftotext;
            pdftotext.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
            if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0)
                continue; // still being written; read it next time
            m_read.insert(name);
            const QString receipt = QString::fromUtf8(pdftotext.readAllStandardOutput());
            bool known = false;
            for (Placed& order : placed) {
                if (!receipt.contains(order.customer))
                    continue;
                known = true;
                if (order.prints++ == 0)
                    order.firstPrinted = QFileInfo(path).lastModified();
            }
            if (!known) {
                *stranger = name;
                return false;
            }
        }
        return true;
    }

private:
    QString m_printerDir;
    QTemporaryDir m_home;
    QProcess m_process;
    QByteArray m_output;
    QSet<QString> m_read;
};

} // namespace

class TestOrdersFaultSchedule : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    std::unique_ptr<DemoShopProcess> m_shopA;
    std::unique_ptr<DemoShopProcess> m_shopB;
    std::unique_ptr<Station> m_station;
    QList<Placed> m_placed; // at the main station
    int m_placedCount = 0;

    // A source entry of urls.json, logged in already.
    static Json sourceOf(DemoShopProcess& shop, int id) {
        const QByteArray token = shop.login();
        return {{"id", id},
                {"baseUrl", shop.baseUrl().toStdString()},
                {"jwt", token.toStdString()},
                {"expireAt", QDateTime::currentSecsSinceEpoch() + 3600}};
    }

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
        const DemoShopProcess::Reply reply =
            shop.request("POST", QStringLiteral("/demo/orders"),
                         text({{"customer_name", order.customer.toStdString()}}));
        order.created = QDateTime::currentDateTime();
        const Json json = Json::parse(reply.body.toStdString(), nullptr, false);
        if (reply.status == 201 && json.is_object())
            order.id = QString::fromStdString(json.value("order_id", ""));
        return order;
    }

    bool setFault(DemoShopProcess& shop, const Json& fault) {
        return shop.request("POST", QStringLiteral("/demo/fault"), text(fault)).status == 200;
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

    bool shopAnswers(DemoShopProcess& shop) {
        return shop.request("GET", QStringLiteral("/demo/orders")).status == 200;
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
        // Shop B uses shop A's certificates (one CA for the station to trust) and ids of its own.
        m_shopA = std::make_unique<DemoShopProcess>(
            QStringList{QStringLiteral("--initial-orders"), QStringLiteral("0"),
                        QStringLiteral("--new-order-every"), QStringLiteral("0")},
            m_root.filePath("shopA"));
        QVERIFY2(m_shopA->start(), qPrintable(m_shopA->failure()));
        const QString stateB = m_root.filePath("shopB");
        QVERIFY(QDir().mkpath(stateB));
        for (const char* name : {"ca.pem", "ca.key", "server.pem", "server.key"})
            QVERIFY(QFile::copy(m_shopA->stateDir() + '/' + name, stateB + '/' + name));
        QVERIFY(writeFile(stateB + QStringLiteral("/next_order_id"), "5001\n"));
        m_shopB = std::make_unique<DemoShopProcess>(
            QStringList{QStringLiteral("--initial-orders"), QStringLiteral("0"),
                        QStringLiteral("--new-order-every"), QStringLiteral("0")},
            stateB);
        QVERIFY2(m_shopB->start(), qPrintable(m_shopB->failure()));

        const QString dataDir = m_root.filePath("data");
        QVERIFY(QDir().mkpath(dataDir));
        QVERIFY(writeFile(dataDir + QStringLiteral("/urls.json"),
                          text(Json::array({sourceOf(*m_shopA, 11), sourceOf(*m_shopB, 12)}))));
        m_station =
            std::make_unique<Station>(dataDir, m_root.filePath("printer"), m_shopA->caFile());
        QVERIFY(m_station->start());
        QTRY_VERIFY_WITH_TIMEOUT(m_station->successfulPolls() >= 2, printDeadlineMs);
    }

    void cleanup() {
        // Whatever a failed step left behind: both shops answer normally again.
        for (DemoShopProcess* shop : {m_shopA.get(), m_shopB.get()})
            setFault(*shop, {{"fault", "none"}});
    }

    void ordersFromBothShopsPrint() {
        Placed a, b;
        placeAndRecord(*m_shopA, QStringLiteral("A"), &a);
        placeAndRecord(*m_shopB, QStringLiteral("B"), &b);
        QTRY_VERIFY_WITH_TIMEOUT(printsOf(a.customer) > 0 && printsOf(b.customer) > 0,
                                 printDeadlineMs);
    }

    void faultyRepliesAtOneShop_data() {
        QTest::addColumn<QByteArray>("fault");
        QTest::newRow("500") << QByteArray(R"({"fault":"error"})");
        QTest::newRow("hang 3 s") << QByteArray(R"({"fault":"hang","seconds":3})");
        QTest::newRow("malformed JSON") << QByteArray(R"({"fault":"malformed"})");
    }

    void faultyRepliesAtOneShop() {
        QFETCH(QByteArray, fault);
        QCOMPARE(m_shopA->request("POST", QStringLiteral("/demo/fault"), fault).status, 200);
        Placed a, b;
        placeAndRecord(*m_shopA, QStringLiteral("A"), &a);
        placeAndRecord(*m_shopB, QStringLiteral("B"), &b);
        // The other shop's order prints while the fault lasts.
        QTRY_VERIFY_WITH_TIMEOUT(printsOf(b.customer) > 0, printDeadlineMs);
        // Once the shop answers well again, its order prints too, with no click.
        QVERIFY(setFault(*m_shopA, {{"fault", "none"}}));
        QTRY_VERIFY_WITH_TIMEOUT(printsOf(a.customer) > 0, printDeadlineMs);
    }

    void oneShopDownTheOtherPrints() {
        constexpr int downSeconds = 20;
        QVERIFY(setFault(*m_shopA, {{"fault", "down"}, {"seconds", downSeconds}}));
        QTRY_VERIFY_WITH_TIMEOUT(!shopAnswers(*m_shopA), 10000);
        Placed b;
        placeAndRecord(*m_shopB, QStringLiteral("B"), &b);
        QTRY_VERIFY_WITH_TIMEOUT(printsOf(b.customer) > 0, printDeadlineMs);
        // Printed while shop A was still down.
        QVERIFY2(!shopAnswers(*m_shopA), "shop A came back before shop B's order printed");
        QTRY_VERIFY_WITH_TIMEOUT(shopAnswers(*m_shopA), (downSeconds + 30) * 1000);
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
                                 10000);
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

        QVERIFY(writeFile(dataDir + QStringLiteral("/urls.json"),
                          text(Json::array({sourceOf(*m_shopB, 21)}))));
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
    }
};

QTEST_GUILESS_MAIN(TestOrdersFaultSchedule)
#include "test_orders_fault_schedule.moc"
