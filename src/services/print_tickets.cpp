/*
 * Follows receipts and documents from the moment a printer takes them until they are on paper,
 * cancelled, or left to staff. Printing and the search after a restart add tickets; a check then
 * reads the main printer, asks for the state of the tickets' jobs, moves stuck ones to the backup
 * and works out the printer's health. A single-shot timer repeats the check while a ticket has not
 * ended. The work is done in coroutines on shared state, and other code can run during a co_await,
 * so tickets are carried across it by number and looked up again, and a guard tells whether the
 * object still exists.
 */
#include "services/print_tickets.h"

#include "common/async.h"
#include "common/date_time.h"
#include "common/diagnostics.h"
#include "common/errors.h"
#include "platform/escpos_address.h"
#include "services/order_history.h"
#include "services/receipt_sender.h"
#include "services/station_health.h"
#include "services/station_setting_service.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <algorithm>

namespace {

// Unknown is not an end: a ticket left to staff is still polled, because its jobs may yet turn out
// to be on paper or failed.
bool ended(JobState state) {
    return state == JobState::OnPaper || state == JobState::Failed;
}

// The source goes first, so that sayAbout() can take the shop from the part before the line break.
// An order without a source gives a key that starts with the break, and a document's ticket has an
// empty key; both read as no shop.
QString orderKeyOf(const QString& orderId, const QString& sourceUrl) {
    return sourceUrl + QLatin1Char('\n') + orderId;
}

QString receiptOf(const Ticket& ticket) {
    if (!ticket.title.isEmpty())
        return ticket.title;
    return QStringLiteral("Receipt for order %1").arg(ticket.orderId);
}

// A line about a ticket: standard output as it always was, the log with the order's shop, so that
// the same id at two shops gives two lines that tell them apart.
void sayAbout(const Ticket& ticket, const QString& line) {
    const QString shop = ticket.orderKey.contains(QLatin1Char('\n'))
                             ? ticket.orderKey.section(QLatin1Char('\n'), 0, 0)
                             : QString();
    if (shop.isEmpty()) {
        printDiagnostic(line);
        return;
    }
    QString logLine = line;
    const QString receipt = receiptOf(ticket);
    // The shop goes right behind the receipt's name: "Receipt for order 7 is on paper" is logged
    // as "Receipt for order 7 from S is on paper" for a shop S. A line that does not hold the name
    // gets the order and shop at its end.
    const qsizetype at = logLine.indexOf(receipt);
    if (at >= 0)
        logLine.insert(at + receipt.size(), QStringLiteral(" from ") + shop);
    else
        logLine += QStringLiteral(" (order %1 from %2)").arg(ticket.orderId, shop);
    printDiagnostic(line, logLine);
}

QString printerWords(const Ticket& ticket) {
    const QString name = printerDisplayName(ticket.printerId);
    return ticket.onBackup ? QStringLiteral("the backup printer '%1'").arg(name)
                           : QStringLiteral("printer '%1'").arg(name);
}

QString withoutControls(const QString& text) {
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            clean.append(c);
    }
    return clean;
}

// The longest start of `text` that takes at most `bytes` of UTF-8, never cut inside a character.
QString startWithin(const QString& text, qsizetype bytes) {
    qsizetype used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // A surrogate pair is taken as one step of two units, so the cut cannot fall between its
        // halves.
        const qsizetype length =
            text.at(end).isHighSurrogate() && end + 1 < text.size() ? qsizetype(2) : qsizetype(1);
        const qsizetype size = QStringView(text).mid(end, length).toUtf8().size();
        // With a limit of 4, "ab€" uses 1 and then 2 bytes; the euro sign takes 3 more, which
        // makes 5, so the result is "ab".
        if (used + size > bytes)
            break;
        used += size;
        end += length;
    }
    return text.left(end);
}

// Resets a ticket's busy flag when the action that set it ends, however it ends.
class BusyTicket {
public:
    BusyTicket(QPointer<PrintTickets> tickets, std::function<void(bool)> set)
        : m_tickets(std::move(tickets)), m_set(std::move(set)) {
        m_set(true);
    }
    ~BusyTicket() {
        // The setter holds a plain pointer to the PrintTickets, and a suspended action can outlive
        // that object. The flag is reset only while the object still exists.
        if (m_tickets)
            m_set(false);
    }
    BusyTicket(const BusyTicket&) = delete;
    BusyTicket& operator=(const BusyTicket&) = delete;

private:
    QPointer<PrintTickets> m_tickets;
    std::function<void(bool)> m_set;
};

} // namespace

PrintTickets::PrintTickets(std::shared_ptr<PrintingService> printing, OrderHistory* history,
                           QObject* parent)
    : QObject(parent), m_printing(std::move(printing)), m_history(history),
      m_clock(Clock::system()) {
    // Single shot, because scheduleFollow() starts it anew after a run of checks. A slow printer
    // therefore delays the next poll instead of letting polls pile up.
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

// The same order must give the same name each time: after a restart adopt() recognises an order's
// waiting jobs by comparing this name with theirs.
QString PrintTickets::jobNameOf(const QString& orderId, const QString& sourceUrl) {
    const QString id = withoutControls(orderId);
    const QString source = withoutControls(sourceUrl);
    const QString name = source.isEmpty() ? QStringLiteral("Order %1").arg(id)
                                          : QStringLiteral("Order %1 from %2").arg(id, source);
    // The plain name is used only when it loses nothing. Once control characters were dropped or
    // the name is too long, two orders could end up with the same text, so a mark made from the
    // untouched source and id is added to tell them apart.
    if (id == orderId && source == sourceUrl && name.toUtf8().size() <= maxJobNameBytes)
        return name;
    const QString mark = QLatin1Char('~') +
                         QString::fromLatin1(QCryptographicHash::hash(
                                                 (sourceUrl + QLatin1Char('\n') + orderId).toUtf8(),
                                                 QCryptographicHash::Sha1)
                                                 .toHex()
                                                 .left(10));
    // The mark takes 11 bytes, the tilde and 10 hex digits, so the readable part is cut to 11
    // bytes less than the limit. Trimming removes a space left at the cut.
    return startWithin(name, maxJobNameBytes - mark.size()).trimmed() + mark;
}

QCoro::Task<PrintTickets::Printers> PrintTickets::choosePrinters() {
    const std::shared_ptr<PrintingService> printing = m_printing;
    // Throwing here also protects the callers: those that go on to use the service's pointer
    // without a test of their own do so after this call has returned.
    if (!printing)
        throw PrintError(QStringLiteral("No printing service is installed"));
    const StationSettingsModel settings = co_await stationSettingsOrDefaults();
    // Receipt printers reached directly need no printing system: the system's printers are
    // listed only when a chosen printer is one of them.
    QList<PrinterInfo> printers;
    const bool mainDirect = EscPosAddress::isEscPos(settings.printer);
    if (!mainDirect)
        printers = co_await printing->listPrinters();
    Printers chosen{pickPrinter(printers, settings.printer), std::nullopt};
    // A backup equal to the chosen main printer is ignored, since moving a receipt there would
    // gain nothing. Trouble with the main printer is passed to the caller, but a PrintError about
    // the backup is just logged, so that receipts can still go to the main one.
    if (!settings.backupPrinter.isEmpty() && settings.backupPrinter != chosen.main.id) {
        try {
            // The list is still empty when the main printer is reached directly, so it is fetched
            // now if the backup belongs to the printing system. In the other case it was already
            // fetched above.
            if (mainDirect && !EscPosAddress::isEscPos(settings.backupPrinter))
                printers = co_await printing->listPrinters();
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
    // Nothing has been sent yet, so a failure here goes to the caller and leaves no ticket behind.
    const Printers printers = co_await choosePrinters();
    if (!guard)
        co_return;
    const QString orderId = *order->order_id;
    const QString source = order->url.value_or(QString());
    const QString jobName = jobNameOf(orderId, source);
    // A copy handed over before another copy failed is followed all the same: sending the
    // receipt again would print that copy twice.
    const auto handedOver = std::make_shared<QList<int>>();
    QList<int> jobs;
    try {
        jobs = co_await sendReceipt(order, *printing, printers.main, jobName, handedOver);
    } catch (const std::exception& error) {
        // With no copy handed over the caller gets the error and may safely try again. With, say,
        // one of two copies handed over, the ticket is made with that one job id and the error is
        // only logged.
        if (handedOver->isEmpty())
            throw;
        jobs = *handedOver;
        const QString line = QStringLiteral("Receipt for order %1: only %2 of its copies reached "
                                            "%3: %4")
                                 .arg(orderId)
                                 .arg(jobs.size())
                                 .arg(printerDisplayName(printers.main.id), errorText(error));
        printDiagnostic(line,
                        QString(line).replace(
                            QStringLiteral("Receipt for order %1").arg(orderId),
                            QStringLiteral("Receipt for order %1 from %2").arg(orderId, source)));
    }
    if (!guard)
        co_return;
    Ticket ticket;
    ticket.number = m_nextNumber++;
    ticket.orderKey = orderKeyOf(orderId, source);
    ticket.order = order;
    ticket.orderId = orderId;
    ticket.jobName = jobName;
    ticket.customer = order->customer_name.value_or(QString());
    ticket.reprint = reprint;
    ticket.printerId = printers.main.id;
    ticket.jobIds = jobs;
    ticket.since = m_clock->now();
    m_printerId = printers.main.id;
    m_tickets.append(ticket);
    // An id of 0 stands for a copy without a job to ask about. Ids 0 and 0 finish the ticket here;
    // 0 and 17 keep it open, and followTicket() asks about 17 alone. An empty list also counts as
    // finished.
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

// The ticket and the printer are taken by value, because the list of tickets may change while the
// sending is suspended. Job ids are also put in handedOver as copies go out, so that a caller
// still learns of them when a later copy throws.
QCoro::Task<QList<int>> PrintTickets::send(Ticket ticket, PrinterInfo printer,
                                           std::shared_ptr<QList<int>> handedOver) {
    const std::shared_ptr<PrintingService> printing = m_printing;
    if (!printing)
        throw PrintError(QStringLiteral("No printing service is installed"));
    // A ticket without a document is an order's receipt and is laid out from its order, so the
    // caller must make sure that one of the two is there.
    if (ticket.document.isEmpty())
        co_return co_await sendReceipt(ticket.order, *printing, printer, ticket.jobName,
                                       handedOver);
    const int job = co_await printing->submitPdf(printer, ticket.document, ticket.jobName);
    if (handedOver)
        handedOver->append(job);
    co_return QList<int>{job};
}

QCoro::Task<void> PrintTickets::printDocument(QString title, QByteArray pdf) {
    const QPointer<PrintTickets> guard(this);
    const Printers printers = co_await choosePrinters();
    if (!guard)
        co_return;
    Ticket ticket;
    ticket.title = withoutControls(title);
    ticket.jobName = startWithin(ticket.title, maxJobNameBytes);
    ticket.document = std::move(pdf);
    // Not an order's first receipt: nothing is marked printed and no order waits for it.
    ticket.reprint = true;
    ticket.printerId = printers.main.id;
    // The ticket joins the list only after the printer has taken the document. If sending throws,
    // the caller gets the error and there is nothing to follow or cancel.
    ticket.jobIds = co_await send(ticket, printers.main);
    if (!guard)
        co_return;
    ticket.number = m_nextNumber++;
    ticket.since = m_clock->now();
    m_printerId = printers.main.id;
    m_tickets.append(ticket);
    printDiagnostic(QStringLiteral("%1 handed to %2").arg(receiptOf(ticket), printerWords(ticket)));
    if (std::all_of(ticket.jobIds.cbegin(), ticket.jobIds.cend(), [](int id) { return id == 0; })) {
        setState(m_tickets.last(), JobState::OnPaper, QString());
        updateCondition();
        emit changed();
        co_return;
    }
    check();
}

QCoro::Task<void> PrintTickets::recover() {
    const QPointer<PrintTickets> guard(this);
    const std::shared_ptr<PrintingService> printing = m_printing;
    // The search is done once. The flag is tested again after the wait below, since two calls
    // could both get past this line, and it is set only when the printers are known, so a failed
    // attempt can be repeated.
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
    // Reads back the names made by jobNameOf(): "Order 12 from S" gives 12 and S, "Order 12" gives
    // 12 and no source. A shortened name may give a wrong id or source, which adopt() puts right
    // by comparing the whole job name.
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
            const QString jobName = job.name;
            // Copies of one receipt share their job name, so a second job of that name on the same
            // printer joins the ticket. On the other printer it becomes a ticket of its own.
            const auto same =
                std::find_if(m_tickets.begin(), m_tickets.end(), [&](const Ticket& t) {
                    return t.jobName == jobName && t.printerId == printerId;
                });
            if (same != m_tickets.end()) {
                same->jobIds.append(job.id); // another copy
                continue;
            }
            // This ticket has no order yet, so it can be followed and cancelled, but neither moved
            // to the backup nor printed again until adopt() supplies the order.
            Ticket ticket;
            ticket.number = m_nextNumber++;
            ticket.orderKey = key;
            ticket.orderId = match.captured(1);
            ticket.jobName = job.name;
            ticket.printerId = printer.id;
            ticket.onBackup = backup;
            ticket.jobIds = {job.id};
            // Waiting is counted from now, so the limits for late and stuck receipts start afresh
            // after a restart.
            ticket.since = m_clock->now();
            m_tickets.append(ticket);
            sayAbout(ticket, QStringLiteral("%1 found waiting on %2; following it again")
                                 .arg(receiptOf(ticket), printerWords(ticket)));
        }
    }
    m_printerId = printers.main.id;
    check();
}

// Answers whether the order already has a ticket for its first receipt, be it one just completed
// here or one that had its order before. Reprints do not count.
bool PrintTickets::adopt(const OrderPtr& order) {
    if (!order || !order->order_id)
        return false;
    const QString source = order->url.value_or(QString());
    const QString key = orderKeyOf(*order->order_id, source);
    const QString jobName = jobNameOf(*order->order_id, source);
    bool found = false;
    for (Ticket& ticket : m_tickets) {
        // Found again after a restart by its jobs' name, which the order gives back.
        if (ticket.reprint || (ticket.orderKey != key && ticket.jobName != jobName))
            continue;
        // The order is what a new layout and the mark in the history need. The key is replaced
        // too, because one read from a shortened job name would not match in awaitsPaper().
        if (!ticket.order) {
            ticket.order = order;
            ticket.orderKey = key;
            ticket.orderId = *order->order_id;
            ticket.customer = order->customer_name.value_or(QString());
        }
        found = true;
    }
    if (found)
        emit changed();
    return found;
}

void PrintTickets::check() {
    // One run at a time. Requests that arrive during a run are folded into one more pass, so three
    // calls in the middle of a pass cost a single extra one.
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
        // Cleared before the pass, not after it: a request made during the pass sets it again and
        // the loop goes round once more.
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
    // Stays empty when the printers cannot be chosen, and then nothing is moved to the backup. If
    // only the status cannot be read, it is already filled and a move is still possible. Either
    // way the tickets are followed below, each on its own printer.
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

    // Numbers rather than pointers: following a ticket may remove it from the list, and staff may
    // cancel one during a wait.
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
            Ticket* ticket = find(number);
            // A move needs a ticket that is still waiting or printing on the main printer, that no
            // other action holds, that can be sent again, and that is older than the stuck limit.
            // With a limit of 60 s, one of exactly 60 s stays for now. Tickets already on the
            // backup are left out, so they do not move twice.
            if (!ticket || ended(ticket->state) || ticket->state == JobState::Unknown ||
                ticket->onBackup || ticket->busy ||
                (!ticket->order && ticket->document.isEmpty()) ||
                ticket->since.msecsTo(now) <= m_timings.stuck.count())
                continue;
            // The started flag outlasts the state: a job seen printing once and now reported as
            // waiting again is still not moved.
            if (ticket->started || ticket->state != JobState::Waiting) {
                // The main printer may hold it: a copy on the backup could be a second one.
                toStaff(*ticket, QStringLiteral("not on paper after %1 s, and %2 has begun "
                                                "printing it, so it is not moved to the backup "
                                                "printer; check the printer, and Print again if "
                                                "the receipt is missing")
                                     .arg(m_timings.stuck.count() / 1000)
                                     .arg(printerWords(*ticket)));
                continue;
            }
            co_await moveToBackup(number, *printers->backup);
            if (!guard)
                co_return;
        }
    }
    updateCondition();
    emit changed();
}

QCoro::Task<void> PrintTickets::followTicket(int number) {
    const QPointer<PrintTickets> guard(this);
    const std::shared_ptr<PrintingService> printing = m_printing;
    const Ticket* ticket = find(number);
    if (!ticket || ticket->busy)
        co_return;
    const QString printerId = ticket->printerId;
    // Copies with id 0 count as on paper already and have no job to ask about. If no other copies
    // remain, nothing is asked and the ticket ends as on paper.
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
            sayAbout(*ticket, QStringLiteral("Following %1 failed: %2")
                                  .arg(receiptOf(*ticket), errorText(error)));
            co_return;
        }
        if (!guard)
            co_return;
    }
    // Looked up again, as the ticket may have been removed or taken by an action during the wait.
    // An action under way decides the state itself, and the answer just read may be out of date
    // for it.
    Ticket* current = find(number);
    if (!current || current->busy)
        co_return;
    // The worst copy decides: failed, then unknown, then printing, then waiting, and on paper only
    // if no copy says otherwise. On paper, waiting and printing together give printing; on paper,
    // unknown and waiting give unknown. The start value is the best case, which the loop can only
    // make worse.
    JobState state = JobState::OnPaper;
    QString why;
    for (const JobStatus& status : std::as_const(statuses)) {
        if (status.state == JobState::Failed) {
            state = JobState::Failed;
            why = status.why;
            break;
        }
        // Kept on the ticket across checks, because paper may have come out even if the job later
        // goes back to waiting; checkOnce() relies on it to avoid a double receipt.
        if (status.state == JobState::Printing)
            current->started = true;
        if (status.state == JobState::Unknown || state == JobState::Unknown) {
            if (status.state == JobState::Unknown)
                why = status.why;
            state = JobState::Unknown;
        } else if (status.state == JobState::Printing || state == JobState::Printing)
            state = JobState::Printing;
        else if (status.state == JobState::Waiting)
            state = JobState::Waiting;
    }
    if (state == JobState::Unknown) {
        toStaff(*current, why);
        co_return;
    }
    // Once with staff, only paper or a failure changes it.
    if (current->state == JobState::Unknown &&
        (state == JobState::Waiting || state == JobState::Printing))
        co_return;
    setState(*current, state, why);
}

// Cancels the ticket's jobs and sums up what became of them; an error from the printing system
// goes to the caller. Gone means that the ticket or this object vanished meanwhile, and then
// nothing more may be done for it.
QCoro::Task<PrintTickets::Cancelled> PrintTickets::cancelJobsOf(int number) {
    const QPointer<PrintTickets> guard(this);
    const std::shared_ptr<PrintingService> printing = m_printing;
    const Ticket* ticket = find(number);
    if (!ticket)
        co_return Cancelled::Gone;
    const QString printerId = ticket->printerId;
    const QList<int> jobIds = ticket->jobIds;
    bool anyOnPaper = false;
    bool anyUnknown = false;
    // The loop does not stop at a copy that is on paper, so the remaining copies are still
    // cancelled.
    for (const int id : jobIds) {
        if (id == 0) {
            anyOnPaper = true;
            continue;
        }
        const JobState ended = co_await printing->cancelJob(printerId, id);
        if (!guard)
            co_return Cancelled::Gone;
        anyOnPaper = anyOnPaper || ended == JobState::OnPaper;
        anyUnknown = anyUnknown || ended == JobState::Unknown;
    }
    Ticket* current = find(number);
    if (!current)
        co_return Cancelled::Gone;
    // Paper outweighs doubt: one copy on paper and one unknown give OnPaper. setState() removes
    // the ticket, so callers must not use it after this answer.
    if (anyOnPaper) {
        // Printed meanwhile: it counts as on paper, and nothing more is sent for it.
        setState(*current, JobState::OnPaper, QString());
        co_return Cancelled::OnPaper;
    }
    co_return anyUnknown ? Cancelled::Unknown : Cancelled::NotPrinted;
}

QCoro::Task<void> PrintTickets::moveToBackup(int number, PrinterInfo backup) {
    const QPointer<PrintTickets> guard(this);
    const std::shared_ptr<PrintingService> printing = m_printing;
    // While the flag is set, followTicket() skips the ticket and staff's Print again and Cancel
    // return at once, so no one else acts on jobs that are being cancelled and replaced.
    const BusyTicket busy(guard, [this, number](bool on) { setBusy(number, on); });
    Ticket* ticket = find(number);
    sayAbout(*ticket, QStringLiteral("%1 is not on paper after %2 s on %3; moving it to the backup "
                                     "printer '%4'")
                          .arg(receiptOf(*ticket))
                          .arg(m_timings.stuck.count() / 1000)
                          .arg(printerWords(*ticket), backup.id));
    // The old jobs are cancelled before anything goes to the backup. In the other order both
    // printers could put the receipt on paper.
    Cancelled cancelled = Cancelled::Gone;
    try {
        cancelled = co_await cancelJobsOf(number);
    } catch (const std::exception& error) {
        if (!guard)
            co_return;
        // Not known to be cancelled: it stays on the main printer, tried again at the next check.
        if (const Ticket* stays = find(number))
            sayAbout(*stays, QStringLiteral("%1 stays on %2: %3")
                                 .arg(receiptOf(*stays), printerWords(*stays), errorText(error)));
        co_return;
    }
    if (!guard)
        co_return;
    ticket = find(number);
    if (!ticket || cancelled == Cancelled::OnPaper || cancelled == Cancelled::Gone)
        co_return;
    if (cancelled == Cancelled::Unknown) {
        toStaff(*ticket, QStringLiteral("%1 began printing it before it was cancelled, so it is "
                                        "not moved to the backup printer; check the printer, and "
                                        "Print again if the receipt is missing")
                             .arg(printerWords(*ticket)));
        co_return;
    }
    // A copy, since the list may change while the receipt is being sent; the ticket itself is
    // looked up again afterwards.
    const Ticket moving = *ticket;
    const auto handedOver = std::make_shared<QList<int>>();
    try {
        const QList<int> jobs = co_await send(moving, backup, handedOver);
        if (!guard)
            co_return;
        ticket = find(number);
        if (!ticket)
            co_return;
        // From here the new job ids belong to the backup, so the printer and the ids must change
        // together. The time starts again, which gives the backup its own allowance before it
        // counts as late.
        ticket->printerId = backup.id;
        ticket->onBackup = true;
        ticket->jobIds = jobs;
        ticket->since = m_clock->now();
        ticket->state = JobState::Waiting;
        ticket->started = false;
    } catch (const std::exception& error) {
        if (!guard)
            co_return;
        Ticket* failed = find(number);
        if (!failed)
            co_return;
        if (!handedOver->isEmpty()) {
            // Some copies are on their way to the backup: followed there, never sent again.
            failed->printerId = backup.id;
            failed->onBackup = true;
            failed->jobIds = *handedOver;
            failed->since = m_clock->now();
            failed->state = JobState::Waiting;
            failed->started = false;
            sayAbout(*failed, QStringLiteral("%1: only %2 of its copies reached %3: %4")
                                  .arg(receiptOf(*failed))
                                  .arg(handedOver->size())
                                  .arg(printerWords(*failed), errorText(error)));
        } else {
            // The old jobs are cancelled and the backup holds none, so there is nothing left to
            // poll. The ticket stays as failed until staff print it again or cancel it.
            setState(*failed, JobState::Failed,
                     QStringLiteral("Cancelled on printer '%1'; the backup printer '%2' did not "
                                    "take it: %3")
                         .arg(failed->printerId, backup.id, errorText(error)));
        }
    }
}

QCoro::Task<void> PrintTickets::printAgain(int number) {
    const QPointer<PrintTickets> guard(this);
    const std::shared_ptr<PrintingService> printing = m_printing;
    const Ticket* ticket = find(number);
    if (!ticket || ticket->busy)
        co_return; // gone, or joins the action under way
    if (!ticket->order && ticket->document.isEmpty())
        throw PrintError(QStringLiteral("%1 cannot be laid out again before the order is on "
                                        "screen")
                             .arg(receiptOf(*ticket)));
    const BusyTicket busy(guard, [this, number](bool on) { setBusy(number, on); });
    // A failed ticket is sent again directly, without cancelling its jobs first.
    if (!ended(ticket->state)) {
        // Staff decide: whatever the printer may hold, a new receipt goes out unless this one
        // is on paper.
        const Cancelled cancelled = co_await cancelJobsOf(number);
        if (cancelled == Cancelled::OnPaper || cancelled == Cancelled::Gone)
            co_return;
    }
    if (!guard)
        co_return;
    const Printers printers = co_await choosePrinters();
    if (!guard || !find(number))
        co_return;
    const Ticket again = *find(number);
    const QList<int> jobs = co_await send(again, printers.main);
    if (!guard)
        co_return;
    Ticket* current = find(number);
    if (!current)
        co_return;
    // The ticket starts over on the main printer: it can be told as late again, and with onBackup
    // and started cleared it may also move to the backup again.
    current->printerId = printers.main.id;
    current->onBackup = false;
    current->jobIds = jobs;
    current->since = m_clock->now();
    current->state = JobState::Waiting;
    current->why.clear();
    current->toldLate = false;
    current->started = false;
    sayAbout(*current, QStringLiteral("%1 printed again on %2 at staff's request")
                           .arg(receiptOf(*current), printerWords(*current)));
    check();
}

QCoro::Task<void> PrintTickets::cancel(int number) {
    const QPointer<PrintTickets> guard(this);
    const Ticket* ticket = find(number);
    if (!ticket || ticket->busy)
        co_return;
    const BusyTicket busy(guard, [this, number](bool on) { setBusy(number, on); });
    // If cancelling throws, the ticket stays in the list. An unknown outcome does not keep it, as
    // staff have asked for it to go.
    if (!ended(ticket->state)) {
        const Cancelled cancelled = co_await cancelJobsOf(number);
        if (cancelled == Cancelled::OnPaper || cancelled == Cancelled::Gone)
            co_return;
    }
    if (!guard)
        co_return;
    if (const Ticket* current = find(number))
        sayAbout(*current, QStringLiteral("%1 cancelled by staff").arg(receiptOf(*current)));
    // Only the ticket goes: the order is not marked printed, and neither the on-paper nor the
    // failed signal is sent.
    m_tickets.removeIf([number](const Ticket& t) { return t.number == number; });
    updateCondition();
    emit changed();
}

QCoro::Task<void> PrintTickets::resumePrinter() {
    const QPointer<PrintTickets> guard(this);
    const std::shared_ptr<PrintingService> printing = m_printing;
    const Printers printers = co_await choosePrinters();
    // This step needs only local copies, so it goes ahead even if the object has gone meanwhile;
    // the guard matters just for the check that follows.
    co_await printing->resumePrinter(printers.main.id);
    printDiagnostic(QStringLiteral("Printer '%1' resumed by staff").arg(printers.main.id));
    if (guard)
        check();
}

QList<Ticket> PrintTickets::notOnPaper() const {
    // The whole list can be returned because setState() takes a ticket out as soon as it is on
    // paper. Failed and doubtful ones are therefore included.
    return m_tickets;
}

// Also true for a first receipt that failed or is in doubt, until it reaches paper or staff cancel
// it. Reprints are passed over.
bool PrintTickets::awaitsPaper(const QString& orderKey) const {
    return std::any_of(m_tickets.cbegin(), m_tickets.cend(), [&orderKey](const Ticket& ticket) {
        return ticket.orderKey == orderKey && !ticket.reprint;
    });
}

bool PrintTickets::printerPaused() const {
    // The status is the main printer's and is empty after a failed read, which counts as not
    // paused.
    return m_status && (m_status->state == PrinterStatus::State::Stopped ||
                        m_status->reasons.contains(QStringLiteral("paused")));
}

// The pointer is good only until the list changes, so it must be fetched again after a co_await.
// Null means that the ticket is on paper or was cancelled.
Ticket* PrintTickets::find(int number) {
    for (Ticket& ticket : m_tickets) {
        if (ticket.number == number)
            return &ticket;
    }
    return nullptr;
}

// With OnPaper the ticket is removed from the list, so the caller's reference must not be used
// afterwards. The other states keep it there. Unknown is set by toStaff() instead, which also
// tells the order's failure.
void PrintTickets::setState(Ticket& ticket, JobState state, const QString& why) {
    const JobState before = ticket.state;
    if (state == JobState::OnPaper) {
        sayAbout(
            ticket,
            ticket.onBackup
                ? QStringLiteral("%1 printed on %2").arg(receiptOf(ticket), printerWords(ticket))
                : QStringLiteral("%1 is on paper (%2)")
                      .arg(receiptOf(ticket), printerWords(ticket)));
        // Copied before the removal, because the reference points into the list and the lines
        // below still need the ticket's details.
        const Ticket done = ticket;
        m_tickets.removeIf([&done](const Ticket& t) { return t.number == done.number; });
        // The backup prints what the main printer cannot, until the main printer prints again.
        m_backupName = done.onBackup ? printerDisplayName(done.printerId) : QString();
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
            // A ticket found after a restart may end before its order was adopted. The history
            // cannot be marked then, but the signal still goes out with the key read from the job
            // name.
            if (m_history && done.order)
                m_history->markPrinted(*done.order);
            emit ticketOnPaper(done.orderKey);
        }
        return;
    }
    ticket.state = state;
    if (state == JobState::Failed) {
        // A failure on the backup means that it cannot be counted on, so the name is dropped and
        // updateCondition() no longer softens the main printer's trouble.
        if (ticket.onBackup)
            m_backupName.clear();
        ticket.why = why.isEmpty() ? QStringLiteral("The printing system gave no reason") : why;
        // The log line and the signal come once for a failure, at the change of state. A ticket
        // that was in doubt and then fails is told again, as its state does change.
        if (before != JobState::Failed) {
            sayAbout(ticket, QStringLiteral("%1 did not print on %2: %3")
                                 .arg(receiptOf(ticket), printerWords(ticket), ticket.why));
            if (!ticket.reprint)
                emit ticketFailed(ticket.orderKey, ticket.why);
        }
        return;
    }
    // Told once for a ticket, at the first check that finds it older than the late limit. Only
    // printAgain() clears the flag, so a move to the backup does not repeat the line.
    if (!ticket.toldLate && ticket.since.msecsTo(m_clock->now()) > m_timings.late.count()) {
        ticket.toldLate = true;
        const QString message = m_status ? m_status->message : QString();
        sayAbout(ticket, QStringLiteral("%1 is waiting for %2 since %3%4")
                             .arg(receiptOf(ticket), printerWords(ticket),
                                  ticket.since.toLocalTime().toString(Qt::ISODate),
                                  message.isEmpty() ? QString() : QStringLiteral(": ") + message));
    }
}

void PrintTickets::toStaff(Ticket& ticket, const QString& why) {
    // A ticket already in doubt keeps its first reason, and the signal is not repeated at the
    // polls that follow.
    if (ticket.state == JobState::Unknown)
        return;
    ticket.state = JobState::Unknown;
    ticket.why = why.isEmpty() ? QStringLiteral("the printer did not confirm it") : why;
    sayAbout(ticket, QStringLiteral("%1 may not have printed on %2: %3")
                         .arg(receiptOf(ticket), printerWords(ticket), ticket.why));
    if (ticket.onBackup)
        m_backupName.clear();
    if (!ticket.reprint)
        emit ticketFailed(ticket.orderKey, ticket.why);
}

void PrintTickets::setBusy(int number, bool busy) {
    Ticket* ticket = find(number);
    // The ticket may be gone when an action ends, for instance after cancel() has removed it, and
    // then there is no flag to reset.
    if (!ticket || ticket->busy == busy)
        return;
    ticket->busy = busy;
    // Told from the event loop: the screen that asked may still be inside its button's click.
    QMetaObject::invokeMethod(this, &PrintTickets::changed, Qt::QueuedConnection);
}

void PrintTickets::updateCondition() {
    TicketsWaiting tickets;
    bool backupBehind = false;
    const QDateTime now = m_clock->now();
    for (const Ticket& ticket : std::as_const(m_tickets)) {
        // Failed and doubtful tickets wait for staff.
        if (ticket.state == JobState::Failed || ticket.state == JobState::Unknown) {
            // All such tickets are counted, but only the first one in the list supplies the words.
            if (tickets.failed++ == 0)
                tickets.firstFailure =
                    ticket.state == JobState::Failed
                        ? QStringLiteral("%1 did not print: %2").arg(receiptOf(ticket), ticket.why)
                        : QStringLiteral("%1 may not have printed: %2")
                              .arg(receiptOf(ticket), ticket.why);
            continue;
        }
        ++tickets.waiting;
        if (!tickets.oldestSince || ticket.since < *tickets.oldestSince)
            tickets.oldestSince = ticket.since;
        // A backup that is late itself no longer gets receipts onto paper, so the main printer's
        // trouble must then show in full.
        if (ticket.onBackup && ticket.since.msecsTo(now) > m_timings.late.count())
            backupBehind = true;
    }
    PrinterCondition condition = printerCondition(printerDisplayName(m_printerId), m_status,
                                                  m_statusError, tickets, now, m_timings);
    if (condition.level == HealthLevel::Fine)
        m_backupName.clear(); // the main printer is well again
    // While the backup prints, receipts reach paper: amber, not red.
    if (condition.level == HealthLevel::Down && !m_backupName.isEmpty() && tickets.failed == 0 &&
        !backupBehind)
        condition = {HealthLevel::Failing, QStringLiteral("Printing on the backup printer '%1'. %2")
                                               .arg(m_backupName, condition.problem)};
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
    // A list with only failed tickets stops the polling, since nothing about them changes without
    // staff. A doubtful one keeps it going.
    if (!waiting) {
        m_follow.stop();
        return;
    }
    // A timer already running is left alone, so extra checks in between do not push the next poll
    // further away.
    if (!m_follow.isActive())
        m_follow.start(m_timings.follow);
}
