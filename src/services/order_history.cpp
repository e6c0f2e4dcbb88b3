#include "services/order_history.h"

#include "common/diagnostics.h"
#include "common/json_text.h"
#include "common/startup_gate.h"
#include "helpers/date_time.h"
#include "services/history_database.h"

#include <QMutexLocker>
#include <QPromise>
#include <QSqlDatabase>

namespace {

std::atomic<int> connectionCount = 0;

QList<ReceivedOrder> receivedOrders(const nlohmann::ordered_json& reply, const QString& url) {
    QList<ReceivedOrder> orders;
    if (!reply.is_array())
        return orders;
    const auto textOf = [](const nlohmann::ordered_json& order, const char* key) {
        const auto found = order.find(key);
        return found != order.end() && found->is_string() ? jsonText(*found) : QString();
    };
    for (const nlohmann::ordered_json& element : reply) {
        if (!element.is_object())
            continue;
        const auto id = element.find("order_id");
        if (id == element.end() || !id->is_string())
            continue;
        ReceivedOrder order;
        order.sourceUrl = url;
        order.orderId = jsonText(*id);
        order.wire = QString::fromStdString(
            element.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
        order.customerName = textOf(element, "customer_name");
        order.customerTel = textOf(element, "customer_tel");
        try {
            order.placedAt = parseDateTime(textOf(element, "order_time"));
        } catch (const std::exception&) {
            order.placedAt = QDateTime();
        }
        orders.append(order);
    }
    return orders;
}

} // namespace

OrderHistory::OrderHistory(const QString& path, std::shared_ptr<const Clock> clock, QObject* parent)
    : QObject(parent), m_path(path), m_clock(std::move(clock)),
      m_worker(std::make_unique<QObject>()) {
    m_thread.setObjectName(QStringLiteral("order history"));
    m_worker->moveToThread(&m_thread);
    // Work sent before the thread runs waits in its queue, in order.
    StartupGate::whenOpen(this, [this] { m_thread.start(); });
    const QString connection = QStringLiteral("order-history-%1").arg(++connectionCount);
    post([this, connection] {
        try {
            m_db = std::make_unique<HistoryDatabase>(m_path, connection);
        } catch (const std::exception& error) {
            fail(QString::fromStdString(error.what()));
        }
    });
}

OrderHistory::~OrderHistory() {
    // Queued after every call made so far, so those are carried out first. The worker object
    // comes back to this thread to be deleted here.
    if (!m_thread.isRunning() && !m_thread.isFinished())
        m_thread.start();
    QThread* home = QThread::currentThread();
    QMetaObject::invokeMethod(
        m_worker.get(),
        [this, home] {
            m_db.reset();
            m_worker->moveToThread(home);
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_thread.wait();
    m_worker.reset();
}

template <typename F> void OrderHistory::post(F work) {
    QMetaObject::invokeMethod(
        m_worker.get(),
        [this, work = std::move(work)] {
            if (!m_available)
                return;
            work();
        },
        Qt::QueuedConnection);
}

template <typename T, typename F> QFuture<T> OrderHistory::ask(F work) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    QMetaObject::invokeMethod(
        m_worker.get(),
        [this, promise, work = std::move(work)] {
            T result{};
            if (m_available && m_db) {
                try {
                    result = work(*m_db);
                } catch (const std::exception& error) {
                    fail(QString::fromStdString(error.what()));
                    result = T{};
                }
            }
            promise->addResult(std::move(result));
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

void OrderHistory::recordReceived(nlohmann::ordered_json reply, const QString& sourceUrl) {
    const QDateTime now = m_clock->now();
    post([this, reply = std::move(reply), sourceUrl, now] {
        if (!m_db)
            return;
        try {
            m_db->record(receivedOrders(reply, sourceUrl), now);
        } catch (const std::exception& error) {
            fail(QString::fromStdString(error.what()));
        }
    });
}

void OrderHistory::mark(const OrderModel& order, int event) {
    if (!order.order_id || !order.url)
        return;
    const QDateTime now = m_clock->now();
    post([this, id = *order.order_id, url = *order.url, event, now] {
        if (!m_db)
            return;
        try {
            m_db->mark(url, id, static_cast<HistoryDatabase::Event>(event), now);
        } catch (const std::exception& error) {
            fail(QString::fromStdString(error.what()));
        }
    });
}

void OrderHistory::markPrinted(const OrderModel& order) {
    mark(order, static_cast<int>(HistoryDatabase::Event::Printed));
}

void OrderHistory::markAccepted(const OrderModel& order) {
    mark(order, static_cast<int>(HistoryDatabase::Event::Accepted));
}

void OrderHistory::markCompleted(const OrderModel& order) {
    mark(order, static_cast<int>(HistoryDatabase::Event::Completed));
}

QFuture<QList<HistoryEntry>> OrderHistory::ordersOfDay(QDate day) {
    return ask<QList<HistoryEntry>>([day](HistoryDatabase& db) { return db.ordersOfDay(day); });
}

QFuture<QList<HistoryEntry>> OrderHistory::search(QString text, int limit) {
    return ask<QList<HistoryEntry>>(
        [text, limit](HistoryDatabase& db) { return db.search(text, limit); });
}

QFuture<void> OrderHistory::flush() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    QMetaObject::invokeMethod(
        m_worker.get(), [promise] { promise->finish(); }, Qt::QueuedConnection);
    return future;
}

QString OrderHistory::failure() const {
    QMutexLocker lock(&m_failureMutex);
    return m_failure;
}

void OrderHistory::fail(const QString& detail) {
    // Worker thread. Only the first failure is reported; the database is closed with it.
    if (!m_available.exchange(false))
        return;
    {
        QMutexLocker lock(&m_failureMutex);
        m_failure = detail;
    }
    m_db.reset();
    printDiagnostic(QStringLiteral("Order history unavailable: %1").arg(detail));
    // Delivered through this object's event loop, so a receiver connected just after
    // construction still hears of a failure at opening.
    const QString message = QStringLiteral("The order history cannot be used (%1). Orders are "
                                           "still received and printed, but they are not kept "
                                           "in the history.")
                                .arg(detail);
    QMetaObject::invokeMethod(
        this, [this, message] { emit failed(message); }, Qt::QueuedConnection);
}
