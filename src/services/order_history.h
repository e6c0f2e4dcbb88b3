#pragma once

#include "common/clock.h"
#include "models/order_model.h"
#include "services/history_entry.h"

#include <QDate>
#include <QFuture>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>

class HistoryDatabase;

// The station's order history: every order received, with its source, when the station first
// saw it, printed it automatically, and accepted or completed it, kept in an SQLite file.
//
// All database work runs on one worker thread owned by this object, in call order; the calls
// below return at once and never block the UI thread or the orders. The thread starts once the
// start-up gate is open (common/startup_gate.h); calls made before wait in order. The first failure
// (a corrupt, locked or unwritable file) is printed and signalled once through failed(); from then
// on the history does nothing and its reads answer empty lists, while the station goes on.
class OrderHistory : public QObject {
    Q_OBJECT

public:
    // Opens the database at `path` on the worker thread. `clock` gives the stored times.
    explicit OrderHistory(const QString& path, std::shared_ptr<const Clock> clock = Clock::system(),
                          QObject* parent = nullptr);
    // Carries out the calls still queued, closes the database and ends the worker thread.
    ~OrderHistory() override;

    // Records each order of one source's orders reply (a JSON array of objects). Orders
    // without a text "order_id" are skipped.
    void recordReceived(nlohmann::ordered_json reply, const QString& sourceUrl);
    // Keep the first time of each event; orders not in the history are left alone.
    void markPrinted(const OrderModel& order);
    void markAccepted(const OrderModel& order);
    void markCompleted(const OrderModel& order);

    // See HistoryDatabase::ordersOfDay and ::search. Empty when the history is unavailable.
    QFuture<QList<HistoryEntry>> ordersOfDay(QDate day);
    QFuture<QList<HistoryEntry>> search(QString text, int limit = 200);
    // Finishes once every call made before it has been carried out.
    QFuture<void> flush();

    // False once the database failed.
    bool isAvailable() const { return m_available; }
    // The failure's text; empty while available.
    QString failure() const;

signals:
    // Emitted once, on the first failure, with a text for the user (delivered on the thread
    // that owns this object).
    void failed(const QString& message);

private:
    template <typename F> void post(F work);
    template <typename T, typename F> QFuture<T> ask(F work);
    void mark(const OrderModel& order, int event);
    void fail(const QString& detail);

    QString m_path;
    std::shared_ptr<const Clock> m_clock;
    QThread m_thread;
    std::unique_ptr<QObject> m_worker;
    // Only touched on the worker thread.
    std::unique_ptr<HistoryDatabase> m_db;
    std::atomic<bool> m_available = true;
    mutable QMutex m_failureMutex;
    QString m_failure;
};
