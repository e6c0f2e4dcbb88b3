#include "services/printer_service.h"

#include "platform/printing_service.h"
#include "services/local_data_service.h"
#include "services/print_tickets.h"

namespace {

// Counts a call while it lives; the counter outlives the service.
class CallUnderWay {
public:
    explicit CallUnderWay(std::shared_ptr<int> counter) : m_counter(std::move(counter)) {
        ++*m_counter;
    }
    ~CallUnderWay() { --*m_counter; }
    CallUnderWay(const CallUnderWay&) = delete;
    CallUnderWay& operator=(const CallUnderWay&) = delete;

private:
    std::shared_ptr<int> m_counter;
};

// A source URL as it stands in a ledger entry: commas would split the entry.
QString entrySafe(QString url) {
    return url.replace(QLatin1Char('%'), QLatin1String("%25"))
        .replace(QLatin1Char(','), QLatin1String("%2C"));
}

} // namespace

PrinterService::PrinterService(std::shared_ptr<PrintingService> printing,
                               std::shared_ptr<LocalDataService> ledger, OrderHistory* history)
    : m_printing(printing), m_ledger(std::move(ledger)),
      m_tickets(std::make_unique<PrintTickets>(std::move(printing), history)) {}

PrinterService::~PrinterService() = default;

PrintingService& PrinterService::printingService() const {
    if (!m_printing)
        throw PrintError(QStringLiteral("No printing service is installed"));
    return *m_printing;
}

QString PrinterService::ledgerEntry(const QString& id, const QString& sourceUrl,
                                    const QString& primarySource) {
    if (primarySource.isEmpty() || sourceUrl.isEmpty() || sourceUrl == primarySource)
        return id;
    return qualifiedEntry(id, sourceUrl);
}

QString PrinterService::qualifiedEntry(const QString& id, const QString& sourceUrl) {
    return id + QLatin1Char('@') + entrySafe(sourceUrl);
}

bool PrinterService::ledgerHolds(const QString& ledger, const QString& entry) {
    // A whole entry: between commas or the ends of the text. Searching instead of splitting
    // keeps this cheap on a ledger that grows for years.
    const auto atEntryBound = [&ledger](qsizetype at) {
        return at < 0 || at >= ledger.size() || ledger.at(at) == QLatin1Char(',');
    };
    for (qsizetype at = ledger.indexOf(entry); at >= 0; at = ledger.indexOf(entry, at + 1)) {
        if (atEntryBound(at - 1) && atEntryBound(at + entry.size()))
            return true;
    }
    return entry.isEmpty() && ledger.isEmpty();
}

bool PrinterService::ledgerHoldsOrder(const QString& ledger, const OrderModel& order) const {
    const QString id = order.order_id.value_or(QString());
    const QString url = order.url.value_or(QString());
    if (ledgerHolds(ledger, ledgerEntry(id, url, m_primarySource)))
        return true;
    // Recorded while its source was not the primary one.
    return !url.isEmpty() && url == m_primarySource && ledgerHolds(ledger, qualifiedEntry(id, url));
}

QString PrinterService::keyOf(const OrderModel& order) {
    return order.url.value_or(QString()) + QLatin1Char('\n') + order.order_id.value_or(QString());
}

QCoro::Task<PrintRun> PrinterService::printOrders(OrderList orders, LedgerProblem onLedgerProblem) {
    const CallUnderWay call(m_underWay);
    PrintRun run;
    if (orders.isEmpty())
        co_return run;
    const SerialQueue::Turn turn = co_await m_queue.next();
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
            run.failed.append({order, errorText(error)});
        }
    }
    co_return run;
}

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
    const QString recorded = co_await ledger->getPrintedIds();
    if (ledgerHoldsOrder(recorded, *order))
        co_return false;
    co_await m_tickets->print(order, false);
    m_printedThisRun.insert(key);
    try {
        co_await ledger->addToPrintedId(
            ledgerEntry(*order->order_id, order->url.value_or(QString()), m_primarySource));
    } catch (const FileError& error) {
        throw LedgerWriteError(error.path(), error.problem());
    }
    co_return true;
}

QCoro::Task<bool> PrinterService::printOrder(OrderPtr order) {
    const CallUnderWay call(m_underWay);
    co_await m_tickets->print(std::move(order), true);
    co_return true;
}
