/*
 * Repeats a clean-up pass that removes old receipts from the spool and old customers' details from
 * the order history. The gate's callback queues the first pass and starts the timer, which
 * triggers the later ones. Each pass reads the station settings afresh and cleans the spool before
 * the history.
 */
#include "services/retention_schedule.h"

#include "common/async.h"
#include "common/diagnostics.h"
#include "common/startup_gate.h"
#include "services/order_history.h"
#include "services/station_setting_service.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>

RetentionSchedule::RetentionSchedule(OrderHistory* history, std::chrono::milliseconds interval,
                                     QObject* parent, QString spoolDir,
                                     std::shared_ptr<const Clock> clock, StartupGate* startupGate)
    : QObject(parent), m_history(history), m_spoolDir(std::move(spoolDir)),
      m_clock(clock ? std::move(clock) : Clock::system()) {
    m_timer.setInterval(interval);
    const auto pass = [this] {
        startDetached(runOnce(), QStringLiteral("Removing old customers' details"));
    };
    connect(&m_timer, &QTimer::timeout, this, pass);
    // The first pass after the constructor has returned, so that it can be observed.
    whenOpen(startupGate, this, [this, pass] {
        QMetaObject::invokeMethod(this, pass, Qt::QueuedConnection);
        m_timer.start();
    });
}

QCoro::Task<int> RetentionSchedule::runOnce() {
    // This object may be destroyed while the coroutine is suspended, so the guard is checked after
    // each wait before a member is touched.
    const QPointer<RetentionSchedule> guard(this);
    const StationSettingsModel settings = co_await stationSettingsOrDefaults();
    if (!guard)
        co_return 0;
    const int keepDays = settings.keepCustomerDays;
    // Zero or fewer days leaves the spool alone. With 30 days, files last written before this
    // moment 30 days ago are removed.
    if (keepDays > 0 && !m_spoolDir.isEmpty()) {
        const int removed = removeOldSpoolFiles(m_spoolDir, m_clock->now().addDays(-keepDays));
        if (removed > 0)
            printDiagnostic(QStringLiteral("Receipt spool: %1 receipts older than %2 days removed")
                                .arg(removed)
                                .arg(keepDays));
    }
    // Without a history the pass ends here and passDone is not emitted.
    if (!m_history)
        co_return 0;
    const int cleared = co_await m_history->removeOldPersonalDetails(settings.keepCustomerDays);
    if (!guard)
        co_return cleared;
    emit passDone(cleared);
    co_return cleared;
}

int RetentionSchedule::removeOldSpoolFiles(const QString& spoolDir, const QDateTime& before) {
    int removed = 0;
    const QDir dir(spoolDir);
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.escpos"), QStringLiteral("*.sent")}, QDir::Files);
    for (const QFileInfo& file : files) {
        // A file that cannot be removed is not counted and stays for a later pass.
        if (file.lastModified() < before && QFile::remove(file.filePath()))
            ++removed;
    }
    return removed;
}
