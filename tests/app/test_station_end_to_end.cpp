// The real station program against demo shops: intake that goes on whatever page is open (on a
// real X server with a window manager, the sidebar clicked as staff click it), and two shops
// that hand out the same order ids, each order printed once and accepted at its own shop, also
// after a restart.
#include "support/demo_shop_process.h"
#include "support/station_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

// Generous: the machine may be busy with other builds and tests.
constexpr int printDeadlineMs = 30'000;

QByteArray text(const Json& value) {
    return QByteArray::fromStdString(value.dump());
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

// Places an order for `customer` at the shop.
PlacedOrder place(DemoShopProcess& shop, const QString& customer) {
    PlacedOrder order;
    order.customer = customer;
    const DemoShopProcess::Reply reply = shop.request(
        "POST", QStringLiteral("/demo/orders"), text({{"customer_name", customer.toStdString()}}));
    order.created = QDateTime::currentDateTime();
    const Json json = Json::parse(reply.body.toStdString(), nullptr, false);
    if (reply.status == 201 && json.is_object())
        order.id = QString::fromStdString(json.value("order_id", ""));
    return order;
}

// Puts an order back to new at its shop, as if no station had ever accepted it.
bool makeNewAgain(DemoShopProcess& shop, const QString& id) {
    const DemoShopProcess::Reply book = shop.request("GET", QStringLiteral("/demo/orders"));
    const Json orders = Json::parse(book.body.toStdString(), nullptr, false);
    std::string dueTime;
    for (const Json& order : orders.is_array() ? orders : Json::array()) {
        if (order.value("order_id", "") == id.toStdString())
            dueTime = order.value("order_for_time", "");
    }
    const Json body{{"id", id.toStdString()}, {"status", "processing"}, {"orderFor", dueTime}};
    return shop.request("POST", QStringLiteral("/app/v1/update.php"), text(body),
                        {{"Authorization", "Bearer " + shop.login()},
                         {"Content-Type", "application/json"}})
               .status == 200;
}

// Every order printed exactly once; the others are named in the test's output.
bool allPrintedOnce(const QList<PlacedOrder>& placed) {
    bool once = true;
    for (const PlacedOrder& order : placed) {
        if (order.prints != 1) {
            qWarning("order %s (%s) printed %d times", qPrintable(order.id),
                     qPrintable(order.customer), order.prints);
            once = false;
        }
    }
    return once;
}

// Clicks at a point of the station's window, as staff do (xdotool on the X server).
bool clickInStation(int x, int y) {
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--name"), QStringLiteral("^Orvak$")});
    if (!search.waitForFinished(10000) || search.exitCode() != 0)
        return false;
    const QString window = QString::fromLatin1(search.readAllStandardOutput()).split('\n').first();
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                              QString::number(x), QString::number(y), QStringLiteral("click"),
                              QStringLiteral("1")}) == 0;
}

} // namespace

class TestStationEndToEnd : public QObject {
    Q_OBJECT

private slots:
    // On a real X server under a window manager: staff open Reports, then Settings, through the
    // sidebar while orders are placed; each prints once, and polls go on at the set interval on
    // every page.
    void intakeGoesOnOnEveryPage() {
        if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb"))
            QSKIP("runs on an X server (tests/support/run_on_x_server.sh)");
        constexpr int pollIntervalMs = 1000;
        QTemporaryDir root;
        DemoShopProcess shop({QStringLiteral("--initial-orders"), QStringLiteral("0"),
                              QStringLiteral("--new-order-every"), QStringLiteral("0")});
        QVERIFY2(shop.start(), qPrintable(shop.failure()));
        QVERIFY(StationProcess::writeSource(root.filePath("data"), shop));
        StationProcess station({root.filePath("data"),
                                root.filePath("printer"),
                                {},
                                shop.caFile(),
                                true,
                                pollIntervalMs});
        QVERIFY(station.start());
        QTRY_VERIFY_WITH_TIMEOUT(station.successfulPolls() >= 1, printDeadlineMs);

        QList<PlacedOrder> placed;
        QString stranger;
        const auto printed = [&](const QString& customer) {
            if (!station.readReceipts(placed, &stranger))
                return false;
            for (const PlacedOrder& order : std::as_const(placed)) {
                if (order.customer == customer)
                    return order.prints > 0;
            }
            return false;
        };
        // The sidebar's entries are 64 high from its top: Settings is the 4th, Reports the 5th.
        const struct {
            const char* title;
            int y;
        } pages[] = {{"Reports", 4 * 64 + 32}, {"Settings", 3 * 64 + 32}};
        for (const auto& page : pages) {
            const QByteArray tapped = QByteArray(page.title) + '\n';
            const qsizetype before = station.output().count(tapped);
            QTRY_VERIFY_WITH_TIMEOUT(
                clickInStation(40, page.y) && station.output().count(tapped) > before, 10000);
            // Placed while that page is shown.
            const int polls = station.successfulPolls();
            QElapsedTimer shown;
            shown.start();
            placed.append(place(shop, QStringLiteral("On %1 page").arg(page.title)));
            QVERIFY(!placed.last().id.isEmpty());
            QTRY_VERIFY_WITH_TIMEOUT(printed(placed.last().customer), printDeadlineMs);
            QVERIFY2(stranger.isEmpty(), qPrintable(stranger));
            // Polls at the set interval go on on this page.
            QTest::qWait(5 * pollIntervalMs);
            const int pollsHere = station.successfulPolls() - polls;
            qInfo("%s page: %d polls in %lld ms", page.title, pollsHere, shown.elapsed());
            QVERIFY2(pollsHere >= int(shown.elapsed() / pollIntervalMs) - 2,
                     qPrintable(QString::number(pollsHere)));
        }
        // More polls print nothing again.
        const int polls = station.successfulPolls();
        QTRY_VERIFY_WITH_TIMEOUT(station.successfulPolls() >= polls + 3, printDeadlineMs);
        QVERIFY(station.readReceipts(placed, &stranger));
        QVERIFY(allPrintedOnce(placed));
        QVERIFY(station.running());
    }

    // Two shops start their order ids at the same number. With automatic accept on, every order
    // of both prints once and is accepted at its own shop; a restart prints nothing again.
    void twoShopsOneIdPrintOnceAndAcceptAtTheirOwnShop() {
        QTemporaryDir root;
        const QStringList sameIds{QStringLiteral("--initial-orders"),  QStringLiteral("0"),
                                  QStringLiteral("--new-order-every"), QStringLiteral("0"),
                                  QStringLiteral("--first-order-id"),  QStringLiteral("9001")};
        DemoShopProcess shopA(sameIds, root.filePath("shopA"));
        QVERIFY2(shopA.start(), qPrintable(shopA.failure()));
        QVERIFY(QDir().mkpath(root.filePath("shopB")));
        for (const char* name : {"ca.pem", "ca.key", "server.pem", "server.key"})
            QVERIFY(QFile::copy(shopA.stateDir() + '/' + name, root.filePath("shopB/") + name));
        DemoShopProcess shopB(sameIds, root.filePath("shopB"));
        QVERIFY2(shopB.start(), qPrintable(shopB.failure()));

        const QString data = root.filePath("data");
        QVERIFY(StationProcess::writeSources(data, {&shopA, &shopB}));
        QVERIFY(writeFile(data + "/station.json", R"({"autoAccept":true})"));

        QList<PlacedOrder> placed;
        QString stranger;
        {
            StationProcess station({data, root.filePath("printer"), {}, shopA.caFile(), true, 400});
            QVERIFY(station.start());
            QTRY_VERIFY_WITH_TIMEOUT(station.successfulPolls() >= 2, printDeadlineMs);
            for (int i = 1; i <= 2; ++i) {
                placed.append(place(shopA, QStringLiteral("Shop A guest %1").arg(i)));
                placed.append(place(shopB, QStringLiteral("Shop B guest %1").arg(i)));
            }
            QCOMPARE(placed.at(0).id, QStringLiteral("9001"));
            QCOMPARE(placed.at(1).id, QStringLiteral("9001"));
            QCOMPARE(placed.at(2).id, placed.at(3).id);
            QTRY_VERIFY_WITH_TIMEOUT(
                station.readReceipts(placed, &stranger) &&
                    std::all_of(placed.cbegin(), placed.cend(),
                                [](const PlacedOrder& o) { return o.prints > 0; }),
                printDeadlineMs);
            for (const PlacedOrder& order : std::as_const(placed)) {
                DemoShopProcess& shop = order.customer.startsWith("Shop A") ? shopA : shopB;
                QTRY_COMPARE_WITH_TIMEOUT(shop.orderStatus(order.id), QStringLiteral("accepted"),
                                          printDeadlineMs);
            }
            const int polls = station.successfulPolls();
            QTRY_VERIFY_WITH_TIMEOUT(station.successfulPolls() >= polls + 5, printDeadlineMs);
            QVERIFY(station.readReceipts(placed, &stranger));
            QVERIFY2(stranger.isEmpty(), qPrintable(stranger));
            QVERIFY(allPrintedOnce(placed));
        }
        // The ledger names the second shop's orders; the first shop's keep their bare ids.
        QFile ledger(data + "/printed_ids.json");
        QVERIFY(ledger.open(QIODevice::ReadOnly));
        QStringList entries = QString::fromUtf8(ledger.readAll()).split(',', Qt::SkipEmptyParts);
        entries.sort();
        QCOMPARE(entries, (QStringList{"9001", "9001@" + shopB.baseUrl(), "9002",
                                       "9002@" + shopB.baseUrl()}));

        // A restart finds 9001 new again at both shops: the ledger holds both, so neither prints
        // again; they are accepted again, and a new order still prints.
        QVERIFY(makeNewAgain(shopA, QStringLiteral("9001")));
        QVERIFY(makeNewAgain(shopB, QStringLiteral("9001")));
        QCOMPARE(shopB.orderStatus(QStringLiteral("9001")), QStringLiteral("processing"));
        // Receipts of this run in a folder of their own: each order still counts its prints.
        StationProcess again({data, root.filePath("printer-again"), {}, shopA.caFile(), true, 400});
        QVERIFY(again.start());
        QTRY_VERIFY_WITH_TIMEOUT(again.successfulPolls() >= 10, printDeadlineMs);
        QTRY_COMPARE_WITH_TIMEOUT(shopA.orderStatus(QStringLiteral("9001")),
                                  QStringLiteral("accepted"), printDeadlineMs);
        QTRY_COMPARE_WITH_TIMEOUT(shopB.orderStatus(QStringLiteral("9001")),
                                  QStringLiteral("accepted"), printDeadlineMs);
        placed.append(place(shopB, QStringLiteral("Shop B guest 3")));
        QTRY_VERIFY_WITH_TIMEOUT(again.readReceipts(placed, &stranger) && placed.last().prints > 0,
                                 printDeadlineMs);
        const int polls = again.successfulPolls();
        QTRY_VERIFY_WITH_TIMEOUT(again.successfulPolls() >= polls + 5, printDeadlineMs);
        QVERIFY(again.readReceipts(placed, &stranger));
        QVERIFY2(stranger.isEmpty(), qPrintable(stranger));
        QVERIFY(allPrintedOnce(placed));
    }
};

QTEST_GUILESS_MAIN(TestStationEndToEnd)
#include "test_station_end_to_end.moc"
