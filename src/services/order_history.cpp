/*
 * Keeps received orders and their marks in a database that is used on one worker thread. Calls
 * that need it send work to the worker object's event queue, so they return at once and are
 * handled in call order. Writes become jobs in m_jobs, which drain() carries out from the front; a
 * write that has to wait stays there, holds back the jobs behind it and is tried again by a timer.
 * Reads go through ask() and do not join m_jobs, so they can answer while writes wait. An error
 * that makes the database unusable closes the history, and later work is dropped.
 */
#include "services/order_history.h"

#include "common/date_time.h"
#include "common/diagnostics.h"
#include "common/json_text.h"
#include "common/startup_gate.h"
#include "services/history_database.h"

#include <QMutexLocker>
#include <QPromise>
#include <QSqlDatabase>
#include <QTimer>

namespace {

// Gives each history a connection name of its own: Qt keeps database connections by name for the
// whole process, and a second one under the same name would replace the first.
std::atomic<int> connectionCount = 0;

// An element that is no object or has no text "order_id" is skipped, since the id is half of the
// key an order waits under. Other texts that are missing or not strings become empty, and the
// order is still kept.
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
        // Compact text with the keys in the order received; receive() compares it to tell whether
        // an order changed. The replace handler turns bytes that are not valid UTF-8 into
        // replacement characters, where the default one would throw.
        order.wire = QString::fromStdString(
            element.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
        order.customerName = textOf(element, "customer_name");
        order.customerTel = textOf(element, "customer_tel");
        try {
            order.placedAt = parseDateTime(textOf(element, "order_time"));
        } catch (const std::exception&) {
            // An unreadable time does not cost the order: it is kept with an invalid placedAt.
            order.placedAt = QDateTime();
        }
        orders.append(order);
    }
    return orders;
}

} // namespace

OrderHistory::OrderHistory(const QString& path, std::shared_ptr<const Clock> clock, QObject* parent,
                           HistoryRetryTiming timing, StartupGate* startupGate)
    : QObject(parent), m_path(path),
      m_connection(QStringLiteral("order-history-%1").arg(++connectionCount)),
      m_clock(std::move(clock)), m_timing(std::move(timing)),
      m_worker(std::make_unique<QObject>()) {
    m_thread.setObjectName(QStringLiteral("order history"));
    // Functions invoked on this object run on the thread it lives in. It has no parent, because Qt
    // does not move an object with a parent to another thread.
    m_worker->moveToThread(&m_thread);
    // Work sent before the thread runs waits in its queue, in order.
    whenOpen(startupGate, this, [this] { m_thread.start(); });
    // Opens the database, so that a damaged file is told at once.
    post([](HistoryDatabase&) {});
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
            // Set before the last drain(), so that a write which still has to wait stays in the
            // queue and starts no retry timer on a thread about to end.
            m_closing = true;
            if (m_retryTimer)
                m_retryTimer->stop();
            drain();
            const int lost = m_pendingWrites;
            // Callers of flush() may be waiting on these promises, so they are finished even
            // though the work before them was not written.
            for (Job& job : m_jobs) {
                if (job.done)
                    job.done->finish();
            }
            if (lost > 0)
                printDiagnostic(QStringLiteral("Order history closed with %1 changes not kept (%2)")
                                    .arg(lost)
                                    .arg(m_waitingFor));
            // Destroying the jobs also answers the writes of postAnswered(): the last reference to
            // their WriteAnswer goes, which gives T{}. The database is closed here because a Qt
            // SQL connection may be used only on the thread that created it.
            m_jobs.clear();
            m_db.reset();
            m_worker->moveToThread(home);
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_thread.wait();
    m_worker.reset();
}

// The job is made on the worker thread, where the job list is touched without a lock.
template <typename F> void OrderHistory::post(F write) {
    QMetaObject::invokeMethod(
        m_worker.get(),
        [this, write = std::move(write)] {
            Job job;
            job.write = write;
            enqueue(std::move(job));
        },
        Qt::QueuedConnection);
}

// Worker thread. After a failure no job is queued, but a flush() promise is still finished so that
// its caller does not wait forever.
void OrderHistory::enqueue(Job job) {
    if (!m_available) {
        finished(job);
        if (job.done)
            job.done->finish();
        return;
    }
    job.number = ++m_jobNumber;
    if (job.mark) {
        m_pendingMarks.insert(*job.mark, job.number);
        ++m_markJobs;
    }
    for (const OrderKey& key : std::as_const(job.received))
        m_pending[key].number = job.number;
    m_jobs.push_back(std::move(job));
    countPending();
    // While a retry is due the job only waits: the timer runs the whole queue, and an attempt for
    // each new job would bypass the delay.
    if (!m_retryTimer || !m_retryTimer->isActive())
        drain();
}

// Merges a reply into what already waits: an order waits once, however many polls bring it, and
// only new ones go into a job. Unchanged content is skipped; changed content replaces the waiting
// one but keeps the time the order was first seen.
void OrderHistory::receive(QList<ReceivedOrder> orders, const QDateTime& now) {
    if (!m_available)
        return;
    // For 1000 characters of wire text, a name and a number of 10 each, a URL of 20 and an id of
    // 5, this gives 2 * (1000 + 10 + 10 + 2 * 25) + 256 = 2396 bytes.
    const auto sizeOf = [](const ReceivedOrder& order) {
        // The texts (UTF-16) and about what the entry and its keys take besides.
        return qsizetype(sizeof(QChar)) *
                   (order.wire.size() + order.customerName.size() + order.customerTel.size() +
                    2 * (order.sourceUrl.size() + order.orderId.size())) +
               256;
    };
    // The bound holds while the file is waited for; otherwise the reply is written at once.
    const bool bounded = m_retryTimer && m_retryTimer->isActive();
    Job job;
    for (ReceivedOrder& order : orders) {
        const OrderKey key{order.sourceUrl, order.orderId};
        const auto waiting = m_pending.find(key);
        if (waiting != m_pending.end()) {
            // Its latest state, written where the first one waits.
            if (waiting->order.wire == order.wire)
                continue;
            order.firstSeenAt = waiting->order.firstSeenAt;
            order.wireSince = now;
            const qsizetype bytes = sizeOf(order);
            // The limit below is checked for new orders only; an update moves the sum by the
            // difference, so growing from 2396 to 2596 bytes adds 200.
            m_pendingBytes += bytes - waiting->bytes;
            waiting->order = std::move(order);
            waiting->bytes = bytes;
            continue;
        }
        const qsizetype bytes = sizeOf(order);
        if (bounded && m_pendingBytes + bytes > m_timing.pendingLimitBytes) {
            if (m_leftOut.isEmpty())
                printDiagnostic(
                    QStringLiteral("Order history: %1 orders wait for the file (%2 KiB); orders "
                                   "received from now on are not kept in the history until it "
                                   "is written again")
                        .arg(m_pending.size())
                        .arg(m_pendingBytes / 1024));
            m_leftOut.insert(key);
            continue;
        }
        order.firstSeenAt = now;
        order.wireSince = now;
        m_pendingBytes += bytes;
        // The 0 is a placeholder until enqueue() puts in the number of the job that carries the
        // order.
        m_pending.insert(key, {std::move(order), 0, bytes});
        job.received.append(key);
    }
    if (!job.received.isEmpty())
        enqueue(std::move(job));
}

// The job numbers tell which runs first. With this mark waiting as job 7 and the order's receive
// as job 5, a repeat is dropped. With the receive as job 9, mark 7 runs before the order is
// written, so the repeat is queued to run after it.
void OrderHistory::queueMark(MarkKey key, Write write) {
    if (!m_available)
        return;
    // The same mark waits already, after the order's waiting receive (or with none waiting):
    // it sets the same column first, so this one would change nothing.
    const auto waitingMark = m_pendingMarks.constFind(key);
    if (waitingMark != m_pendingMarks.cend()) {
        const auto waitingOrder = m_pending.constFind(key.first);
        if (waitingOrder == m_pending.cend() || waitingOrder->number < *waitingMark)
            return;
    }
    Job job;
    job.write = std::move(write);
    job.mark = std::move(key);
    enqueue(std::move(job));
}

// Takes a job that was carried out or dropped out of the waiting state. The numbers are compared
// so that a job removes only the entries that are its own.
void OrderHistory::finished(const Job& job) {
    for (const OrderKey& key : job.received) {
        const auto waiting = m_pending.find(key);
        if (waiting != m_pending.end() && waiting->number == job.number) {
            m_pendingBytes -= waiting->bytes;
            m_pending.erase(waiting);
        }
    }
    // A job that enqueue() turned away has no number and was not counted in m_markJobs.
    if (job.mark && job.number != 0) {
        --m_markJobs;
        // A later job may hold the same mark by now: with the entry at 10, the end of job 7 leaves
        // it in place.
        const auto waiting = m_pendingMarks.find(*job.mark);
        if (waiting != m_pendingMarks.end() && *waiting == job.number)
            m_pendingMarks.erase(waiting);
    }
    countPending();
}

void OrderHistory::countPending() {
    // 12 waiting orders and 3 mark jobs make 15, however few jobs carry the orders. Other writes,
    // such as clearing old details, are not counted.
    m_pendingWrites = int(m_pending.size()) + m_markJobs;
}

// Runs jobs oldest first and stops at the first that has to wait, so no later write overtakes it.
// What was written before the stop is still announced. After a failure the remaining jobs are
// removed without being written, and their flush() promises finish.
void OrderHistory::drain() {
    bool wrote = false;
    const auto tellWritten = [this, &wrote] {
        if (wrote)
            QMetaObject::invokeMethod(this, &OrderHistory::written, Qt::QueuedConnection);
    };
    while (!m_jobs.empty()) {
        Job& job = m_jobs.front();
        if ((job.write || !job.received.isEmpty()) && m_available) {
            if (!attempt(job)) {
                tellWritten();
                retryLater();
                return;
            }
            // attempt() also returns true when the history failed for good; m_available is false
            // then, and nothing counts as written.
            wrote = wrote || m_available;
        }
        finished(job);
        if (job.done)
            job.done->finish();
        m_jobs.pop_front();
    }
    // m_retries counts the failed attempts: after two of them the third succeeds, and the message
    // says 3.
    if (m_retries > 0 && m_available)
        printDiagnostic(
            QStringLiteral("Order history written again after %1 attempts").arg(m_retries + 1));
    if (!m_leftOut.isEmpty() && m_available)
        printDiagnostic(QStringLiteral("Order history: %1 orders received while it waited were "
                                       "not kept; they are kept when received again")
                            .arg(m_leftOut.size()));
    m_retries = 0;
    m_leftOut.clear();
    tellWritten();
}

// True means the job is over, either written or given up because the history failed; false means
// it stays in front and is tried again whole.
bool OrderHistory::attempt(const Job& job) {
    try {
        // Opened by the first job that needs it. When opening fails, m_db stays null and the next
        // attempt opens it again.
        if (!m_db)
            m_db = std::make_unique<HistoryDatabase>(m_path, m_connection,
                                                     static_cast<int>(m_timing.lockWait.count()));
        if (job.write)
            job.write(*m_db);
        if (!job.received.isEmpty()) {
            QList<ReceivedOrder> orders;
            orders.reserve(job.received.size());
            // The orders are looked up now and not when the job was queued, so changes merged by
            // receive() in the meantime are written too.
            for (const OrderKey& key : job.received)
                orders.append(m_pending.value(key).order);
            // Each waiting order carries its own times.
            m_db->record(orders, QDateTime());
        }
        return true;
    } catch (const HistoryDatabaseError& error) {
        if (error.unusable()) {
            fail(error.text());
            return true;
        }
        m_waitingFor = error.text();
        return false;
    } catch (const std::exception& error) {
        fail(QString::fromStdString(error.what()));
        return true;
    }
}

void OrderHistory::retryLater() {
    if (m_closing)
        return;
    const QList<std::chrono::milliseconds>& delays = m_timing.retryDelays;
    // The last delay repeats: with delays of 1 s and 5 s, the first wait is 1 s and each one after
    // it 5 s.
    const std::chrono::milliseconds delay =
        delays.isEmpty() ? std::chrono::milliseconds(5000)
                         : delays.at(qMin<qsizetype>(m_retries, delays.size() - 1));
    if (m_retries == 0)
        printDiagnostic(QStringLiteral("Order history is waiting for its file (%1); trying again")
                            .arg(m_waitingFor));
    ++m_retries;
    if (!m_retryTimer) {
        // Created here, on the worker thread, because a QTimer has to be started from the thread
        // it lives in.
        m_retryTimer = new QTimer(m_worker.get());
        m_retryTimer->setSingleShot(true);
        connect(m_retryTimer, &QTimer::timeout, m_worker.get(), [this] { drain(); });
    }
    m_retryTimer->start(delay);
}

namespace {

// The answer of a queued write: given once the write is carried out, and T{} when the job is
// dropped without it (the history failed or closed).
template <typename T> class WriteAnswer {
public:
    WriteAnswer() { m_promise.start(); }
    // Runs when the last copy of the write is destroyed, so a caller gets an answer even if the
    // write was never carried out.
    ~WriteAnswer() {
        if (!m_given)
            give(T{});
    }
    WriteAnswer(const WriteAnswer&) = delete;
    WriteAnswer& operator=(const WriteAnswer&) = delete;
    void give(T value) {
        if (m_given)
            return;
        m_given = true;
        m_promise.addResult(std::move(value));
        m_promise.finish();
    }
    QFuture<T> future() { return m_promise.future(); }

private:
    QPromise<T> m_promise;
    bool m_given = false;
};

} // namespace

template <typename T, typename F> QFuture<T> OrderHistory::postAnswered(F write) {
    auto answer = std::make_shared<WriteAnswer<T>>();
    QFuture<T> future = answer->future();
    // A write that throws does not reach give(), so the future stays open over retries until the
    // write succeeds or its job is dropped. The answer is shared because the write is copied into
    // the job.
    post([answer, write = std::move(write)](HistoryDatabase& db) { answer->give(write(db)); });
    return future;
}

// Runs a read on the worker and answers T{} when there is no open database or the read fails. A
// read is not retried, and only an error that makes the database unusable, or one of another kind,
// closes the history.
template <typename T, typename F> QFuture<T> OrderHistory::ask(F work) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    QMetaObject::invokeMethod(
        m_worker.get(),
        [this, promise, work = std::move(work)] {
            T result{};
            // While writes wait for a retry, a read answers with what the file holds.
            if (m_available && m_db) {
                try {
                    result = work(*m_db);
                } catch (const HistoryDatabaseError& error) {
                    if (error.unusable())
                        fail(error.text());
                    result = T{};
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
    // Taken when the reply arrives, since the worker may get to it later, for instance while the
    // startup gate is still closed.
    const QDateTime now = m_clock->now();
    // Converted once, on the worker; a write that waits for a retry keeps the converted orders.
    QMetaObject::invokeMethod(
        m_worker.get(),
        [this, reply = std::move(reply), sourceUrl, now] {
            if (m_available)
                receive(receivedOrders(reply, sourceUrl), now);
        },
        Qt::QueuedConnection);
}

// An order without an id or a URL is ignored, because the two together are the key the mark is
// stored under.
void OrderHistory::mark(const OrderModel& order, int event) {
    if (!order.order_id || !order.url)
        return;
    const QDateTime now = m_clock->now();
    QMetaObject::invokeMethod(
        m_worker.get(),
        [this, id = *order.order_id, url = *order.url, event, now] {
            queueMark({{url, id}, event}, [id, url, event, now](HistoryDatabase& db) {
                db.mark(url, id, static_cast<HistoryDatabase::Event>(event), now);
            });
        },
        Qt::QueuedConnection);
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

QFuture<QDateTime> OrderHistory::printedAt(QString sourceUrl, QString orderId) {
    return ask<QDateTime>(
        [sourceUrl, orderId](HistoryDatabase& db) { return db.printedAt(sourceUrl, orderId); });
}

QFuture<QList<HistoryEntry>> OrderHistory::ordersOfDay(QDate day) {
    return ask<QList<HistoryEntry>>([day](HistoryDatabase& db) { return db.ordersOfDay(day); });
}

// The report is built on the worker thread as well, from the orders the file holds; orders still
// waiting to be written are missing from it.
QFuture<DayReport> OrderHistory::dayReport(QDate day) {
    return ask<DayReport>(
        [day](HistoryDatabase& db) { return DayReport::of(day, db.ordersOfDay(day)); });
}

QFuture<QList<HistoryEntry>> OrderHistory::search(QString text, int limit) {
    return ask<QList<HistoryEntry>>(
        [text, limit](HistoryDatabase& db) { return db.search(text, limit); });
}

QFuture<QList<HistoryEntry>> OrderHistory::ordersOfDays(QDate first, QDate last) {
    return ask<QList<HistoryEntry>>(
        [first, last](HistoryDatabase& db) { return db.ordersOfDays(first, last); });
}

QFuture<DayCloseReport> OrderHistory::dayCloseReport(QDate day) {
    return ask<DayCloseReport>(
        [day](HistoryDatabase& db) { return DayCloseReport::of(day, db.ordersOfDay(day)); });
}

// Zero or fewer days turns the removal off and answers 0. With 30 days, a call on 31 March at
// 10:00 uses 1 March at 10:00 as the limit. As a queued write it runs after the orders received
// before it, and it also answers 0 when it is dropped.
QFuture<int> OrderHistory::removeOldPersonalDetails(int keepDays) {
    if (keepDays <= 0)
        return QtFuture::makeReadyFuture(0);
    const QDateTime now = m_clock->now();
    const QDateTime before = now.addDays(-keepDays);
    return postAnswered<int>([before, now, keepDays](HistoryDatabase& db) {
        const int cleared = db.removePersonalDetails(before, now);
        if (cleared > 0)
            printDiagnostic(QStringLiteral("Order history: customers' details removed from %1 "
                                           "orders older than %2 days")
                                .arg(cleared)
                                .arg(keepDays));
        return cleared;
    });
}

QFuture<int> OrderHistory::customerOrderCount(QString name, QString tel) {
    return ask<int>([name, tel](HistoryDatabase& db) { return db.customerOrderCount(name, tel); });
}

// Goes through the write queue, so orders received earlier that still wait are in the file before
// the details are erased. An answer of 0 can also mean that the job was dropped.
QFuture<int> OrderHistory::eraseCustomer(QString name, QString tel) {
    const QDateTime now = m_clock->now();
    return postAnswered<int>([name, tel, now](HistoryDatabase& db) {
        const int cleared = db.eraseCustomer(name, tel, now);
        printDiagnostic(
            QStringLiteral("Order history: a customer's details were erased on request from %1 "
                           "orders")
                .arg(cleared));
        return cleared;
    });
}

// stillWanted is called on the worker thread when the search's turn comes, so a search given up in
// the meantime costs no query and answers empty. With a limit of 50 and 12 entries found, the
// total is 12 without a second query; with 50 found, the matches are counted.
QFuture<HistorySearch> OrderHistory::searchCounted(QString text, int limit,
                                                   std::function<bool()> stillWanted) {
    return ask<HistorySearch>([this, text, limit, stillWanted](HistoryDatabase& db) {
        if (stillWanted && !stillWanted())
            return HistorySearch{};
        ++m_searchesRun;
        HistorySearch found;
        found.entries = db.search(text, limit);
        // Fewer than the limit: they are all.
        found.total = found.entries.size() < limit ? static_cast<int>(found.entries.size())
                                                   : db.countMatches(text);
        return found;
    });
}

// Gives the entries without their total, which countFound() finds in a separate call.
QFuture<QList<HistoryEntry>> OrderHistory::searchNewest(QString text, int limit,
                                                        std::function<bool()> stillWanted) {
    return ask<QList<HistoryEntry>>([this, text, limit, stillWanted](HistoryDatabase& db) {
        if (stillWanted && !stillWanted())
            return QList<HistoryEntry>();
        ++m_searchesRun;
        return db.search(text, limit);
    });
}

// The count is given goOn, so it can ask during its work whether it is still wanted. -1 stands for
// a count that was given up, while 0 is also the answer when the history cannot be read.
QFuture<int> OrderHistory::countFound(QString text, std::function<bool()> stillWanted) {
    return ask<int>([text, stillWanted](HistoryDatabase& db) {
        const auto goOn = [&stillWanted] { return !stillWanted || stillWanted(); };
        return goOn() ? db.countMatches(text, goOn).value_or(-1) : -1;
    });
}

// Queues a job with nothing to write, which ends once the jobs before it have left the queue. The
// future therefore stays open while the file is waited for; it also finishes after a failure or at
// closing, so it does not prove that everything was kept.
QFuture<void> OrderHistory::flush() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    QMetaObject::invokeMethod(
        m_worker.get(),
        [this, promise] {
            Job job;
            job.done = promise;
            enqueue(std::move(job));
        },
        Qt::QueuedConnection);
    return future;
}

// The lock is needed because fail() sets the text on the worker thread while other threads may
// read it.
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
    // With m_available already false, no later job opens the database again. Jobs that wait for a
    // retry stay queued until the timer runs drain(), which then removes them.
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
