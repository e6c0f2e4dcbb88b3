/*
 * Prints batches of orders, skipping those already printed, and records each new one in a ledger
 * of printed ids. An automatic print checks this run's keys, then tickets recovered from the
 * printer's queue, then the ledger, and records the order only after its receipt was handed over.
 * Which source a ledger entry belongs to is kept in a second file, whose state is shared between a
 * background task and the printing path. Requested reprints bypass all these checks.
 */
#include "services/printer_service.h"

#include "common/async.h"
#include "common/diagnostics.h"
#include "platform/printing_service.h"
#include "services/local_data_service.h"
#include "services/print_tickets.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

// Counts a call while it lives; the counter outlives the service.
class CallUnderWay {
public:
    // Kept as a local of a coroutine, it lives in the coroutine's frame, so the call stays counted
    // while it is suspended.
    explicit CallUnderWay(std::shared_ptr<int> counter) : m_counter(std::move(counter)) {
        ++*m_counter;
    }
    ~CallUnderWay() { --*m_counter; }
    // A copy would count down a second time for a single count up.
    CallUnderWay(const CallUnderWay&) = delete;
    CallUnderWay& operator=(const CallUnderWay&) = delete;

private:
    std::shared_ptr<int> m_counter;
};

} // namespace

// The pointer is copied into m_printing and then moved into the tickets, so m_printing has to be
// declared before m_tickets.
PrinterService::PrinterService(std::shared_ptr<PrintingService> printing,
                               std::shared_ptr<LocalDataService> ledger, OrderHistory* history)
    : m_printing(printing), m_ledger(std::move(ledger)),
      m_tickets(std::make_unique<PrintTickets>(std::move(printing), history)),
      m_owners(std::make_shared<Owners>()) {}

PrinterService::~PrinterService() = default;

PrintingService& PrinterService::printingService() const {
    if (!m_printing)
        throw PrintError(QStringLiteral("No printing service is installed"));
    return *m_printing;
}

// Shared, so that a background task still running can finish with it after the service is gone.
struct PrinterService::Owners {
    LedgerOwners owners;
    bool read = false;
    bool unwritten = false;
    // Lists of saved sources not applied yet, oldest first; the last one told.
    QList<RemoteSourceList> toApply;
    // Empty until the first call, so even a first list without sources counts as a change.
    std::optional<QList<std::pair<int, QString>>> lastTold;
};

void PrinterService::setSources(const RemoteSourceList& saved) {
    QList<std::pair<int, QString>> told;
    for (const RemoteSourcePtr& source : saved)
        told.append({source->id, source->baseUrl});
    // Told at every poll; only a change is worked on.
    if (m_owners->lastTold == told)
        return;
    m_owners->lastTold = told;
    m_owners->toApply.append(saved);
    // The task gets all it needs as arguments and touches no member. If it fails before applying
    // the list, the list stays in toApply for the next call.
    startDetached(settleInBackground(m_owners, m_ledger, ownersPath(), m_underWay),
                  QStringLiteral("Reading whose the printed orders are"));
}

QString PrinterService::ownersPath() const {
    return QFileInfo(m_ledger->ledgerPath())
        .dir()
        .filePath(QStringLiteral("printed_ids_sources.json"));
}

QCoro::Task<void> PrinterService::settleInBackground(std::shared_ptr<Owners> owners,
                                                     std::shared_ptr<LocalDataService> files,
                                                     QString path, std::shared_ptr<int> underWay) {
    const CallUnderWay call(std::move(underWay));
    // A failed write comes back as a value and is logged here; a failed read leaves as an
    // exception.
    const std::optional<FileError> unwritten = co_await settleOwners(owners, files, path);
    if (unwritten)
        printDiagnostic(QStringLiteral("Recording whose the printed orders are failed: %1")
                            .arg(unwritten->text()));
}

// Reads the file once, applies the waiting lists in order, and writes only when something changed.
// A write error is returned, because the owners in memory are still usable; an unreadable file
// throws, because without it no ledger entry can be judged.
QCoro::Task<std::optional<FileError>>
PrinterService::settleOwners(std::shared_ptr<Owners> owners,
                             std::shared_ptr<LocalDataService> files, QString path) {
    if (!owners->read) {
        const std::optional<QString> text = co_await files->readFromFile(path);
        LedgerOwners read;
        try {
            read = LedgerOwners::fromText(text.value_or(QString()));
        } catch (const FormatError& error) {
            // Nothing has been stored yet and read is still false, so the next call tries the file
            // again.
            throw FileError(path, error.text());
        }
        // Another call may have read it meanwhile.
        if (!owners->read) {
            // Storing this copy over that call's would lose lists it has already applied and
            // cleared.
            owners->owners = std::move(read);
            owners->read = true;
        }
    }
    // Nothing is awaited between this loop and the clear, so no list can be added in between and
    // lost.
    for (const RemoteSourceList& saved : std::as_const(owners->toApply)) {
        if (owners->owners.keep(saved))
            owners->unwritten = true;
    }
    owners->toApply.clear();
    if (!owners->unwritten)
        co_return std::nullopt;
    // Cleared before the await, so that a change another call makes during the write is not
    // forgotten when it ends. A failed write sets it again, and the next call retries.
    owners->unwritten = false;
    try {
        co_await files->writeToFile(owners->owners.toText(), path);
    } catch (const FileError& error) {
        owners->unwritten = true;
        co_return error;
    }
    co_return std::nullopt;
}

bool PrinterService::ledgerHolds(const QString& ledger, const QString& entry) {
    // A whole entry: between commas or the ends of the text. Searching instead of splitting
    // keeps this cheap on a ledger that grows for years.
    const auto atEntryBound = [&ledger](qsizetype at) {
        return at < 0 || at >= ledger.size() || ledger.at(at) == QLatin1Char(',');
    };
    // In "112,12" the entry "12" is first found at 1, where a digit precedes it, and then at 4,
    // between the comma and the end, which counts. Stepping by one also catches overlapping finds.
    for (qsizetype at = ledger.indexOf(entry); at >= 0; at = ledger.indexOf(entry, at + 1)) {
        if (atEntryBound(at - 1) && atEntryBound(at + entry.size()))
            return true;
    }
    return entry.isEmpty() && ledger.isEmpty();
}

// An order can have several possible entries, and one match is enough. The owners have to be
// settled first, as autoPrint does.
bool PrinterService::ledgerHoldsOrder(const QString& ledger, const OrderModel& order) const {
    const QStringList entries = m_owners->owners.entriesOf(order.order_id.value_or(QString()),
                                                           order.url.value_or(QString()));
    return std::any_of(entries.cbegin(), entries.cend(),
                       [&ledger](const QString& entry) { return ledgerHolds(ledger, entry); });
}

// The line break keeps the two parts apart: without it "a" with "bc" and "ab" with "c" would give
// the same key.
QString PrinterService::keyOf(const OrderModel& order) {
    return order.url.value_or(QString()) + QLatin1Char('\n') + order.order_id.value_or(QString());
}

QCoro::Task<PrintRun> PrinterService::printOrders(OrderList orders, LedgerProblem onLedgerProblem) {
    const CallUnderWay call(m_underWay);
    PrintRun run;
    if (orders.isEmpty())
        co_return run;
    // The turn is held until the batch ends; otherwise two batches could both find an order
    // missing from the ledger and print it twice.
    const SerialQueue::Turn turn = co_await m_queue.next();
    // Has to come before the loop, since adopt only finds tickets that recover has taken over.
    co_await m_tickets->recover();
    for (const OrderPtr& order : orders) {
        try {
            if (co_await autoPrint(order))
                run.printed.append(order);
        } catch (const LedgerWriteError& error) {
            // Printed and remembered in this run; only the ledger could not be written.
            if (!onLedgerProblem)
                throw;
            run.printed.append(order);
            onLedgerProblem(error.path(), error.problem());
        } catch (const std::exception& error) {
            // A failure stays with its order, and the batch goes on.
            run.failed.append({order, errorText(error)});
        }
    }
    co_return run;
}

// True means printed by this call, false that the order needed no printing. An order that could
// not be handed over throws and stays unrecorded, so a later call can try it again.
QCoro::Task<bool> PrinterService::autoPrint(OrderPtr order) {
    const CallUnderWay call(m_underWay);
    if (!order || !order->order_id)
        throw MissingValueError(QStringLiteral("order_id"));
    const QString key = keyOf(*order);
    if (m_printedThisRun.contains(key))
        co_return false;
    if (m_tickets->adopt(order)) {
        m_printedThisRun.insert(key);
        co_return false;
    }
    const std::shared_ptr<LocalDataService> ledger = m_ledger;
    // A failed write is only remembered here: it must not hold back the receipt, and is reported
    // once that is printed and recorded.
    const std::optional<FileError> ownersUnwritten =
        co_await settleOwners(m_owners, ledger, ownersPath());
    const QString recorded = co_await ledger->getPrintedIds();
    if (ledgerHoldsOrder(recorded, *order))
        co_return false;
    co_await m_tickets->print(order, false);
    // Comes before the ledger write, so that a failed write cannot lead to a second receipt in
    // this run.
    m_printedThisRun.insert(key);
    try {
        co_await ledger->addToPrintedId(
            m_owners->owners.entryOf(*order->order_id, order->url.value_or(QString())));
    } catch (const FileError& error) {
        throw LedgerWriteError(error.path(), error.problem());
    }
    if (ownersUnwritten)
        throw LedgerWriteError(ownersUnwritten->path(), ownersUnwritten->problem());
    co_return true;
}

// Passes reprint as true, and neither reads nor updates the ledger or this run's keys. Failure
// shows only as an exception.
QCoro::Task<bool> PrinterService::printOrder(OrderPtr order) {
    const CallUnderWay call(m_underWay);
    co_await m_tickets->print(std::move(order), true);
    co_return true;
}
