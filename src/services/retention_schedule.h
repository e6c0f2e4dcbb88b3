#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>

class OrderHistory;

// Keeps customers' details only as long as the station settings say ("keepCustomerDays"): a
// pass removes them from the history's older orders (OrderHistory::removeOldPersonalDetails),
// once the start-up gate opens and then every `interval`. Settings that cannot be read count as
// the defaults. UI thread.
class RetentionSchedule : public QObject {
    Q_OBJECT

public:
    // `history` (not owned) must outlive this object or be destroyed with it.
    explicit RetentionSchedule(OrderHistory* history,
                               std::chrono::milliseconds interval = std::chrono::hours(24),
                               QObject* parent = nullptr);

    // One pass now; completes with how many orders it cleared.
    QCoro::Task<int> runOnce();

signals:
    void passDone(int cleared);

private:
    QPointer<OrderHistory> m_history;
    QTimer m_timer;
};
