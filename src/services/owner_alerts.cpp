/*
 * Connects the station to the alert rules and the outbox. A timer and the change signals of the
 * intake and the health run check(), which collects the facts, lets the rules decide, stores each
 * raised alert in the outbox and starts a delivery. Sending blocks, so it runs on a worker pool
 * with one thread, and finishDelivery brings the result back. One delivery runs at a time, guarded
 * by m_delivering; alerts stored meanwhile wait in the outbox file for a later one.
 */
#include "services/owner_alerts.h"

#include "common/async.h"
#include "common/date_time.h"
#include "common/diagnostics.h"
#include "platform/printing_service.h"
#include "services/order_intake.h"
#include "services/owner_alert_store.h"
#include "services/print_tickets.h"
#include "services/printer_service.h"
#include "services/station_health.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

// The outbox path is read from m_options because `options` has been moved from by then; m_options
// must therefore be declared before m_outbox.
OwnerAlerts::OwnerAlerts(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)),
      m_outbox(std::make_shared<OwnerAlertOutbox>(OwnerAlertStore::outboxPath(m_options.dataDir))) {
    if (!m_options.clock)
        m_options.clock = Clock::system();
    // The default sender runs on the worker, so it captures a copy of the file name and not
    // `this`.
    if (!m_options.sender)
        m_options.sender = [caFile = m_options.caFile](const OwnerAlert& alert,
                                                       const QString& recipient,
                                                       const OwnerAlertSettings& settings) {
            return AlertSenders::send(alert, recipient, settings, caFile);
        };
    QString error;
    m_settings = OwnerAlertStore::load(m_options.dataDir, &error);
    if (!error.isEmpty())
        printDiagnostic(
            QStringLiteral("The owner alert settings cannot be read (%1); no alerts are sent")
                .arg(error));
    // One thread makes deliveries and test alerts take turns.
    m_worker.setMaxThreadCount(1);
    m_timer.setInterval(checkIntervalMs);
    // The signals below tell of changes, but a condition can also reach its minutes while nothing
    // changes; the rules have no timer, so this one has to ask.
    connect(&m_timer, &QTimer::timeout, this, &OwnerAlerts::check);
    m_timer.start();
    if (m_options.intake)
        connect(m_options.intake, &OrderIntake::alertChanged, this, &OwnerAlerts::check);
    if (m_options.health)
        connect(m_options.health, &StationHealth::changed, this, &OwnerAlerts::check);
}

// Blocks until the worker's jobs have ended, which can take as long as their sends, so that no job
// outlives this object.
OwnerAlerts::~OwnerAlerts() {
    m_worker.waitForDone();
}

QString OwnerAlerts::save(const OwnerAlertSettings& settings) {
    const QString error = OwnerAlertStore::save(m_options.dataDir, settings);
    // Taken over only once the file is written, so a failed save leaves the settings in use as
    // they were. A delivery already running keeps its own copy of the old ones.
    if (error.isEmpty())
        m_settings = settings;
    return error;
}

AlertFacts OwnerAlerts::facts() const {
    AlertFacts facts;
    if (const OrderIntake* intake = m_options.intake) {
        for (const OrderPtr& order : intake->waitingOrders()) {
            // Without an id an order has no key to be watched by and no name for the alert's text.
            if (!order || !order->order_id)
                continue;
            QString due;
            if (order->order_for_time) {
                try {
                    due = convertToFormattedTime(*order->order_for_time);
                } catch (const std::exception&) {
                    // An unreadable time leaves `due` empty, and the alert then says nothing of
                    // it; the order is still watched.
                    due.clear();
                }
            }
            facts.waiting.append({OrderIntake::orderKey(*order), order->url.value_or(QString()),
                                  *order->order_id, order->order_total.value_or(QString()), due});
        }
        facts.receiptsStopped = intake->receiptsNotPrinting();
    }
    if (const PrinterService* printer = m_options.printer) {
        const QList<Ticket> waiting = printer->tickets().notOnPaper();
        facts.receiptsWaiting = int(waiting.size());
        // The printer is named after the first receipt not yet on paper. With none waiting, the
        // general word below stands in.
        if (!waiting.isEmpty())
            facts.printer = printerDisplayName(waiting.constFirst().printerId);
    }
    if (facts.printer.isEmpty())
        facts.printer = QStringLiteral("receipts");
    if (const StationHealth* health = m_options.health) {
        facts.printerWords = health->printerCondition();
        for (const SourceHealth& source : health->sources())
            facts.shops.append({source.baseUrl, source.record.failingSince, source.record.problem});
    }
    return facts;
}

void OwnerAlerts::check() {
    // The rules mark an alert as raised whether or not anyone receives it. One raised while there
    // are no recipients is logged only, and is not raised again when a recipient is added later.
    const QList<OwnerAlert> raised = m_rules.check(facts(), m_settings, m_options.clock->now());
    for (const OwnerAlert& alert : raised)
        raise(alert);
    // Alerts that could not be sent are tried again at most once per check interval, however
    // often the station changes meanwhile.
    if (raised.isEmpty() && m_lastKept > 0 && m_lastDelivery.isValid() &&
        m_lastDelivery.elapsed() < checkIntervalMs)
        return;
    deliver();
}

void OwnerAlerts::raise(const OwnerAlert& alert) {
    logDiagnostic(QStringLiteral("Owner alert: %1").arg(alert.text));
    if (m_settings.recipients.isEmpty())
        return;
    if (const QString error = m_outbox->add(alert, m_settings.recipients); !error.isEmpty())
        logDiagnostic(QStringLiteral("The owner alert cannot be kept in %1 (%2); it is sent "
                                     "once now")
                          .arg(m_outbox->path(), error));
    deliver();
}

// A call during a delivery is dropped without losing an alert. If one check raises two, the first
// starts the job and the second goes into the file: the job either still reads it there or leaves
// it for a delivery started by a later check.
void OwnerAlerts::deliver() {
    if (m_delivering)
        return;
    m_delivering = true;
    // The job gets its own hold on the outbox and copies of the settings and sender, so it reads
    // no member of this object from the other thread.
    const std::shared_ptr<OwnerAlertOutbox> outbox = m_outbox;
    const OwnerAlertSettings settings = m_settings;
    const auto sender = m_options.sender;
    QFuture<OwnerAlertOutbox::Delivery> job =
        QtConcurrent::run(&m_worker, [outbox, settings, sender] {
            return outbox->deliver([&](const OwnerAlert& alert, const QString& recipient) {
                return sender(alert, recipient, settings);
            });
        });
    startDetached(finishDelivery(this, std::move(job)), QStringLiteral("Sending the owner alerts"));
}

// The object may be destroyed while the job is awaited, hence the QPointer: when it is null, no
// member may be touched.
QCoro::Task<void> OwnerAlerts::finishDelivery(QPointer<OwnerAlerts> self,
                                              QFuture<OwnerAlertOutbox::Delivery> job) {
    const OwnerAlertOutbox::Delivery done = co_await job;
    if (!self)
        co_return;
    // Cleared before the signal, so a slot connected to delivered() can already start the next
    // delivery.
    self->m_delivering = false;
    self->m_lastKept = done.kept;
    self->m_lastDelivery.start();
    emit self->delivered(done.sent, done.kept);
}

// Tests the settings handed in, which need not be saved yet. It goes past the outbox, so a failed
// test is reported and not tried again. The settings are taken by value because the coroutine may
// outlive the caller's own.
QCoro::Task<QString> OwnerAlerts::sendTest(OwnerAlertSettings settings) {
    if (settings.recipients.isEmpty())
        co_return QStringLiteral("Add a recipient first");
    const OwnerAlert alert = OwnerAlert::make(
        OwnerAlert::test, QStringLiteral("Test alert from Orvak: the owner alerts reach you"),
        m_options.clock->now());
    const auto sender = m_options.sender;
    QFuture<QStringList> job = QtConcurrent::run(&m_worker, [alert, settings, sender] {
        QStringList sent;
        QStringList failed;
        for (const QString& recipient : settings.recipients) {
            const AlertSenders::Outcome outcome = sender(alert, recipient, settings);
            const QString shown = OwnerAlertSettings::shownName(recipient);
            if (outcome.sent)
                sent.append(shown);
            else
                failed.append(
                    QStringLiteral("Test alert to %1 not sent: %2").arg(shown, outcome.problem));
        }
        // Failures come first. With A and C reached and B not, the result is two lines: B's
        // failure, then "Test alert sent to A, C". With no success there are only failure lines.
        if (failed.isEmpty())
            return QStringList{
                QStringLiteral("Test alert sent to %1").arg(sent.join(QStringLiteral(", ")))};
        if (!sent.isEmpty())
            failed.append(
                QStringLiteral("Test alert sent to %1").arg(sent.join(QStringLiteral(", "))));
        return failed;
    });
    // From here on only local values are used, so resuming does not depend on this object's
    // members.
    const QStringList lines = co_await job;
    for (const QString& line : lines)
        logDiagnostic(line);
    co_return lines.join(QLatin1Char('\n'));
}
