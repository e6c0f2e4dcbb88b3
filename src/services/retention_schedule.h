#pragma once

#include "common/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>

class OrderHistory;
class StartupGate;

// Keeps customers' details only as long as the station settings say ("keepCustomerDays"): a
// pass removes them from the history's older orders (OrderHistory::removeOldPersonalDetails) and
// removes the receipts older than that from the receipt spool (a receipt printer's jobs that
// never reached paper), once the start-up gate opens and then every `interval`. Settings that
// cannot be read count as the defaults. UI thread.
class RetentionSchedule : public QObject {
    Q_OBJECT

public:
    // `history` (not owned) must outlive this object or be destroyed with it.
    // `spoolDir`: the receipt spool (none when empty); `clock` tells the spool files' age. The
    // passes begin once `startupGate` is open (at once without one).
    explicit RetentionSchedule(OrderHistory* history,
                               std::chrono::milliseconds interval = std::chrono::hours(24),
                               QObject* parent = nullptr, QString spoolDir = QString(),
                               std::shared_ptr<const Clock> clock = Clock::system(),
                               StartupGate* startupGate = nullptr);

    // Removes the spool files ("*.escpos", "*.sent") of `spoolDir` last written before `before`;
    // answers how many. Other files are left alone.
    static int removeOldSpoolFiles(const QString& spoolDir, const QDateTime& before);

    // One pass now; completes with how many orders it cleared.
    QCoro::Task<int> runOnce();

signals:
    void passDone(int cleared);

private:
    QPointer<OrderHistory> m_history;
    QString m_spoolDir;
    std::shared_ptr<const Clock> m_clock;
    QTimer m_timer;
};
