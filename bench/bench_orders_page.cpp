// The orders page with many orders: rebuilding the list at 50, 500 and 1000 orders, the longest
// time the UI thread is blocked while fetches of 500 orders arrive and are shown, and the
// resident memory the page needs for 500 orders. Run by tools/run-bench.sh.
#include "pages/orders/components/online_orders.h"
#include "pages/orders/orders_page.h"
#include "services/url_service.h"
#include "support/sample_orders.h"
#include "support/scoped_ca_file.h"
#include "support/scoped_env.h"
#include "support/test_data_dir.h"
#include "support/test_https_server.h"
#include "support/test_station.h"
#include "ui/navigator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

using json = nlohmann::ordered_json;

namespace {

// `count` orders placed a minute apart, handed over in no particular order; the newest
// `newCount` of them are new.
json manyOrders(int count, int newCount = 0) {
    json orders = json::array();
    const QDateTime start(QDate(2026, 12, 16), QTime(11, 0));
    for (int i = 0; i < count; ++i) {
        const int minute = (i * 7919) % count;
        const QString status =
            minute >= count - newCount
                ? QStringLiteral("processing")
                : (i % 3 == 0 ? QStringLiteral("completed") : QStringLiteral("accepted"));
        orders.push_back(
            SampleOrders::json(QString::number(20000 + i), status,
                               start.addSecs(60 * minute).toString("yyyy-MM-dd HH:mm:ss")));
    }
    return orders;
}

OrderList records(const json& orders) {
    OrderList list;
    for (const json& order : orders)
        list.append(OrderModel::fromJson(order, QStringLiteral("https://shop.test")));
    return list;
}

qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The longest gap between ticks of a 1 ms timer: how long the event loop was kept busy at once.
class StallMeter : public QObject {
public:
    StallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this,
                [this] { m_longest = std::max(m_longest, m_clock.restart()); });
    }
    void start() {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    qint64 stop() {
        m_timer.stop();
        return std::max(m_longest, m_clock.elapsed());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

OrderSelectHandler noSelect() {
    return [](OrderPtr) {};
}
OrderUpdateHandler noUpdate() {
    return [](OrderPtr, OrderAction, std::function<void()>) {};
}

} // namespace

class BenchOrdersPage : public QObject {
    Q_OBJECT

private slots:
    void rebuildList_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("50 orders") << 50;
        QTest::newRow("500 orders") << 500;
        QTest::newRow("1000 orders") << 1000;
    }
    // A rebuild with fresh records from a fetch: cards are kept per order, so this is the cost
    // of every poll that shows the list again.
    void rebuildList() {
        QFETCH(int, count);
        const json orders = manyOrders(count);
        OnlineOrders list(noSelect(), noUpdate(), Clock::system());
        list.resize(864, 972);
        list.show();
        list.setOrders(records(orders), QStringLiteral("20000"));
        QCoreApplication::processEvents();
        QBENCHMARK {
            list.setOrders(records(orders), QStringLiteral("20000"));
            QCoreApplication::processEvents();
        }
    }

    // The first time the orders show: every card is made.
    void firstShowOfList_data() { rebuildList_data(); }
    void firstShowOfList() {
        QFETCH(int, count);
        const OrderList orders = records(manyOrders(count));
        QBENCHMARK {
            OnlineOrders list(noSelect(), noUpdate(), Clock::system());
            list.resize(864, 972);
            list.show();
            list.setOrders(orders, QStringLiteral("20000"));
            QCoreApplication::processEvents();
        }
    }

    // Whole fetches over HTTPS on loopback, parsed, sorted and shown: the longest the UI thread
    // is blocked, and the memory the page holds with 500 orders on screen. One order is new, so
    // that every poll rebuilds the page.
    void fetchesOf500Orders() {
        TestDataDir data;
        QTemporaryDir printed;
        ScopedEnv printer("ORVAK_PRINTER_DIR", printed.path());
        TestHttpsServer server;
        ScopedCaFile trust(TestHttpsServer::caFile());
        const RemoteSourceList sources{std::make_shared<RemoteSource>(
            1, server.baseUrl(), "token-1", QDateTime::currentSecsSinceEpoch() + 3600)};
        data.writeFile("urls.json", UrlService::encode(sources).toUtf8());
        server.setDefault(
            "/app/v1/orders.php/post",
            TestHttpsServer::Reply::json(QByteArray::fromStdString(manyOrders(500, 1).dump())));

        QStackedWidget window;
        window.resize(1920, 1080);
        Navigator navigator(&window);
        window.show();
        QTest::qWait(300);
        const qint64 before = residentKiB();

        StallMeter stalls;
        TestStation station(nullptr, std::chrono::milliseconds(400));
        auto* page = new OrdersPage(&station.intake(), &station.printer());
        QElapsedTimer shown;
        stalls.start();
        shown.start();
        navigator.push(page);
        QTRY_VERIFY_WITH_TIMEOUT(station.intake().orders(), 20000);
        const qint64 firstShow = shown.elapsed();
        QTest::qWait(100);
        const qint64 longestFirst = stalls.stop();
        const qint64 after = residentKiB();

        const qsizetype requests = server.requests().size();
        stalls.start();
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() >= requests + 5, 20000);
        QTest::qWait(100);
        const qint64 longestPolls = stalls.stop();

        qInfo("first fetch of 500 orders until shown: %lld ms", firstShow);
        qInfo("longest UI block: %lld ms during the first fetch and page build, %lld ms over the "
              "next five polls",
              longestFirst, longestPolls);
        qInfo("resident memory for the page with 500 orders: %lld KiB (%lld -> %lld KiB)",
              after - before, before, after);
        delete page;
    }
};

QTEST_MAIN(BenchOrdersPage)
#include "bench_orders_page.moc"
