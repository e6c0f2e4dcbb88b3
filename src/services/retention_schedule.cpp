#include "services/retention_schedule.h"

#include "common/async.h"
#include "common/startup_gate.h"
#include "services/order_history.h"
#include "services/station_setting_service.h"

#include <QCoroFuture>

RetentionSchedule::RetentionSchedule(OrderHistory* history, std::chrono::milliseconds interval,
                                     QObject* parent)
    : QObject(parent), m_history(history) {
    m_timer.setInterval(interval);
    const auto pass = [this] {
        startDetached(runOnce(), QStringLiteral("Removing old customers' details"));
    };
    connect(&m_timer, &QTimer::timeout, this, pass);
    // The first pass after the constructor has returned, so that it can be observed.
    StartupGate::whenOpen(this, [this, pass] {
        QMetaObject::invokeMethod(this, pass, Qt::QueuedConnection);
        m_timer.start();
    });
}

QCoro::Task<int> RetentionSchedule::runOnce() {
    const QPointer<RetentionSchedule> guard(this);
    const StationSettingsModel settings = co_await stationSettingsOrDefaults();
    if (!guard || !m_history)
        co_return 0;
    const int cleared = co_await m_history->removeOldPersonalDetails(settings.keepCustomerDays);
    if (!guard)
        co_return cleared;
    emit passDone(cleared);
    co_return cleared;
}
