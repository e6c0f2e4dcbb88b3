#pragma once

#include "common/clock.h"
#include "models/order_model.h"
#include "services/day_close_report.h"
#include "services/day_report.h"
#include "services/history_database.h"
#include "services/history_entry.h"

#include <QDate>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QThread>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

class HistoryDatabase;
class StartupGate;
class QTimer;

// How the history waits for a database that another program holds or that cannot be written.
struct HistoryRetryTiming {
    // How long one statement waits for another writer's lock before it fails.
    std::chrono::milliseconds lockWait{2000};
    // The pauses before each new attempt; the last one repeats.
    QList<std::chrono::milliseconds> retryDelays{std::chrono::seconds(1), std::chrono::seconds(2),
                                                 std::chrono::seconds(4), std::chrono::seconds(5)};
    // How much memory (about) the orders waiting to be written may take: a day of a busy
    // station's orders many times over.
    qsizetype pendingLimitBytes = 64 * 1024 * 1024;
};

// The station's order history: every order received, with its source, when the station first
// saw it, printed it automatically, and accepted or completed it, kept in an SQLite file.
//
// All database work runs on one worker thread owned by this object, in call order; the calls
// below return at once and never block the UI thread or the orders. The thread starts once the
// start-up gate is open (common/startup_gate.h); calls made before wait in order.
//
// A database that cannot be opened or written for now (locked or busy with another program,
// disk full, unwritable) is tried again after a pause (1 s, 2 s, 4 s, then every 5 s); the
// writes wait in their order meanwhile. Waiting orders keep only their latest state: an order
// received again while it waits updates its waiting write in place (its first time kept), so a
// source polled every 30 s adds nothing but its new orders; a mark that waits already is not
// queued twice (the first time is the one kept). Marks still apply after the receive they follow.
// Once the waiting orders take pendingLimitBytes, orders not waiting yet are left out (said once
// on standard output) until the file is written again, when the next poll that lists them
// records them; orders already waiting and marks are never left out. Reads made while it waits
// answer at once with what the file holds (empty while it is not open). A damaged file (or one made
// by a newer station) is printed and signalled once through failed(); from then on the history does
// nothing and its reads answer empty lists, while the station goes on.
// What a search found: the newest orders, and how many match in all.
struct HistorySearch {
    QList<HistoryEntry> entries;
    int total = 0;
};

class OrderHistory : public QObject {
    Q_OBJECT

public:
    // Opens the database at `path` on the worker thread, which starts once `startupGate` is open
    // (at once without one); calls made before wait for it, in order. `clock` gives the stored
    // times.
    explicit OrderHistory(const QString& path, std::shared_ptr<const Clock> clock = Clock::system(),
                          QObject* parent = nullptr, HistoryRetryTiming timing = {},
                          StartupGate* startupGate = nullptr);
    // Carries out the calls still queued (one last attempt while the database waits; writes it
    // cannot carry out are printed as lost), closes the database and ends the worker thread.
    ~OrderHistory() override;

    // Records each order of one source's orders reply (a JSON array of objects). Orders
    // without a text "order_id" are skipped.
    void recordReceived(nlohmann::ordered_json reply, const QString& sourceUrl);
    // Keep the first time of each event; orders not in the history are left alone.
    void markPrinted(const OrderModel& order);
    void markAccepted(const OrderModel& order);
    void markCompleted(const OrderModel& order);

    // When the receipt of this order was first on paper, in this run or an earlier one; invalid
    // when never (or unknown: the history is unavailable or waits for its file).
    QFuture<QDateTime> printedAt(QString sourceUrl, QString orderId);
    // See HistoryDatabase::ordersOfDay and ::search. Empty when the history is unavailable.
    QFuture<QList<HistoryEntry>> ordersOfDay(QDate day);
    // The figures of `day` (DayReport::of its orders), worked out on the history's thread.
    QFuture<DayReport> dayReport(QDate day);
    QFuture<QList<HistoryEntry>> search(QString text, int limit = 200);
    // The orders of the days from `first` to `last`, both included (HistoryDatabase::ordersOfDays).
    QFuture<QList<HistoryEntry>> ordersOfDays(QDate first, QDate last);
    // The closing figures of `day` (DayCloseReport::of its orders).
    QFuture<DayCloseReport> dayCloseReport(QDate day);

    // Removes the customer's name, phone, address and note from the orders placed more than
    // `keepDays` days before now (by the history's clock); 0 keeps them. Queued after the
    // writes before it; answers how many orders were cleared (0 when the history is
    // unavailable). The log says how many, never whose.
    QFuture<int> removeOldPersonalDetails(int keepDays);
    // How many orders HistoryDatabase::eraseCustomer would clear for this name and phone.
    QFuture<int> customerOrderCount(QString name, QString tel);
    // Erases one customer's details on request (HistoryDatabase::eraseCustomer), queued after the
    // writes before it; answers how many orders were cleared. The log records the erasure and
    // the count, never the name or phone.
    QFuture<int> eraseCustomer(QString name, QString tel);
    // The orders a search finds, at most `limit` of them, and how many it finds in all. A search
    // whose `stillWanted` answers false when its turn comes (on the worker thread) is not run
    // and finds nothing: a newer keystroke made it obsolete.
    QFuture<HistorySearch> searchCounted(QString text, int limit,
                                         std::function<bool()> stillWanted = {});
    // The two halves of searchCounted, for a page that shows the orders before their count. The
    // newest orders a search finds, at most `limit` of them; not run (empty) when `stillWanted`
    // answers false at its turn.
    QFuture<QList<HistoryEntry>> searchNewest(QString text, int limit,
                                              std::function<bool()> stillWanted = {});
    // How many orders a search finds in all. `stillWanted` is asked at its turn and between the
    // parts of the count (HistoryDatabase::countMatches), so that an obsolete count soon makes
    // way for a newer search; once it answers false the count stops and answers -1.
    QFuture<int> countFound(QString text, std::function<bool()> stillWanted = {});
    // How many orders and marks wait to be written (not yet written, or waiting for the file).
    int pendingWrites() const { return m_pendingWrites; }
    // How many searches (searchCounted, searchNewest) reached the database in this run.
    int searchesRun() const { return m_searchesRun; }
    // Finishes once every call made before it has been carried out (while the database waits,
    // once it has been carried out after all, or given up for a damaged file).
    QFuture<void> flush();

    // False once the database was found damaged.
    bool isAvailable() const { return m_available; }
    // The failure's text; empty while available.
    QString failure() const;

signals:
    // Orders or marks reached the file (delivered on the thread that owns this object); writes
    // carried out together give one signal.
    void written();
    // Emitted once, when the file turns out damaged (never while it only waits), with a text
    // for the user (delivered on the thread that owns this object).
    void failed(const QString& message);

private:
    using Write = std::function<void(HistoryDatabase&)>;
    using OrderKey = std::pair<QString, QString>; // source URL, order id
    using MarkKey = std::pair<OrderKey, int>;     // and the event
    // A write, the waiting orders of `received`, or (with neither) a flush; `done` is finished
    // once the job is over.
    struct Job {
        Write write;
        QList<OrderKey> received;
        std::optional<MarkKey> mark;
        std::shared_ptr<QPromise<void>> done;
        quint64 number = 0;
    };
    // An order waiting to be written, in its latest state, in the job `number`.
    struct PendingOrder {
        ReceivedOrder order;
        quint64 number = 0;
        qsizetype bytes = 0;
    };

    template <typename F> void post(F write);
    template <typename T, typename F> QFuture<T> ask(F work);
    // A write queued as post() does, whose answer comes back (T{} when it is never carried out).
    template <typename T, typename F> QFuture<T> postAnswered(F write);
    void mark(const OrderModel& order, int event);
    // Worker thread: queues the job and carries out the queue unless it waits for a retry.
    void enqueue(Job job);
    // Worker thread: merges the orders of one reply into the waiting writes.
    void receive(QList<ReceivedOrder> orders, const QDateTime& now);
    // Worker thread: queues a mark unless the same mark waits already after the order's receive.
    void queueMark(MarkKey key, Write write);
    // Worker thread: a job is over (written, or given up).
    void finished(const Job& job);
    void countPending();
    // Worker thread: carries out the queued jobs in order, up to one that must wait.
    void drain();
    // Worker thread: opens the database when needed and writes. False when it must be retried.
    bool attempt(const Job& job);
    void retryLater();
    void fail(const QString& detail);

    QString m_path;
    QString m_connection;
    std::shared_ptr<const Clock> m_clock;
    const HistoryRetryTiming m_timing;
    QThread m_thread;
    std::unique_ptr<QObject> m_worker;
    // Only touched on the worker thread.
    std::unique_ptr<HistoryDatabase> m_db;
    std::deque<Job> m_jobs;
    quint64 m_jobNumber = 0;
    QHash<OrderKey, PendingOrder> m_pending;
    qsizetype m_pendingBytes = 0;
    // The number of the last job of each waiting mark.
    QHash<MarkKey, quint64> m_pendingMarks;
    int m_markJobs = 0;
    QSet<OrderKey> m_leftOut; // orders left out since the file was last written
    std::atomic<int> m_pendingWrites = 0;
    QTimer* m_retryTimer = nullptr; // made on the worker thread, a child of m_worker
    int m_retries = 0;              // failed attempts since the last success
    QString m_waitingFor;           // the last transient failure
    bool m_closing = false;
    std::atomic<bool> m_available = true;
    std::atomic<int> m_searchesRun = 0;
    mutable QMutex m_failureMutex;
    QString m_failure;
};
