/*
 * Exercises OrderHistory against a real SQLite file in a temporary folder. Received orders and
 * marks are queued calls; flush() or a search waits until they are handled, and the outcome is
 * read back through searches or a second, raw connection. That connection also plays the other
 * program that locks the file, and it builds older or newer databases. A fixed clock supplies the
 * times and captured standard output the messages. The executable has a second role: started with
 * an environment variable set, it writes batches without end so that the kill test can end it in
 * the middle.
 */
#include "common/startup_gate.h"
#include "services/history_database.h"
#include "services/order_history.h"
#include "support/disk_full.h"
#include "support/fixed_clock.h"
#include "support/sample_orders.h"
#include "support/stdout_capture.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <iostream>

using Json = nlohmann::ordered_json;

namespace {

const QString shopA = QStringLiteral("https://a.shop.test");
const QString shopB = QStringLiteral("https://b.shop.test");
// The child process of the kill test writes batches of this many orders, one transaction each.
constexpr int batchSize = 200;
// Holds the path of the database the child process writes. The kill test sets it for the child and
// main() reads it; unset or empty means a normal test run.
const char* writerVariable = "ORVAK_HISTORY_WRITER_FILE";

// Text without an offset is read as local time. Text that is not an ISO date gives an invalid
// QDateTime.
QDateTime at(const QString& text) {
    return QDateTime::fromString(text, Qt::ISODate);
}

Json orderJson(const QString& id, const QString& orderTime = QStringLiteral("2024-12-14 19:05:00"),
               const Json& overrides = Json()) {
    return SampleOrders::json(id, QStringLiteral("processing"), orderTime, overrides);
}

QString wireOf(const Json& order) {
    // dump() without an indent gives compact text, and ordered_json keeps members in the order
    // they were put in, so the result can be compared with the stored wire text character by
    // character.
    return QString::fromStdString(order.dump());
}

QByteArray md5Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5);
}

// Blocks the calling thread without running its event loop, so it suits only futures that another
// thread finishes. Where a test has to let events through while it waits, it uses the QTRY macros
// instead.
template <typename T> T resultOf(QFuture<T> future) {
    future.waitForFinished();
    return future.result();
}

// A connection of the test's own to the file, for checks beside the history.
class RawConnection {
public:
    explicit RawConnection(const QString& path, const QString& name) : m_name(name) {
        // Qt keeps connections by name for the whole process, and adding a name again replaces the
        // connection that holds it. Two of these alive at once therefore need different names.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        m_open = db.open();
    }
    ~RawConnection() {
        // The handle from database() is a temporary that is gone by the end of this statement;
        // removeDatabase() warns if a handle is still around. Passing false keeps the lookup from
        // opening the connection again.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool isOpen() const { return m_open; }
    // The first value of the first row, or an invalid variant when the statement failed.
    QVariant value(const QString& sql) const {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        // A statement that gives no row is treated like a failed one. The invalid variant then
        // turns into 0 or an empty string, which the callers compare with the value they expect.
        if (!query.exec(sql) || !query.next())
            return {};
        return query.value(0);
    }
    bool exec(const QString& sql) const {
        // The query object goes away on return, but a transaction belongs to the connection. BEGIN
        // EXCLUSIVE in one call therefore keeps its lock until ROLLBACK is run by a later one.
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        return query.exec(sql);
    }

private:
    QString m_name;
    bool m_open = false;
};

// The kill test's child: writes batch after batch until killed, naming each committed batch.
int runWriter(const QString& path) {
    OrderHistory history(path);
    for (int batch = 0;; ++batch) {
        Json reply = Json::array();
        // Ids carry the batch number (K0-0 to K0-199, then K1-0 and on), so each batch adds 200
        // new rows and never updates old ones. The kill test relies on this when it divides the
        // row count by the batch size.
        for (int i = 0; i < batchSize; ++i)
            reply.push_back(orderJson(QStringLiteral("K%1-%2").arg(batch).arg(i)));
        history.recordReceived(reply, shopA);
        // The batch must be on file before its number is printed, because the parent takes each
        // printed number as a promise that those 200 rows are there.
        history.flush().waitForFinished();
        // Ends the process when the history has given up, so the parent sees it stop instead of
        // waiting for more output.
        if (!history.isAvailable())
            return 1;
        // std::endl pushes the line out at once. Output to a pipe is buffered, and the parent
        // would otherwise see the batches late or, after the kill, not at all.
        std::cout << "batch " << batch << std::endl;
    }
}

} // namespace

// Each slot opens its histories as local variables on one shared path, so they are gone, with
// their queued writes carried out, before cleanup() removes the folder. Several slots close and
// reopen the file in between to check what really reached it.
class TestOrderHistory : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared with the histories under test, so set() moves the time they see. An event gets the
    // time at which it was reported, not the time at which it was written, so tests may move the
    // clock between queued calls without a flush.
    std::shared_ptr<FixedClock> m_clock;
    std::unique_ptr<StdoutCapture> m_output;

    // The "data" folder does not exist at first. An OrderHistory makes it when it opens the file;
    // tests that put a file there beforehand have to call mkpath() themselves.
    QString path() const { return m_dir->filePath(QStringLiteral("data/history.sqlite")); }

    // Without a gate the history opens its file with no further signal. When the result is
    // assigned to a pointer that already holds a history, the new one is built before the old one
    // is destroyed; tests that need the old one closed first call reset().
    std::unique_ptr<OrderHistory> open(HistoryRetryTiming timing = {},
                                       StartupGate* startupGate = nullptr) {
        return std::make_unique<OrderHistory>(path(), m_clock, nullptr, std::move(timing),
                                              startupGate);
    }

    // Uses the search's default limit of 200 entries, so a test that expects more has to call
    // search() with a limit of its own.
    static QList<HistoryEntry> find(OrderHistory& history, const QString& text) {
        return resultOf(history.search(text));
    }

    // Gives an empty entry unless exactly one order matches, so the comparison that follows fails
    // instead of checking an arbitrary match. The search also matches parts of ids: "W-2" would
    // find W-21 as well.
    static HistoryEntry only(OrderHistory& history, const QString& id) {
        const QList<HistoryEntry> found = find(history, id);
        return found.size() == 1 ? found.first() : HistoryEntry();
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_clock = std::make_shared<FixedClock>(at(QStringLiteral("2024-12-14T19:06:00")));
        m_output = std::make_unique<StdoutCapture>();
    }

    void cleanup() {
        // Standard output is given back before the folder goes. The clock needs no reset here, as
        // init() replaces it.
        m_output.reset();
        m_dir.reset();
    }

    void storesOrdersAsReceived() {
        auto history = open();
        const Json first = orderJson(QStringLiteral("A-1"));
        // Member order and unknown members are kept as the source sent them.
        const Json second = Json::parse(R"({"order_status":"processing","order_id":"A-2",)"
                                        R"("customer_name":"Zoë Brand","extra":"x"})");
        // Four members, of which two can be stored: one has no order_id and one has a number for
        // it. Both are passed over without stopping the valid ones in the same reply or making the
        // history unavailable.
        const Json reply = Json::array({first, second, Json::parse(R"({"customer_name":"no id"})"),
                                        Json::parse(R"({"order_id":7})")});
        history->recordReceived(reply, shopA);
        // The same id from another source is another order, since an order is identified by its
        // source and id together. The search for A-1 therefore finds two.
        history->recordReceived(Json::array({first}), shopB);
        history->flush().waitForFinished();

        QVERIFY(history->isAvailable());
        QCOMPARE(find(*history, QStringLiteral("no id")).size(), 0);
        const QList<HistoryEntry> sameId = find(*history, QStringLiteral("A-1"));
        QCOMPARE(sameId.size(), 2);
        QCOMPARE((QStringList{sameId[0].sourceUrl, sameId[1].sourceUrl}).size(), 2);
        QVERIFY(sameId[0].sourceUrl != sameId[1].sourceUrl);

        // Either source may come first here. The checks below hold for both, because both were
        // sent the same order at the same clock time.
        const HistoryEntry a1 = sameId[0];
        QCOMPARE(a1.wire, wireOf(first));
        QCOMPARE(a1.firstSeenAt, m_clock->now());
        QCOMPARE(a1.updatedAt, m_clock->now());
        QCOMPARE(a1.placedAt, at(QStringLiteral("2024-12-14T19:05:00")));
        QVERIFY(!a1.printedAt.isValid() && !a1.acceptedAt.isValid() && !a1.completedAt.isValid());
        QCOMPARE(a1.order()->customer_name, QStringLiteral("Amelia Hart"));

        const HistoryEntry a2 = only(*history, QStringLiteral("A-2"));
        QCOMPARE(a2.wire, wireOf(second));
        QCOMPARE(a2.sourceUrl, shopA);
        // A-2 came without an order time. It is stored all the same, with the placing time left
        // invalid and not filled in from the clock.
        QVERIFY(!a2.placedAt.isValid());
        QCOMPARE(a2.order()->customer_name, QStringLiteral("Zoë Brand"));
    }

    // While the start-up gate is held, the file is not opened and calls wait; they are carried
    // out in order once it opens, or when the history goes first.
    void callsWaitForTheStartupGate() {
        StartupGate gate;
        gate.hold();
        auto history = open({}, &gate);
        history->recordReceived(Json::array({orderJson(QStringLiteral("A-1"))}), shopA);
        QFuture<void> flushed = history->flush();
        // Gives work queued on this thread its chance to run, so that the checks below show the
        // gate holding the calls back and not merely an event loop that never turned.
        QCoreApplication::processEvents();
        QVERIFY(!flushed.isFinished());
        QVERIFY(!QFile::exists(path()));
        gate.open();
        flushed.waitForFinished();
        QCOMPARE(find(*history, QStringLiteral("A-1")).size(), 1);

        // Now the history is destroyed while the gate is still held. It must open the file and
        // write A-2 on its way out, and opening the gate afterwards must find nothing left to
        // call.
        gate.hold();
        history = open({}, &gate);
        history->recordReceived(Json::array({orderJson(QStringLiteral("A-2"))}), shopA);
        history.reset();
        gate.open();
        history = open();
        QCOMPARE(find(*history, QStringLiteral("A-2")).size(), 1);
    }

    void rewritesOnlyChangedOrders_data() {
        QTest::addColumn<QByteArray>("againText");
        QTest::addColumn<bool>("rewritten");
        // The orders travel through the data table as JSON text, since the column types have to be
        // known to Qt's meta-type system; the test parses them back.
        const auto text = [](const Json& order) { return QByteArray::fromStdString(order.dump()); };
        QTest::newRow("same values") << text(orderJson(QStringLiteral("A-1"))) << false;
        QTest::newRow("status changed")
            << text(SampleOrders::json(QStringLiteral("A-1"), QStringLiteral("accepted"),
                                       QStringLiteral("2024-12-14 19:05:00")))
            << true;
        QTest::newRow("due time moved")
            << text(orderJson(QStringLiteral("A-1"), QStringLiteral("2024-12-14 19:05:00"),
                              Json{{"order_for_time", "2024-12-14 20:15:00"}}))
            << true;
        QTest::newRow("a value removed")
            << text(orderJson(QStringLiteral("A-1"), QStringLiteral("2024-12-14 19:05:00"),
                              Json{{"order_note", nullptr}}))
            << true;
    }

    void rewritesOnlyChangedOrders() {
        QFETCH(QByteArray, againText);
        QFETCH(bool, rewritten);
        const Json again = Json::parse(againText.toStdString());
        auto history = open();
        const QDateTime firstSeen = m_clock->now();
        history->recordReceived(Json::array({orderJson(QStringLiteral("A-1"))}), shopA);
        history->flush().waitForFinished();
        // Thirty seconds pass between the two replies, so updatedAt tells whether the order was
        // written again: it stays at firstSeen for equal values and becomes firstSeen + 30 s for
        // changed ones. firstSeenAt must stay put either way.
        m_clock->set(firstSeen.addSecs(30));
        history->recordReceived(Json::array({again}), shopA);
        history->flush().waitForFinished();

        const HistoryEntry entry = only(*history, QStringLiteral("A-1"));
        QCOMPARE(entry.firstSeenAt, firstSeen);
        QCOMPARE(entry.updatedAt, rewritten ? firstSeen.addSecs(30) : firstSeen);
        QCOMPARE(entry.wire, wireOf(again));
        QCOMPARE(find(*history, QStringLiteral("A-")).size(), 1);
    }

    void eventsKeepTheirFirstTime() {
        auto history = open();
        const Json order = orderJson(QStringLiteral("A-1"));
        history->recordReceived(Json::array({order}), shopA);
        const OrderPtr model = OrderModel::fromJson(order, shopA);
        // The same order id under a source that never sent it. Its mark must neither touch shop
        // A's order nor create a new one, which the single match at the end confirms.
        const OrderPtr elsewhere = OrderModel::fromJson(order, shopB);
        const QDateTime t0 = m_clock->now();
        history->markPrinted(*model);
        m_clock->set(t0.addSecs(60));
        history->markAccepted(*model);
        history->markAccepted(*elsewhere); // not in the history: nothing happens
        m_clock->set(t0.addSecs(600));
        // Repeated marks, ten minutes after the start. Acceptance keeps its time of t0 + 60 s and
        // printing keeps t0; only completion, reported here for the first time, gets t0 + 600 s.
        history->markAccepted(*model);
        history->markPrinted(*model);
        history->markCompleted(*model);
        history->flush().waitForFinished();

        QVERIFY(history->isAvailable());
        const HistoryEntry entry = only(*history, QStringLiteral("A-1"));
        QCOMPARE(entry.printedAt, t0);
        QCOMPARE(entry.acceptedAt, t0.addSecs(60));
        QCOMPARE(entry.completedAt, t0.addSecs(600));
        QCOMPARE(find(*history, QStringLiteral("A-1")).size(), 1);
    }

    void restartKeepsEverything() {
        {
            auto history = open();
            history->recordReceived(
                Json::array({orderJson(QStringLiteral("A-1")), orderJson(QStringLiteral("A-2"))}),
                shopA);
            history->markAccepted(
                *SampleOrders::order(QStringLiteral("A-2"), QStringLiteral("processing"),
                                     QStringLiteral("2024-12-14 19:05:00"), Json(), shopA));
            // Destroyed at once: the queued writes are carried out before it closes.
        }
        // SQLite removes the -wal file when the last connection closes properly, so its absence
        // shows that the database was closed and not just dropped.
        QVERIFY(!QFile::exists(path() + QStringLiteral("-wal")));
        // A day later, so an acceptance time set anew by the reopened history would differ from
        // the 19:06 expected below.
        m_clock->set(m_clock->now().addDays(1));
        auto history = open();
        QCOMPARE(find(*history, QStringLiteral("A-")).size(), 2);
        QCOMPARE(only(*history, QStringLiteral("A-2")).acceptedAt,
                 at(QStringLiteral("2024-12-14T19:06:00")));
        history.reset();

        RawConnection raw(path(), QStringLiteral("check"));
        QVERIFY(raw.isOpen());
        // Opening the file a second time must not add another version row.
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM schema_version")).toInt(), 1);
        QCOMPARE(raw.value(QStringLiteral("SELECT version FROM schema_version")).toInt(),
                 HistoryDatabase::schemaVersion);
        // WAL mode is stored in the database file, which is why a separate connection sees it too.
        QCOMPARE(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(),
                 QStringLiteral("wal"));
    }

    void filesAreOwnerOnly() {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        // A file left readable by others is narrowed when opened.
        QFile old(path());
        QVERIFY(old.open(QIODevice::WriteOnly));
        // A file of no bytes is an empty database to SQLite, so the history can use it and only
        // its permissions need to change.
        old.close();
        QVERIFY(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ReadGroup | QFileDevice::ReadOther));

        auto history = open();
        history->recordReceived(Json::array({orderJson(QStringLiteral("A-1"))}), shopA);
        history->flush().waitForFinished();
        QVERIFY(history->isAvailable());
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        // The -wal and -shm files are there only while a connection is open, so these checks run
        // before the history is destroyed. Both hold or describe order data and must be as private
        // as the database itself.
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            const QString file = path() + suffix;
            QVERIFY2(QFile::exists(file), qPrintable(file));
            QVERIFY2(!(QFile::permissions(file) & others), qPrintable(file));
            QVERIFY(QFile::permissions(file) & QFileDevice::WriteOwner);
        }
    }

    // Texts of three characters or more are looked up in the search index, shorter ones are
    // compared with every order; both find the same orders, newest first.
    void searchesEveryDay_data() {
        // The ids are listed in the order the search must return them, by placing time with the
        // newest first.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("name, any case") << "hart" << QStringList{"D-2", "D-1"};
        QTest::newRow("full name") << "Bob Stone" << QStringList{"D-3"};
        QTest::newRow("phone as stored") << "07700 900555" << QStringList{"D-3"};
        // Stored phones are matched both as written and by digits alone. The number "+44
        // (0)171-555 1234" becomes 4401715551234, so "0171 555", reduced to 0171555, is found
        // inside it although the stored text never reads that way.
        QTest::newRow("phone digits only") << "07700900555" << QStringList{"D-3"};
        QTest::newRow("phone spaced otherwise") << "0 7700 9005 55" << QStringList{"D-3"};
        QTest::newRow("phone with a prefix, as typed") << "171-555" << QStringList{"L-1"};
        QTest::newRow("phone with a prefix, spaced") << "0171 555" << QStringList{"L-1"};
        QTest::newRow("phone with a prefix, digits") << "0171555" << QStringList{"L-1"};
        QTest::newRow("order id") << "D-2" << QStringList{"D-2"};
        QTest::newRow("order id, other case") << "q-9" << QStringList{"Q-9"};
        QTest::newRow("part of ids, newest first") << "D-" << QStringList{"D-3", "D-2", "D-1"};
        QTest::newRow("end of ids") << "-3" << QStringList{"D-3", "L-3"};
        QTest::newRow("one letter") << "q" << QStringList{"Q-9"};
        QTest::newRow("two letters, accent left out") << "zo" << QStringList{"Z-1"};
        // Characters with a meaning in SQL patterns must stand for themselves. As a wildcard,
        // "1%0" would also match the "1x0" of L-3, and "0_R" its "0xR"; "D_" would match all the D
        // orders.
        QTest::newRow("percent is literal") << "%" << QStringList{"L-2"};
        QTest::newRow("percent is literal, longer") << "1%0" << QStringList{"L-2"};
        QTest::newRow("underscore is literal") << "D_" << QStringList{};
        QTest::newRow("underscore is literal, longer") << "0_R" << QStringList{"L-2"};
        QTest::newRow("backslash is literal") << "y \\C" << QStringList{"L-2"};
        QTest::newRow("quote") << "O'Neil" << QStringList{"Q-9"};
        QTest::newRow("double quotes") << "\"Nan\"" << QStringList{"L-1"};
        // The next rows do the same for the index's own query language: an open quote must not
        // break the query, OR must not join two searches, and a star must not turn "Le" into a
        // prefix that finds every Lee.
        QTest::newRow("a double quote left open") << "Ann \"Nan" << QStringList{"L-1"};
        QTest::newRow("query words are text") << "Nan\" OR \"Stone" << QStringList{};
        QTest::newRow("star is text") << "Le*" << QStringList{};
        // Spaces alone find nothing; they do not list the whole history.
        QTest::newRow("blank") << "   " << QStringList{};
        QTest::newRow("nobody") << "Zed" << QStringList{};
        // Names are compared without case or accents, and the typed text is reduced in the same
        // way. That is why "Ångström" finds the plainly spelt Angstrom, not just "zoe" the
        // accented Zoë.
        QTest::newRow("no accent for an accent") << "zoe" << QStringList{"Z-1"};
        QTest::newRow("accent and capitals") << "ZOË" << QStringList{"Z-1"};
        QTest::newRow("accent and capitals, full name") << "ZOË ADAMS" << QStringList{"Z-1"};
        QTest::newRow("accented letters") << "Ångström" << QStringList{"Z-2"};
        QTest::newRow("plain letters") << "angstrom" << QStringList{"Z-2"};
    }

    void searchesEveryDay() {
        QFETCH(QString, text);
        QFETCH(QStringList, ids);
        auto history = open();
        const auto customer = [](const char* name, const char* tel) {
            return Json{{"customer_name", name}, {"customer_tel", tel}};
        };
        // D-1 and D-2 keep the sample customer, Amelia Hart, which is why "hart" finds them. The
        // placing times run from October to December, so a search that looked at recent days only
        // would miss expected orders.
        history->recordReceived(
            Json::array({orderJson(QStringLiteral("D-1"), QStringLiteral("2024-12-01 12:00:00")),
                         orderJson(QStringLiteral("D-2"), QStringLiteral("2024-12-10 12:00:00")),
                         orderJson(QStringLiteral("D-3"), QStringLiteral("2024-12-14 12:00:00"),
                                   customer("Bob Stone", "07700 900555")),
                         orderJson(QStringLiteral("Q-9"), QStringLiteral("2024-11-14 12:00:00"),
                                   customer("Ann O'Neil", "01632 960001")),
                         orderJson(QStringLiteral("Z-1"), QStringLiteral("2024-11-10 12:00:00"),
                                   customer("Zoë Adams", "01632 960002")),
                         orderJson(QStringLiteral("Z-2"), QStringLiteral("2024-11-09 12:00:00"),
                                   customer("Anders Angstrom", "01632 960003")),
                         orderJson(QStringLiteral("L-1"), QStringLiteral("2024-11-01 12:00:00"),
                                   customer("Ann \"Nan\" Lee", "+44 (0)171-555 1234")),
                         // Each a wildcard's match for the other's characters.
                         orderJson(QStringLiteral("L-2"), QStringLiteral("2024-10-31 12:00:00"),
                                   customer("Lee 1%0_Ray \\Co", "01632 960004")),
                         orderJson(QStringLiteral("L-3"), QStringLiteral("2024-10-30 12:00:00"),
                                   customer("Lee 1x0xRay Co", "01632 960005"))}),
            shopA);
        QStringList found;
        for (const HistoryEntry& entry : find(*history, text))
            found.append(entry.orderId);
        QCOMPARE(found, ids);
        // With a limit of one, every match beyond the first is counted by the database.
        QCOMPARE(resultOf(history->searchCounted(text, 1)).total, ids.size());
    }

    // More matches than the limit: the newest are listed and all are counted.
    void searchesListTheNewestAndCountAll_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("oldestListed");
        // The orders are an hour apart from C-0 to C-249, so the newest 200 end at C-50. "C-24"
        // matches C-24 and C-240 to C-249, eleven in all.
        QTest::newRow("through the index") << "adams" << 200 << 250 << "C-50";
        QTest::newRow("short text") << "ad" << 200 << 250 << "C-50";
        QTest::newRow("fewer than the limit") << "C-24" << 11 << 11 << "C-24";
    }

    void searchesListTheNewestAndCountAll() {
        QFETCH(QString, text);
        QFETCH(int, listed);
        QFETCH(int, total);
        QFETCH(QString, oldestListed);
        auto history = open();
        Json reply = Json::array();
        const QDateTime first = at(QStringLiteral("2024-06-01T12:00:00"));
        for (int i = 0; i < 250; ++i) {
            reply.push_back(
                orderJson(QStringLiteral("C-%1").arg(i),
                          first.addSecs(i * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                          Json{{"customer_name", "Maria Adams"}}));
        }
        // The newest order of all matches none of the texts. If it took up a place in the list or
        // the count, C-249 would not be first or the total would be off by one.
        reply.push_back(orderJson(QStringLiteral("N-1"), QStringLiteral("2024-12-01 12:00:00"),
                                  Json{{"customer_name", "Bob Stone"}}));
        history->recordReceived(reply, shopA);
        const HistorySearch found = resultOf(history->searchCounted(text, 200));
        QCOMPARE(found.entries.size(), listed);
        QCOMPARE(found.total, total);
        QCOMPARE(found.entries.first().orderId, QStringLiteral("C-249"));
        QCOMPARE(found.entries.last().orderId, oldestListed);
    }

    // The page's halves of a search: the newest orders, then the count of all, made in parts and
    // asked before each whether it is still wanted, so that a newer search soon has its turn.
    void countInPartsWhileWanted_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("through the index") << "adams";
        QTest::newRow("short text") << "ad";
    }

    void countInPartsWhileWanted() {
        QFETCH(QString, text);
        auto history = open();
        // More than a part of either kind; every tenth order is someone else's.
        const int orders = HistoryDatabase::countPartRows + HistoryDatabase::countPartMatches;
        Json reply = Json::array();
        const QDateTime first = at(QStringLiteral("2024-06-01T12:00:00"));
        for (int i = 0; i < orders; ++i) {
            reply.push_back(
                orderJson(QStringLiteral("C-%1").arg(i),
                          first.addSecs(i * 600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                          Json{{"customer_name", i % 10 == 0 ? "Bob Stone" : "Maria Adams"}}));
        }
        history->recordReceived(reply, shopA);
        // Orders 0, 10, 20 and so on belong to Bob Stone, which is orders / 10 rounded up. With 25
        // orders that would be three (0, 10, 20), leaving 22 matches.
        const int matches = orders - (orders + 9) / 10;

        const int runs = history->searchesRun();
        const QList<HistoryEntry> newest = resultOf(history->searchNewest(text, 200));
        QCOMPARE(newest.size(), 200);
        // The last order is a match as long as its number is not a multiple of ten. Keep that in
        // mind when changing countPartRows or countPartMatches, whose sum sets the number of
        // orders; at least 200 matches are needed as well.
        QCOMPARE(newest.first().orderId, QStringLiteral("C-%1").arg(orders - 1));
        QCOMPARE(history->searchesRun(), runs + 1);
        // A search that is no longer wanted when its turn comes gives an empty list and does not
        // count as run.
        QVERIFY(resultOf(history->searchNewest(text, 200, [] { return false; })).isEmpty());
        QCOMPARE(history->searchesRun(), runs + 1);

        // Counts how often the history asks. It is atomic because the question may come from
        // another thread, and it is shared so that it lives as long as the callback does.
        auto asked = std::make_shared<std::atomic<int>>(0);
        QCOMPARE(resultOf(history->countFound(text, [asked] { return ++*asked > 0; })), matches);
        QCOMPARE(resultOf(history->searchCounted(text, 1)).total, matches);
        // Asked at its turn and between the parts.
        QVERIFY2(*asked >= 2, qPrintable(QString::number(*asked)));

        // Not wanted at its turn, or no longer after its first part: no count.
        QCOMPARE(resultOf(history->countFound(text, [] { return false; })), -1);
        asked->store(0);
        // The first question gets 1 < 2, so a part is counted; the second gets 2 < 2 and stops the
        // count. The counter staying at 2 shows that nothing more was asked, and the -1 that no
        // partial count is handed out.
        QCOMPARE(resultOf(history->countFound(text, [asked] { return ++*asked < 2; })), -1);
        QCOMPARE(asked->load(), 2);
    }

    // Whatever is written, the search index holds the searched values the orders hold now.
    void searchIndexFollowsChanges() {
        auto history = open();
        const auto record = [&](const char* id, const char* name, const char* tel,
                                const char* status = "processing") {
            history->recordReceived(Json::array({SampleOrders::json(
                                        QString::fromLatin1(id), QString::fromLatin1(status),
                                        QStringLiteral("2024-12-14 19:05:00"),
                                        Json{{"customer_name", name}, {"customer_tel", tel}})}),
                                    shopA);
        };
        // Each line below changes an order in a different way, because each has to reach the
        // index: new values must replace the old ones, while a changed status or a mark must leave
        // the name searchable.
        record("S-1", "Bob Stone", "07700 900555");
        record("S-2", "Zoë Adams", "01632 960002");
        record("S-3", "Cara Lee", "0161 496 0100");
        record("S-1", "Rob Stein", "01632 960999");             // a new name and phone
        record("S-3", "Cara Lee", "0161-496-0100");             // the phone written otherwise
        record("S-2", "Zoë Adams", "01632 960002", "accepted"); // a new status alone
        history->markAccepted(
            *SampleOrders::order(QStringLiteral("S-2"), QStringLiteral("accepted"),
                                 QStringLiteral("2024-12-14 19:05:00"), Json(), shopA));
        history->recordReceived(Json::array({orderJson(QStringLiteral("S-1"))}), shopB);

        QCOMPARE(find(*history, QStringLiteral("stone")).size(), 0);
        QCOMPARE(find(*history, QStringLiteral("900555")).size(), 0);
        QCOMPARE(only(*history, QStringLiteral("stein")).sourceUrl, shopA);
        QCOMPARE(only(*history, QStringLiteral("960999")).orderId, QStringLiteral("S-1"));
        QCOMPARE(only(*history, QStringLiteral("zoe adams")).orderId, QStringLiteral("S-2"));
        // The phone was "0161 496 0100" and is now "0161-496-0100", so "1 4" is gone and "1-4"
        // takes its place. Its digits are unchanged and do contain 14, so finding nothing also
        // shows that two digits alone are not matched that way.
        QCOMPARE(find(*history, QStringLiteral("1 4")).size(), 0);
        QCOMPARE(only(*history, QStringLiteral("1-4")).orderId, QStringLiteral("S-3"));
        // S-1 of shop B has its own place in the index. It keeps the sample customer while S-1 of
        // shop A goes by Rob Stein.
        QCOMPARE(only(*history, QStringLiteral("Amelia")).sourceUrl, shopB);
        history.reset();

        RawConnection raw(path(), QStringLiteral("index-check"));
        QVERIFY(raw.isOpen());
        // Compares the index with the orders it was made from.
        QVERIFY(raw.exec(QStringLiteral(
            "INSERT INTO orders_search (orders_search, rank) VALUES ('integrity-check', 1)")));
    }

    void ordersOfOneDay() {
        auto history = open();
        // One minute before midnight, so B-4, whose order time cannot be read, is first seen on
        // the 14th and later than the other orders of that day.
        m_clock->set(at(QStringLiteral("2024-12-14T23:59:00")));
        // B-3 and B-5 sit on either side of the day: 23:59 on the 13th is still outside, and 00:00
        // on the 15th is no longer inside. The orders are sent out of time order so that the
        // sorting shows.
        history->recordReceived(
            Json::array({orderJson(QStringLiteral("B-2"), QStringLiteral("2024-12-14 18:00:00")),
                         orderJson(QStringLiteral("B-1"), QStringLiteral("2024-12-14 09:00:00")),
                         orderJson(QStringLiteral("B-3"), QStringLiteral("2024-12-13 23:59:00")),
                         orderJson(QStringLiteral("B-4"), QStringLiteral("not a time")),
                         orderJson(QStringLiteral("B-5"), QStringLiteral("2024-12-15 00:00:00"))}),
            shopA);
        QStringList ids;
        for (const HistoryEntry& entry : resultOf(history->ordersOfDay(QDate(2024, 12, 14))))
            ids.append(entry.orderId);
        // Oldest first; an unreadable placing time counts on the day first seen.
        QCOMPARE(ids, (QStringList{"B-1", "B-2", "B-4"}));
        QCOMPARE(resultOf(history->ordersOfDay(QDate(2024, 12, 13))).size(), 1);
        QCOMPARE(resultOf(history->ordersOfDay(QDate(2024, 12, 12))).size(), 0);
    }

    // A writer killed in the middle of its transactions leaves a database that opens, passes
    // its integrity check and holds whole batches only.
    void killDuringWriteLeavesReadableDatabase() {
        QProcess writer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Turns the child into the writer. It is this same executable, and without the variable it
        // would run the tests again.
        env.insert(QString::fromLatin1(writerVariable), path());
        writer.setProcessEnvironment(env);
        writer.setProcessChannelMode(QProcess::SeparateChannels);
        writer.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(writer.waitForStarted());
        QByteArray seen;
        // The pieces are collected because a read may end in the middle of a line. The line break
        // in the searched text makes sure that batch 4 itself was named, and the state check ends
        // the loop when the child stops by itself.
        while (!seen.contains("batch 4\n") && writer.state() == QProcess::Running) {
            writer.waitForReadyRead(20000);
            seen += writer.readAllStandardOutput();
        }
        QVERIFY2(seen.contains("batch 4\n"), seen.constData());
        writer.kill(); // SIGKILL while the next batch is being written
        QVERIFY(writer.waitForFinished());
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        {
            RawConnection raw(path(), QStringLiteral("after-kill"));
            QVERIFY(raw.isOpen());
            QCOMPARE(raw.value(QStringLiteral("PRAGMA integrity_check")).toString(),
                     QStringLiteral("ok"));
            // Batches 0 to 4 were reported as written, so at least 1000 rows must be there. More
            // may have followed before the kill, but as each batch is one transaction the count
            // stays a multiple of 200; 1130 rows would mean a torn batch.
            const int rows = raw.value(QStringLiteral("SELECT COUNT(*) FROM orders")).toInt();
            QVERIFY2(rows >= 5 * batchSize, qPrintable(QString::number(rows)));
            QCOMPARE(rows % batchSize, 0);
        }
        // The raw connection is closed by now, and the history has to carry on writing in the file
        // the killed process left.
        auto history = open();
        history->recordReceived(Json::array({orderJson(QStringLiteral("after"))}), shopA);
        QCOMPARE(find(*history, QStringLiteral("after")).size(), 1);
        QVERIFY(history->isAvailable());
    }

    // A history written by an older station (before names were kept for searching, or before
    // the search index): opening it brings it up to date once, in the same file, every order
    // kept and found through the index.
    void olderHistoryIsBroughtUpToDate_data() {
        QTest::addColumn<int>("version");
        QTest::newRow("version 1") << 1;
        QTest::newRow("version 2") << 2;
    }

    void olderHistoryIsBroughtUpToDate() {
        QFETCH(int, version);
        QDir().mkpath(QFileInfo(path()).absolutePath());
        {
            RawConnection raw(path(), QStringLiteral("older"));
            QVERIFY(raw.isOpen());
            // The columns as version 1 had them. Version 2 differs by the name_key column added
            // further down, and neither has the search index.
            QVERIFY(raw.exec(QStringLiteral(
                "CREATE TABLE orders (source_url TEXT NOT NULL, order_id TEXT NOT NULL,"
                " wire TEXT NOT NULL, customer_name TEXT NOT NULL DEFAULT '',"
                " customer_tel TEXT NOT NULL DEFAULT '', tel_digits TEXT NOT NULL DEFAULT '',"
                " placed_at INTEGER, report_day TEXT NOT NULL, first_seen_at INTEGER NOT NULL,"
                " updated_at INTEGER NOT NULL, printed_at INTEGER, accepted_at INTEGER,"
                " completed_at INTEGER, PRIMARY KEY (source_url, order_id))")));
            QVERIFY(raw.exec(QStringLiteral("CREATE INDEX orders_by_day ON orders (report_day)")));
            QVERIFY(
                raw.exec(QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)")));
            QVERIFY(
                raw.exec(QStringLiteral("INSERT INTO schema_version VALUES (%1)").arg(version)));
            // Two orders as an older station left them. OLD-1 has no placing time and was first
            // seen before OLD-2, so newest first has to put OLD-2 ahead of it.
            QVERIFY(raw.exec(QStringLiteral(
                "INSERT INTO orders (source_url, order_id, wire, customer_name, customer_tel,"
                " tel_digits, placed_at, report_day, first_seen_at, updated_at) VALUES"
                " ('https://a.shop.test', 'OLD-1', '{}', 'Zoë Adams', '', '', NULL, '2024-12-01',"
                " 1, 1), ('https://a.shop.test', 'OLD-2', '{}', 'Bob Stone',"
                " '+44 (0)171-555 1234', '4401715551234', 2, '2024-12-01', 2, 2)")));
            if (version == 2) {
                QVERIFY(
                    raw.exec(QStringLiteral("ALTER TABLE orders ADD COLUMN name_key TEXT NOT NULL "
                                            "DEFAULT ''")));
                QVERIFY(raw.exec(QStringLiteral("UPDATE orders SET name_key = CASE order_id WHEN"
                                                " 'OLD-1' THEN 'zoe adams' ELSE 'bob stone' END")));
            }
        }
        auto history = open();
        const auto ids = [&history](const QString& text) {
            QStringList found;
            for (const HistoryEntry& entry : find(*history, text))
                found.append(entry.orderId);
            return found;
        };
        // In the version 1 file there was no name_key at all, so finding "zoe" means the key was
        // made from the stored "Zoë Adams" during the upgrade and then put into the index.
        QCOMPARE(ids(QStringLiteral("zoe")), QStringList{QStringLiteral("OLD-1")});
        QCOMPARE(ids(QStringLiteral("0171 555")), QStringList{QStringLiteral("OLD-2")});
        QCOMPARE(ids(QStringLiteral("old-")),
                 (QStringList{QStringLiteral("OLD-2"), QStringLiteral("OLD-1")}));
        history->recordReceived(Json::array({orderJson(QStringLiteral("NEW-1"))}), shopA);
        QCOMPARE(ids(QStringLiteral("Amelia")), QStringList{QStringLiteral("NEW-1")});
        history.reset();

        RawConnection raw(path(), QStringLiteral("checked"));
        // MAX() gives the current version whether the upgrade changed the old row or added one.
        QCOMPARE(raw.value(QStringLiteral("SELECT MAX(version) FROM schema_version")).toInt(),
                 HistoryDatabase::schemaVersion);
        // The two old orders and NEW-1: the upgrade neither lost nor doubled an order.
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM orders")).toInt(), 3);
        QCOMPARE(raw.value(QStringLiteral("SELECT name_key FROM orders WHERE order_id = 'OLD-1'"))
                     .toString(),
                 QStringLiteral("zoe adams"));
        // An insert in form only: it asks the index to compare itself with the orders table. The
        // statement fails if they differ, so the result of exec() is the answer.
        QVERIFY(raw.exec(QStringLiteral(
            "INSERT INTO orders_search (orders_search, rank) VALUES ('integrity-check', 1)")));
    }

    void damagedFileIsReportedOnce_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("random bytes") << "random";
        QTest::newRow("valid header, damaged pages") << "pages";
        QTest::newRow("newer schema") << "newer";
    }

    void damagedFileIsReportedOnce() {
        QFETCH(QString, damage);
        QDir().mkpath(QFileInfo(path()).absolutePath());
        if (damage == QLatin1String("random")) {
            QFile file(path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QByteArray bytes(8192, '\0');
            // A fixed seed gives the same bytes in every run, so a failure can be repeated.
            QRandomGenerator generator(15);
            for (char& byte : bytes)
                byte = static_cast<char>(generator.bounded(256));
            file.write(bytes);
        } else {
            {
                // The history lives in this inner block so that its queued orders are written and
                // the file is closed before it is damaged.
                auto history = open();
                Json reply = Json::array();
                for (int i = 0; i < 300; ++i)
                    reply.push_back(orderJson(QStringLiteral("P-%1").arg(i)));
                history->recordReceived(reply, shopA);
            }
            if (damage == QLatin1String("pages")) {
                QFile file(path());
                QVERIFY(file.open(QIODevice::ReadWrite));
                QVERIFY(file.size() > 3 * 4096);
                // Leaves the first 4096 bytes as they are and overwrites the rest. The file still
                // starts like a database, so the damage shows only when the pages behind it are
                // read; the size check above makes sure there are enough of them.
                file.seek(4096);
                file.write(QByteArray(static_cast<int>(file.size()) - 4096, '\x5a'));
            } else {
                RawConnection raw(path(), QStringLiteral("newer"));
                // Adds a version far above the one this program knows, so the file itself is sound
                // but must still be refused.
                QVERIFY(raw.exec(QStringLiteral("INSERT INTO schema_version VALUES (99)")));
            }
        }
        // Taken after the damage and with no connection open, so it is the state the history
        // finds. The same sum at the end shows that neither opening nor closing changed a byte.
        const QByteArray before = md5Of(path());

        auto history = open();
        QSignalSpy failed(history.get(), &OrderHistory::failed);
        // Six calls on an unusable history, which together must lead to one report and not six.
        for (int i = 0; i < 3; ++i) {
            history->recordReceived(Json::array({orderJson(QStringLiteral("N-%1").arg(i))}), shopA);
            history->markPrinted(*SampleOrders::order(QStringLiteral("N-0"),
                                                      QStringLiteral("processing"),
                                                      QStringLiteral("2024-12-14 19:05:00")));
        }
        // Searches on an unusable history still finish, with an empty list; a future left
        // unfinished would block this test.
        QVERIFY(find(*history, QStringLiteral("N-")).isEmpty());
        QVERIFY(resultOf(history->ordersOfDay(QDate(2024, 12, 14))).isEmpty());
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(!history->isAvailable());
        QVERIFY(history->failure().contains(path()));
        QVERIFY(failed.first().first().toString().contains(QLatin1String("not kept")));
        // Closing is checked as well: calls left in the queue must not raise a second report.
        history.reset();
        QCOMPARE(failed.size(), 1);
        // The station never rewrites a file it cannot use.
        QCOMPARE(md5Of(path()), before);
        QVERIFY(m_output->bytes().contains("Order history unavailable"));
    }

    // Another program holding the write lock delays the history, never ends it: every call made
    // meanwhile is carried out, in order, once the lock is gone, and nothing is reported.
    void lockedDatabaseIsRetried_data() {
        QTest::addColumn<bool>("atOpening");
        QTest::newRow("locked while running") << false;
        QTest::newRow("locked when opened") << true;
    }

    void lockedDatabaseIsRetried() {
        QFETCH(bool, atOpening);
        using std::chrono::milliseconds;
        // Short times keep the test quick. The lock is held for at least 300 ms, while these add
        // up to 80 ms, so several tries fail before it is released.
        const HistoryRetryTiming quick{milliseconds(30), {milliseconds(10), milliseconds(40)}};
        std::unique_ptr<OrderHistory> history;
        if (atOpening) {
            // The history is a temporary, destroyed at the end of this statement. That writes L-1
            // and closes the file before the lock is taken.
            open()->recordReceived(Json::array({orderJson(QStringLiteral("L-1"))}), shopA);
        } else {
            history = open(quick);
            history->recordReceived(Json::array({orderJson(QStringLiteral("L-1"))}), shopA);
            history->flush().waitForFinished();
        }

        RawConnection other(path(), QStringLiteral("other-writer"));
        QVERIFY(other.isOpen());
        // Takes the write lock. In WAL mode other connections can still read, which is why the
        // searches further down get an answer while nothing can be written.
        QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        if (atOpening)
            history = open(quick);
        QSignalSpy failed(history.get(), &OrderHistory::failed);
        const auto sample = [](const QString& id) {
            return SampleOrders::order(id, QStringLiteral("processing"),
                                       QStringLiteral("2024-12-14 19:05:00"), Json(), shopA);
        };
        // These calls depend on their order: the mark for L-2 has no order to apply to until L-2
        // is written, while the mark for L-1 concerns one already on file.
        history->recordReceived(Json::array({orderJson(QStringLiteral("L-2"))}), shopA);
        history->markAccepted(*sample(QStringLiteral("L-2"))); // only after L-2 is written
        history->recordReceived(Json::array({orderJson(QStringLiteral("L-3"))}), shopA);
        history->markPrinted(*sample(QStringLiteral("L-1")));
        QFuture<void> flushed = history->flush();

        QTRY_VERIFY(m_output->bytes().contains("Order history is waiting"));
        QVERIFY(m_output->bytes().contains("locked"));
        QTest::qWait(300); // the lock outlasts several pauses
        // Reads answer at once with what the file holds.
        QCOMPARE(find(*history, QStringLiteral("L-")).size(), atOpening ? 0 : 1);
        // The lock holder still counts one order, so none of the queued writes slipped past the
        // lock.
        QCOMPARE(other.value(QStringLiteral("SELECT COUNT(*) FROM orders")).toInt(), 1);
        QVERIFY(!flushed.isFinished());
        QVERIFY(history->isAvailable());

        QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
        QTRY_VERIFY(flushed.isFinished());
        QVERIFY(history->isAvailable());
        QCOMPARE(find(*history, QStringLiteral("L-")).size(), 3);
        QCOMPARE(only(*history, QStringLiteral("L-2")).acceptedAt, m_clock->now());
        QCOMPARE(only(*history, QStringLiteral("L-1")).printedAt, m_clock->now());
        QVERIFY(m_output->bytes().contains("Order history written again"));
        // Retried more than once (the lock was held across several pauses).
        QVERIFY2(!m_output->bytes().contains("after 2 attempts"), m_output->bytes().constData());
        history.reset();
        QCOMPARE(failed.size(), 0);
        QVERIFY(!m_output->bytes().contains("Order history unavailable"));
    }

    // A day of polls while another program holds the file: each order waits once, in its
    // latest state, however often it is received; once the file is free every order and every
    // mark is in it, marks with their first time, and a mark after a receive applied after it.
    void waitingWritesKeepOneStatePerOrder() {
        using std::chrono::milliseconds;
        auto history = open({milliseconds(30), {milliseconds(10), milliseconds(40)}});
        const auto sample = [](const QString& id) {
            return SampleOrders::order(id, QStringLiteral("processing"),
                                       QStringLiteral("2024-12-14 19:05:00"), Json(), shopA);
        };
        // Written before the lock is taken, so W-0 is the one order that searches can find while
        // everything else waits.
        history->recordReceived(Json::array({orderJson(QStringLiteral("W-0"))}), shopA);
        history->flush().waitForFinished();

        RawConnection other(path(), QStringLiteral("other-writer"));
        QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        const QDateTime t0 = m_clock->now();
        // Polls are 30 seconds apart on the fixed clock, so each expected time below names the
        // poll it comes from: poll 100 is t0 + 3000 s.
        const auto pollTime = [t0](int poll) { return t0.addSecs(30 * poll); };
        constexpr int orders = 20;
        constexpr int polls = 300;
        Json reply = Json::array();
        for (int i = 1; i <= orders; ++i)
            reply.push_back(orderJson(QStringLiteral("W-%1").arg(i)));
        const Json accepted = SampleOrders::json(QStringLiteral("W-5"), QStringLiteral("accepted"),
                                                 QStringLiteral("2024-12-14 19:05:00"));
        for (int poll = 0; poll < polls; ++poll) {
            m_clock->set(pollTime(poll));
            // Ids start at W-1, so index 4 is W-5. From here on both shops send it as accepted,
            // which must replace its waiting state and not add a second one.
            if (poll == 100)
                reply[4] = accepted;
            if (poll == 150)
                reply.push_back(orderJson(QStringLiteral("W-21")));
            if (poll == 200)
                reply.push_back(orderJson(QStringLiteral("W-22")));
            history->recordReceived(reply, shopA);
            history->recordReceived(reply, shopB);
            if (poll == 1) {
                for (int i = 1; i <= orders; ++i)
                    history->markPrinted(*sample(QStringLiteral("W-%1").arg(i)));
            }
            // The second mark, at poll 250, must not move the acceptance time from poll 2.
            if (poll == 2 || poll == 250)
                history->markAccepted(*sample(QStringLiteral("W-3")));
            // Thirty marks for the order already on file. They must wait as one, with the time of
            // poll 0.
            if (poll % 10 == 0)
                history->markCompleted(*sample(QStringLiteral("W-0")));
            if (poll == 150)
                history->markPrinted(*sample(QStringLiteral("W-21")));
            // Marked before it is received (nothing to mark yet), and again after.
            if (poll == 190 || poll == 210)
                history->markAccepted(*sample(QStringLiteral("W-22")));
        }
        QFuture<void> flushed = history->flush();
        // A read is answered once every call before it was handled.
        QCOMPARE(find(*history, QStringLiteral("W-")).size(), 1);
        QVERIFY(!flushed.isFinished());
        // 44 orders of two sources; 20 + 1 printed, W-3 and W-22 (twice: before and after its
        // receive) accepted, W-0 completed.
        QCOMPARE(history->pendingWrites(), 2 * (orders + 2) + (orders + 1) + 3 + 1);

        QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
        QTRY_VERIFY(flushed.isFinished());
        QCOMPARE(history->pendingWrites(), 0);
        // W-0 and 22 orders from each of two shops, 45 in all.
        QCOMPARE(resultOf(history->search(QStringLiteral("W-"), 1000)).size(),
                 1 + 2 * (orders + 2));
        QCOMPARE(resultOf(history->search(QStringLiteral("W-5"))).size(), 2);
        for (const HistoryEntry& entry : resultOf(history->search(QStringLiteral("W-5")))) {
            // Merged waiting states must read as if each reply had been written in turn: first
            // seen at poll 0 and updated at poll 100, when the status changed, not at the last
            // poll or at the time the lock went away.
            QCOMPARE(entry.wire, wireOf(accepted));
            QCOMPARE(entry.firstSeenAt, t0);
            QCOMPARE(entry.updatedAt, pollTime(100));
        }
        // Picks by exact id and source, because a search for W-1 also finds W-10 to W-19 and the
        // orders of shop B.
        const auto entryOf = [&history](const QString& id) {
            for (const HistoryEntry& entry : resultOf(history->search(id)))
                if (entry.sourceUrl == shopA && entry.orderId == id)
                    return entry;
            return HistoryEntry();
        };
        for (int i = 1; i <= orders; ++i) {
            const HistoryEntry entry = entryOf(QStringLiteral("W-%1").arg(i));
            QCOMPARE(entry.printedAt, pollTime(1));
            QCOMPARE(entry.firstSeenAt, t0);
            // W-5 is the one order of the twenty that changed. The others were received 300 times
            // with the same values and must not count as updated.
            if (i != 5)
                QCOMPARE(entry.updatedAt, t0);
        }
        QCOMPARE(entryOf(QStringLiteral("W-3")).acceptedAt, pollTime(2));
        QCOMPARE(entryOf(QStringLiteral("W-0")).completedAt, pollTime(0));
        QCOMPARE(entryOf(QStringLiteral("W-21")).firstSeenAt, pollTime(150));
        QCOMPARE(entryOf(QStringLiteral("W-21")).printedAt, pollTime(150));
        // The mark of poll 190 came before the order was first received at poll 200, so it had
        // nothing to apply to. The one from poll 210 therefore sets the time, although the earlier
        // mark waited as well.
        QCOMPARE(entryOf(QStringLiteral("W-22")).acceptedAt, pollTime(210));
        QVERIFY(!m_output->bytes().contains("not kept"));
        history.reset();
        QVERIFY(!m_output->bytes().contains("not kept"));
    }

    // Past the bound, orders not waiting yet are left out (and said so) while those that wait
    // keep being brought up to date; they are all kept once received after the file is free.
    void waitingWritesAreBounded() {
        using std::chrono::milliseconds;
        HistoryRetryTiming timing{milliseconds(30), {milliseconds(10), milliseconds(40)}};
        // Room for some of the thirty orders sent below but not for all. The test needs both, so
        // this value has to fit the size of a sample order.
        timing.pendingLimitBytes = 8 * 1024;
        auto history = open(timing);
        // Waits until the file is open, so the lock taken next gets in the way of writing and not
        // of opening.
        history->flush().waitForFinished();
        RawConnection other(path(), QStringLiteral("other-writer"));
        QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        // The bound holds once the history waits (a reply is written whole otherwise).
        history->recordReceived(Json::array({orderJson(QStringLiteral("S-1"))}), shopA);
        QTRY_VERIFY(m_output->bytes().contains("Order history is waiting"));

        Json reply = Json::array();
        for (int i = 0; i < 30; ++i)
            reply.push_back(orderJson(QStringLiteral("B-%1").arg(i)));
        history->recordReceived(reply, shopA);
        const Json changed = SampleOrders::json(QStringLiteral("B-0"), QStringLiteral("accepted"),
                                                QStringLiteral("2024-12-14 19:05:00"));
        // B-0 is first in the reply and so found room. Its new status has to be taken even though
        // the bound is reached, since it replaces a state that already waits.
        reply[0] = changed;
        for (int poll = 0; poll < 20; ++poll)
            history->recordReceived(reply, shopA);
        QFuture<void> flushed = history->flush();
        QVERIFY(find(*history, QStringLiteral("B-")).isEmpty());
        // One of the waiting writes is S-1; the rest are B orders.
        const int waiting = history->pendingWrites() - 1;
        QVERIFY2(waiting > 0 && waiting < 30, qPrintable(QString::number(waiting)));
        // The orders without room are turned away in every one of the 21 replies, but the message
        // is printed once.
        QCOMPARE(m_output->bytes().count("not kept in the history until it is written again"), 1);

        QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
        QTRY_VERIFY(flushed.isFinished());
        QCOMPARE(find(*history, QStringLiteral("B-")).size(), waiting);
        QCOMPARE(only(*history, QStringLiteral("B-0")).wire, wireOf(changed));
        // The number counts orders, not refusals: with 12 waiting it would say 18, however many
        // replies carried them.
        QVERIFY(m_output->bytes().contains(
            QStringLiteral("Order history: %1 orders received while it waited were not kept; "
                           "they are kept when received again")
                .arg(30 - waiting)
                .toUtf8()));
        QCOMPARE(find(*history, QStringLiteral("S-1")).size(), 1);
        // The orders left out are not lost for good. With the file free again, the next reply that
        // contains them brings the history to all thirty.
        history->recordReceived(reply, shopA);
        history->flush().waitForFinished();
        QCOMPARE(find(*history, QStringLiteral("B-")).size(), 30);
    }

#ifdef ORVAK_HAS_DISK_FULL
    // A full disk is waited out like a lock: the orders are written once space returns.
    void fullDiskIsRetried() {
        using std::chrono::milliseconds;
        auto history = open({milliseconds(30), {milliseconds(10), milliseconds(40)}});
        history->recordReceived(Json::array({orderJson(QStringLiteral("F-1"))}), shopA);
        history->flush().waitForFinished();
        QSignalSpy failed(history.get(), &OrderHistory::failed);
        // Declared outside the block because the flush is started on the full disk and finishes
        // only after DiskFull has gone.
        QFuture<void> flushed;
        {
            DiskFull full;
            QVERIFY(full.active());
            Json reply = Json::array();
            // F-2 to F-299 are 298 orders, 299 together with F-1.
            for (int i = 2; i < 300; ++i)
                reply.push_back(orderJson(QStringLiteral("F-%1").arg(i)));
            history->recordReceived(reply, shopA);
            flushed = history->flush();
            // Long enough for several tries to fail, so the unfinished flush shows waiting and not
            // just a slow first try.
            QTest::qWait(300);
            QVERIFY(!flushed.isFinished());
        }
        QTRY_VERIFY(flushed.isFinished());
        QVERIFY(history->isAvailable());
        QCOMPARE(find(*history, QStringLiteral("F-")).size(), 200); // the search's limit
        QCOMPARE(resultOf(history->search(QStringLiteral("F-"), 1000)).size(), 299);
        // Counted: the newest 200 of 299; a search no longer wanted is not run.
        const HistorySearch counted = resultOf(history->searchCounted(QStringLiteral("F-"), 200));
        QCOMPARE(counted.entries.size(), 200);
        QCOMPARE(counted.total, 299);
        // F-29 itself and F-290 to F-299.
        QCOMPARE(resultOf(history->searchCounted(QStringLiteral("F-29"), 200)).total, 11);
        const int runs = history->searchesRun();
        const HistorySearch dropped =
            resultOf(history->searchCounted(QStringLiteral("F-"), 200, [] { return false; }));
        QVERIFY(dropped.entries.isEmpty());
        QCOMPARE(history->searchesRun(), runs);
        QCOMPARE(failed.size(), 0);
    }
#endif
};

// Written out instead of using a QTEST macro, because the environment has to be checked before any
// test starts: the child of the kill test must write to the database it was given and never run
// the tests, or it would start children of its own.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString writerFile = qEnvironmentVariable(writerVariable);
    if (!writerFile.isEmpty())
        return runWriter(writerFile);
    TestOrderHistory test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_order_history.moc"
