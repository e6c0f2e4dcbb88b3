#include "services/print_tickets.h"

#include "common/async.h"
#include "common/diagnostics.h"
#include "common/errors.h"
#include "helpers/date_time.h"
#include "helpers/pdf_generator.h"
#include "services/order_history.h"
#include "services/station_health.h"
#include "services/station_setting_service.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

bool ended(JobState state) {
    return state == JobState::OnPaper || state == JobState::Failed;
}

QString orderKeyOf(const QString& orderId, const QString& sourceUrl) {
    return sourceUrl + QLatin1Char('\n') + orderId;
}

QString receiptOf(const Ticket& ticket) {
    return QStringLiteral("Receipt for order %1").arg(ticket.orderId);
}

QString printerWords(const Ticket& ticket) {
    const QString name = printerDisplayName(ticket.printerId);
    return ticket.onBackup ? QStringLiteral("the backup printer '%1'").arg(name)
                           : QStringLiteral("printer '%1'").arg(name);
}

} // namespace

PrintTickets::PrintTickets(std::shared_ptr<PrintingService> printing, OrderHistory* history,
                           QObject* parent)
    : QObject(parent), m_printing(std::move(printing)), m_history(history),
      m_clock(Clock::system()) {
    m_follow.setSingleShot(true);
    connect(&m_follow, &QTimer::timeout, this, &PrintTickets::check);
}

PrintTickets::~PrintTickets() = default;

void PrintTickets::setHealth(StationHealth* health) {
    m_health = health;
}

void PrintTickets::setTimings(const TicketTimings& timings) {
    m_timings = timings;
}

void PrintTickets::setClock(std::shared_ptr<const Clock> clock) {
    m_clock = clock ? std::move(clock) : Clock::system();
}

QString PrintTickets::jobNameOf(const QString& orderId, const QString& sourceUrl) {
    if (sourceUrl.isEmpty())
        return QStringLiteral("Order %1").arg(orderId);
    return QStringLiteral("Order %1 from %2").arg(orderId, sourceUrl);
}

QCoro::Task<PrintTickets::Printers> PrintTickets::choosePrinters() {
    const std::shared_ptr<PrintingService> printing = m_printing;
    if (!printing)
        throw PrintError(QStringLiteral("No printing service is installed"));
    const StationSettingsModel settings = co_await stationSettingsOrDefaults();
    const QList<PrinterInfo> printers = co_await printing->listPrinters();
    Printers chosen{pickPrinter(printers, settings.printer), std::nullopt};
    if (!settings.backupPrinter.isEmpty() && settings.backupPrinter != chosen.main.id) {
        try {
            chosen.backup = pickPrinter(printers, settings.backupPrinter);
        } catch (const PrintError& error) {
            printDiagnostic(QStringLiteral("Backup printer: %1").arg(error.text()));
        }
    }
    co_return chosen;
}

QCoro::Task<void> PrintTickets::print(OrderPtr order, bool reprint) {
    const QPointer<PrintTickets> guard(this);
    const std::shared_ptr<PrintingService> printing = m_printing;
    if (!order || !order->order_id)
        throw MissingValueError(QStringLiteral("order_id"));
    const Printers printers = co_await choosePrinters();
    if (!guard)
        co_return;
    const QString orderId = *order->order_id;
    const QString source = order->url.value_or(QString());
    const QList<int> jobs =
        co_await sendReceipt(order, *printing, printers.main, jobNameOf(orderId, source));
    if (!guard)
        co_return;
    Ticket ticket;
    ticket.number = m_nextNumber++;
    ticket.orderKey = orderKeyOf(orderId, source);
    ticket.order = order;
    ticket.orderId = orderId;
    ticket.customer = order->customer_name.value_or(QString());
    ticket.reprint = reprint;
    ticket.printerId = printers.main.id;
    ticket.jobIds = jobs;
    ticket.since = m_clock->now();
    m_printerId = printers.main.id;
    m_tickets.append(ticket);
    if (std::all_of(jobs.cbegin(), jobs.cend(), [](int id) { return id == 0; })) {
        // Nothing to follow: on paper now.
        setState(m_tickets.last(), JobState::OnPaper, QString());
        updateCondition();
        emit changed();
        co_return;
    }
    // The first state is read at once: a printer that takes a receipt in no time is on paper
    // before the next poll.
    check();
}

QCoro::Task<void> PrintTickets::recover() {
    const QPointer<PrintTickets> guard(this);
    const std::shared_ptr<PrintingService> printing = m_printing;
    if (m_recovered || !printing)
        co_return;
    Printers printers;
    try {
        printers = co_await choosePrinters();
    } catch (const std::exception& error) {
        printDiagnostic(
            QStringLiteral("Waiting receipts cannot be looked for: %1").arg(errorText(error)));
        co_return;
    }
    if (!guard || m_recovered)
        co_return;
    m_recovered = true;
    static const QRegularExpression named(QStringLiteral("^Order (.+?)(?: from (\\S+))?$"));
    QList<std::pair<PrinterInfo, bool>> queues; // no braced list: GCC 12 and coroutines
    queues.append({printers.main, false});
    if (printers.backup)
        queues.append({*printers.backup, true});
    for (const auto& [printer, backup] : queues) {
        QList<UnfinishedJob> jobs;
        try {
            jobs = co_await printing->unfinishedJobs(printer.id);
        } catch (const std::exception& error) {
            printDiagnostic(
                QStringLiteral("The waiting receipts of printer '%1' cannot be read: %2")
                    .arg(printer.id, errorText(error)));
            continue;
        }
        if (!guard)
            co_return;
        for (const UnfinishedJob& job : std::as_const(jobs)) {
            const QRegularExpressionMatch match = named.match(job.name);
            if (!match.hasMatch())
                continue;
            const QString key = orderKeyOf(match.captured(1), match.captured(2));
            // A structured binding cannot be captured everywhere yet (clang before 16).
            const QString printerId = printer.id;
            const auto same =
                std::find_if(m_tickets.begin(), m_tickets.end(), [&](const Ticket& t) {
                    return t.orderKey == key && t.printerId == printerId;
                });
            if (same != m_tickets.end()) {
                same->jobIds.append(job.id); // another copy
                continue;
            }
            Ticket ticket;
            ticket.number = m_nextNumber++;
            ticket.orderKey = key;
            ticket.orderId = match.captured(1);
            ticket.printerId = printer.id;
            ticket.onBackup = backup;
            ticket.jobIds = {job.id};
            ticket.since = m_clock->now();
            m_tickets.append(ticket);
            printDiagnostic(QStringLiteral("%1 found waiting on %2; following it again")
                                .arg(receiptOf(ticket), printerWords(ticket)));
        }
    }
    m_printerId = printers.main.id;
    check();
}

bool PrintTickets::adopt(const OrderPtr& order) {
    if (!order || !order->order_id)
        return false;
    const QString key = orderKeyOf(*order->order_id, order->url.value_or(QString()));
    bool found = false;
    for (Ticket& ticket : m_tickets) {
        if (ticket.orderKey != key || ticket.reprint)
            continue;
        if (!ticket.order) {
            ticket.order = order;
            ticket.customer = order->customer_name.value_or(QString());
        }
        found = true;
    }
    if (found)
        emit changed();
    return found;
}

void PrintTickets::check() {
    if (m_checking) {
        m_checkAgain = true;
        return;
    }
    startDetached(runChecks(), QStringLiteral("Following the receipts"));
}

QCoro::Task<void> PrintTickets::runChecks() {
    const QPointer<PrintTickets> guard(this);
    m_checking = true;
    do {
        m_checkAgain = false;
        co_await checkOnce();
        if (!guard)
            co_return;
    } while (m_checkAgain);
    m_checking = false;
    scheduleFollow();
}

QCoro::Task<void> PrintTickets::checkOnce() {
    const QPointer<PrintTickets> guard(this);
    const std::shared_ptr<PrintingService> printing = m_printing;
    if (!printing)
        co_return;
    std::optional<Printers> printers;
    try {
        printers = co_await choosePrinters();
        if (!guard)
            co_return;
        m_printerId = printers->main.id;
        const PrinterStatus status = co_await printing->printerStatus(printers->main.id);
        if (!guard)
            co_return;
        m_status = status;
        m_statusError.clear();
    } catch (const std::exception& error) {
        if (!guard)
            co_return;
        m_status.reset();
        m_statusError = errorText(error);
    }

    QList<int> following;
    for (const Ticket& ticket : std::as_const(m_tickets)) {
        if (!ended(ticket.state))
            following.append(ticket.number);
    }
    for (const int number : std::as_const(following)) {
        co_await followTicket(number);
        if (!guard)
            co_return;
    }
    if (printers && printers->backup) {
        const QDateTime now = m_clock->now();
        for (const int number : std::as_const(following)) {
            const Ticket* ticket = find(number);
            if (ticket && !ended(ticket->state) && !ticket->onBackup && ticket->order &&
                ticket->since.msecsTo(now) > m_timings.stuck.count()) {
                co_await moveToBackup(number, *printers->backup);
                if (!guard)
                    co_return;
            }
        }
    }
    updateCondition();
    emit changed();
}

QCoro::Task<void> PrintTickets::followTicket(int number) {
    const QPointer<PrintTickets> guard(this);
    const std::shared_ptr<PrintingService> printing = m_printing;
    const Ticket* ticket = find(number);
    if (!ticket)
        co_return;
    const QString printerId = ticket->printerId;
    QList<int> jobIds;
    for (const int id : ticket->jobIds) {
        if (id != 0)
            jobIds.append(id);
    }
    QList<JobStatus> statuses;
    if (!jobIds.isEmpty()) {
        try {
            statuses = co_await printing->jobStatuses(printerId, jobIds);
        } catch (const std::exception& error) {
            // Read again at the next check; the printer's light says why.
            printDiagnostic(QStringLiteral("Following %1 failed: %2")
                                .arg(receiptOf(*ticket), errorText(error)));
            co_return;
        }
        if (!guard)
            co_return;
    }
    Ticket* current = find(number);
    if (!current)
        co_return;
    JobState state = JobState::OnPaper;
    QString why;
    for (const JobStatus& status : std::as_const(statuses)) {
        if (status.state == JobState::Failed) {
            state = JobState::Failed;
            why = status.why;
            break;
        }
        if (status.state == JobState::Unknown || state == JobState::Unknown) {
            if (status.state == JobState::Unknown)
                why = status.why;
            state = JobState::Unknown;
        } else if (status.state == JobState::Printing || state == JobState::Printing)
            state = JobState::Printing;
        else if (status.state == JobState::Waiting)
            state = JobState::Waiting;
    }
    setState(*current, state, why);
}

QCoro::Task<bool> PrintTickets::cancelJobsOf(int number) {
    const QPointer<PrintTickets> guard(this);
    const std::shared_ptr<PrintingService> printing = m_printing;
    const Ticket* ticket = find(number);
    if (!ticket)
        co_return false;
    const QString printerId = ticket->printerId;
    const QList<int> jobIds = ticket->jobIds;
    bool anyOnPaper = false;
    for (const int id : jobIds) {
        if (id == 0) {
            anyOnPaper = true;
            continue;
        }
        if (co_await printing->cancelJob(printerId, id) == JobState::OnPaper)
            anyOnPaper = true;
        if (!guard)
            co_return false;
    }
    Ticket* current = find(number);
    if (current && anyOnPaper) {
        // Printed meanwhile: it counts as on paper, and nothing more is sent for it.
        setState(*current, JobState::OnPaper, QString());
        co_return false;
    }
    co_return current != nullptr;
}

QCoro::Task<void> PrintTickets::moveToBackup(int number, PrinterInfo backup) {
    const QPointer<PrintTickets> guard(this);
    const std::shared_ptr<PrintingService> printing = m_printing;
    Ticket* ticket = find(number);
    printDiagnostic(QStringLiteral("%1 is not on paper after %2 s on %3; moving it to the backup "
                                   "printer '%4'")
                        .arg(receiptOf(*ticket))
                        .arg(m_timings.stuck.count() / 1000)
                        .arg(printerWords(*ticket), backup.id));
    bool cancelled = false;
    try {
        cancelled = co_await cancelJobsOf(number);
    } catch (const std::exception& error) {
        if (!guard)
            co_return;
        // Not known to be cancelled: it stays on the main printer, tried again at the next check.
        if (const Ticket* stays = find(number))
            printDiagnostic(QStringLiteral("%1 stays on %2: %3")
                                .arg(receiptOf(*stays), printerWords(*stays), errorText(error)));
        co_return;
    }
    if (!guard || !cancelled)
        co_return;
    ticket = find(number);
    if (!ticket)
        co_return;
    const OrderPtr order = ticket->order;
    try {
        const QList<int> jobs = co_await sendReceipt(
            order, *printing, backup, jobNameOf(*order->order_id, order->url.value_or(QString())));
        if (!guard)
            co_return;
        ticket = find(number);
        if (!ticket)
            co_return;
        ticket->printerId = backup.id;
        ticket->onBackup = true;
        ticket->jobIds = jobs;
        ticket->since = m_clock->now();
        ticket->state = JobState::Waiting;
        co_await followTicket(number);
    } catch (const std::exception& error) {
        if (!guard)
            co_return;
        if (Ticket* failed = find(number))
            setState(*failed, JobState::Failed,
                     QStringLiteral("Cancelled on printer '%1'; the backup printer '%2' did not "
                                    "take it: %3")
                         .arg(failed->printerId, backup.id, errorText(error)));
    }
}

QCoro::Task<void> PrintTickets::printAgain(int number) {
    const QPointer<PrintTickets> guard(this);
    const std::shared_ptr<PrintingService> printing = m_printing;
    const Ticket* ticket = find(number);
    if (!ticket)
        co_return;
    if (!ticket->order)
        throw PrintError(QStringLiteral("%1 cannot be laid out again before the order is on "
                                        "screen")
                             .arg(receiptOf(*ticket)));
    if (!ended(ticket->state) && !co_await cancelJobsOf(number))
        co_return; // on paper meanwhile
    if (!guard)
        co_return;
    const Printers printers = co_await choosePrinters();
    if (!guard || !find(number))
        co_return;
    const OrderPtr order = find(number)->order;
    const QList<int> jobs =
        co_await sendReceipt(order, *printing, printers.main,
                             jobNameOf(*order->order_id, order->url.value_or(QString())));
    if (!guard)
        co_return;
    Ticket* current = find(number);
    if (!current)
        co_return;
    current->printerId = printers.main.id;
    current->onBackup = false;
    current->jobIds = jobs;
    current->since = m_clock->now();
    current->state = JobState::Waiting;
    current->why.clear();
    current->toldLate = false;
    printDiagnostic(QStringLiteral("%1 printed again on %2 at staff's request")
                        .arg(receiptOf(*current), printerWords(*current)));
    check();
}

QCoro::Task<void> PrintTickets::cancel(int number) {
    const QPointer<PrintTickets> guard(this);
    const Ticket* ticket = find(number);
    if (!ticket)
        co_return;
    if (!ended(ticket->state) && !co_await cancelJobsOf(number))
        co_return; // on paper meanwhile
    if (!guard)
        co_return;
    if (const Ticket* current = find(number))
        printDiagnostic(QStringLiteral("%1 cancelled by staff").arg(receiptOf(*current)));
    m_tickets.removeIf([number](const Ticket& t) { return t.number == number; });
    updateCondition();
    emit changed();
}

QCoro::Task<void> PrintTickets::resumePrinter() {
    const QPointer<PrintTickets> guard(this);
    const std::shared_ptr<PrintingService> printing = m_printing;
    const Printers printers = co_await choosePrinters();
    co_await printing->resumePrinter(printers.main.id);
    printDiagnostic(QStringLiteral("Printer '%1' resumed by staff").arg(printers.main.id));
    if (guard)
        check();
}

QList<Ticket> PrintTickets::notOnPaper() const {
    return m_tickets;
}

bool PrintTickets::awaitsPaper(const QString& orderKey) const {
    return std::any_of(m_tickets.cbegin(), m_tickets.cend(), [&orderKey](const Ticket& ticket) {
        return ticket.orderKey == orderKey && !ticket.reprint;
    });
}

bool PrintTickets::printerPaused() const {
    return m_status && (m_status->state == PrinterStatus::State::Stopped ||
                        m_status->reasons.contains(QStringLiteral("paused")));
}

Ticket* PrintTickets::find(int number) {
    for (Ticket& ticket : m_tickets) {
        if (ticket.number == number)
            return &ticket;
    }
    return nullptr;
}

void PrintTickets::setState(Ticket& ticket, JobState state, const QString& why) {
    const JobState before = ticket.state;
    if (state == JobState::OnPaper) {
        printDiagnostic(
            ticket.onBackup
                ? QStringLiteral("%1 printed on %2").arg(receiptOf(ticket), printerWords(ticket))
                : QStringLiteral("%1 is on paper (%2)")
                      .arg(receiptOf(ticket), printerWords(ticket)));
        const Ticket done = ticket;
        m_tickets.removeIf([&done](const Ticket& t) { return t.number == done.number; });
        if (m_health) {
            m_health->receiptOnPaper();
            // Said until a receipt reaches paper on the main printer again.
            m_health->setPrinterNote(
                done.onBackup ? QStringLiteral("%1 printed on %2 at %3")
                                    .arg(receiptOf(done), printerWords(done),
                                         formatClockTime(m_clock->now().toLocalTime().time()))
                              : QString());
        }
        if (!done.reprint) {
            if (m_history && done.order)
                m_history->markPrinted(*done.order);
            emit ticketOnPaper(done.orderKey);
        }
        return;
    }
    ticket.state = state;
    if (state == JobState::Failed) {
        ticket.why = why.isEmpty() ? QStringLiteral("The printing system gave no reason") : why;
        if (before != JobState::Failed) {
            printDiagnostic(QStringLiteral("%1 did not print on %2: %3")
                                .arg(receiptOf(ticket), printerWords(ticket), ticket.why));
            if (!ticket.reprint)
                emit ticketFailed(ticket.orderKey, ticket.why);
        }
        return;
    }
    if (!ticket.toldLate && ticket.since.msecsTo(m_clock->now()) > m_timings.late.count()) {
        ticket.toldLate = true;
        const QString message = m_status ? m_status->message : QString();
        printDiagnostic(QStringLiteral("%1 is waiting for %2 since %3%4")
                            .arg(receiptOf(ticket), printerWords(ticket),
                                 ticket.since.toLocalTime().toString(Qt::ISODate),
                                 message.isEmpty() ? QString() : QStringLiteral(": ") + message));
    }
}

void PrintTickets::updateCondition() {
    TicketsWaiting tickets;
    for (const Ticket& ticket : std::as_const(m_tickets)) {
        if (ticket.state == JobState::Failed) {
            if (tickets.failed++ == 0)
                tickets.firstFailure =
                    QStringLiteral("%1 did not print: %2").arg(receiptOf(ticket), ticket.why);
            continue;
        }
        ++tickets.waiting;
        if (!tickets.oldestSince || ticket.since < *tickets.oldestSince)
            tickets.oldestSince = ticket.since;
    }
    const PrinterCondition condition =
        printerCondition(printerDisplayName(m_printerId), m_status, m_statusError, tickets,
                         m_clock->now(), m_timings);
    if (condition == m_condition)
        return;
    // The level and the kind of trouble are logged, not each tick of a waiting time.
    if (condition.level != m_condition.level || condition.level == HealthLevel::Fine ||
        condition.problem.section(QLatin1Char('.'), 0, 0) !=
            m_condition.problem.section(QLatin1Char('.'), 0, 0))
        printDiagnostic(condition.level == HealthLevel::Fine
                            ? QStringLiteral("Printer '%1' is printing again").arg(m_printerId)
                            : condition.problem);
    m_condition = condition;
    if (m_health)
        m_health->setPrinterCondition(condition.level, condition.problem);
}

void PrintTickets::scheduleFollow() {
    const bool waiting = std::any_of(m_tickets.cbegin(), m_tickets.cend(),
                                     [](const Ticket& ticket) { return !ended(ticket.state); });
    if (!waiting) {
        m_follow.stop();
        return;
    }
    if (!m_follow.isActive())
        m_follow.start(m_timings.follow);
}
