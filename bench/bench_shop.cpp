// The shop of tools/run-bench.sh: the tests' scripted HTTPS back-end in a process of its own, so
// that neither the station nor curl shares its event loop.
//
// Prints "url <base URL>" and "ca <CA file>" on start, then "request <path> <epoch ms>" as each
// request arrives. Commands on standard input, one a line:
//   orders <count> [<note bytes>]  orders replies of <count> orders, the newest one new
//                                   ("processing"); each order's note padded to <note bytes>.
// The total of the second-newest order changes with every reply, so every poll changes one card.
#include "support/sample_orders.h"
#include "support/test_https_server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSocketNotifier>
#include <array>
#include <cstdio>
#include <unistd.h>

using json = nlohmann::ordered_json;

namespace {

const QByteArray ordersPath = "/app/v1/orders.php/post";

QByteArray ordersReply(int count, int noteBytes, int variant) {
    json orders = json::array();
    const QDateTime newest(QDate(2026, 12, 16), QTime(20, 0));
    const std::string note = noteBytes > 0 ? std::string(static_cast<size_t>(noteBytes), 'n')
                                           : std::string("Please ring the bell twice");
    for (int i = 0; i < count; ++i) {
        const QString status =
            i == 0 ? QStringLiteral("processing")
                   : (i % 3 == 0 ? QStringLiteral("completed") : QStringLiteral("accepted"));
        json overrides = {{"order_note", note}};
        if (i == 1)
            overrides["order_total"] = variant == 0 ? "16.70" : "17.80";
        orders.push_back(SampleOrders::json(QString::number(30000 + i), status,
                                            newest.addSecs(-60 * i).toString("yyyy-MM-dd HH:mm:ss"),
                                            overrides));
    }
    return QByteArray::fromStdString(orders.dump());
}

void say(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    TestHttpsServer server;
    std::array<TestHttpsServer::Reply, 2> variants{TestHttpsServer::Reply::json("[]"),
                                                   TestHttpsServer::Reply::json("[]")};
    int next = 0;
    server.setDefault(ordersPath, variants[0]);
    QObject::connect(&server, &TestHttpsServer::requestReceived, &server,
                     [&](const TestHttpsServer::Request& request) {
                         say("request " + request.path + ' ' +
                             QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
                         next = 1 - next;
                         server.setDefault(ordersPath, variants[static_cast<size_t>(next)]);
                     });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, got);
        while (pending.contains('\n')) {
            const qsizetype end = pending.indexOf('\n');
            const QList<QByteArray> words = pending.left(end).simplified().split(' ');
            pending.remove(0, end + 1);
            if (words.value(0) == "orders") {
                const int count = words.value(1).toInt();
                const int noteBytes = words.value(2).toInt();
                for (int v = 0; v < 2; ++v)
                    variants[static_cast<size_t>(v)] =
                        TestHttpsServer::Reply::json(ordersReply(count, noteBytes, v));
                server.setDefault(ordersPath, variants[static_cast<size_t>(next)]);
                say("ready " + QByteArray::number(variants[0].body.size()));
            }
        }
    });

    say("url " + server.baseUrl().toUtf8());
    say("ca " + TestHttpsServer::caFile().toUtf8());
    return app.exec();
}
