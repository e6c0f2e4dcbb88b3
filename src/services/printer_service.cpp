#include "services/printer_service.h"

#include "common/errors.h"
#include "common/serial_queue.h"
#include "config/data_paths.h"
#include "helpers/pdf_generator.h"
#include "platform/printing_service.h"
#include "services/local_data_service.h"
#include "services/order_history.h"

#include <QSet>

namespace {

std::shared_ptr<PrintingService>& installedService() {
    static std::shared_ptr<PrintingService> service;
    return service;
}

// The one ledger service, made when first needed. It is made again only when the data folder
// changes, which only a test does.
std::shared_ptr<LocalDataService> ledgerService() {
    static std::shared_ptr<LocalDataService> service;
    const QString path = DataPaths::printedIdsFile();
    if (!service || service->ledgerPath() != path)
        service = std::make_shared<LocalDataService>(path);
    return service;
}

// The ids auto-printed in this run, for the current ledger file (a test that moves the data
// folder starts afresh).
QSet<QString>& printedThisRun() {
    static QString path;
    static QSet<QString> ids;
    const QString current = DataPaths::printedIdsFile();
    if (current != path) {
        path = current;
        ids.clear();
    }
    return ids;
}

SerialQueue& printOrdersQueue() {
    static SerialQueue queue;
    return queue;
}

int& underWay() {
    static int calls = 0;
    return calls;
}

// Counts a call while it lives.
struct CallUnderWay {
    CallUnderWay() { ++underWay(); }
    ~CallUnderWay() { --underWay(); }
    CallUnderWay(const CallUnderWay&) = delete;
    CallUnderWay& operator=(const CallUnderWay&) = delete;
};

std::shared_ptr<PrintingService> currentPrintingService() {
    if (!installedService())
        throw PrintError(QStringLiteral("No printing service is installed"));
    return installedService();
}

QCoro::Task<void> printWith(std::shared_ptr<PrintingService> printing, OrderPtr order) {
    co_await generatePDF(std::move(order), *printing);
}

} // namespace

void PrinterService::install(std::shared_ptr<PrintingService> service) {
    installedService() = std::move(service);
}

PrintingService& PrinterService::printingService() {
    return *currentPrintingService();
}

int PrinterService::callsUnderWay() {
    return underWay();
}

void PrinterService::forgetThisRun() {
    printedThisRun().clear();
}

bool PrinterService::ledgerHolds(const QString& ledger, const QString& id) {
    // A whole entry: the id between commas or the ends of the text. Searching instead of
    // splitting keeps this cheap on a ledger that grows for years.
    const auto atEntryBound = [&ledger](qsizetype at) {
        return at < 0 || at >= ledger.size() || ledger.at(at) == QLatin1Char(',');
    };
    for (qsizetype at = ledger.indexOf(id); at >= 0; at = ledger.indexOf(id, at + 1)) {
        if (atEntryBound(at - 1) && atEntryBound(at + id.size()))
            return true;
    }
    return id.isEmpty() && ledger.isEmpty();
}

QCoro::Task<int> PrinterService::printOrders(OrderList orders, LedgerProblem onLedgerProblem) {
    const CallUnderWay call;
    int printed = 0;
    if (orders.isEmpty())
        co_return printed;
    const SerialQueue::Turn turn = co_await printOrdersQueue().next();
    for (const OrderPtr& order : orders) {
        try {
            if (co_await autoPrint(order))
                ++printed;
        } catch (const LedgerWriteError& error) {
            // Printed and remembered in this run; only the ledger could not be written.
            if (!onLedgerProblem)
                throw;
            ++printed;
            onLedgerProblem(error.path(), error.problem());
        }
    }
    co_return printed;
}

QCoro::Task<bool> PrinterService::autoPrint(OrderPtr order) {
    const CallUnderWay call;
    const std::shared_ptr<LocalDataService> ledger = ledgerService();
    if (!order || !order->order_id)
        throw MissingValueError(QStringLiteral("order_id"));
    const QString id = *order->order_id;
    if (printedThisRun().contains(id))
        co_return false;
    const QString printed = co_await ledger->getPrintedIds();
    if (ledgerHolds(printed, id))
        co_return false;
    co_await printWith(currentPrintingService(), order);
    if (OrderHistory* history = OrderHistory::instance())
        history->markPrinted(*order);
    printedThisRun().insert(id);
    try {
        co_await ledger->addToPrintedId(id);
    } catch (const FileError& error) {
        throw LedgerWriteError(error.path(), error.problem());
    }
    co_return true;
}

QCoro::Task<bool> PrinterService::printOrder(OrderPtr order) {
    const CallUnderWay call;
    co_await printWith(currentPrintingService(), std::move(order));
    co_return true;
}
