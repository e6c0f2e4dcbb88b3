#include "services/printer_service.h"

#include "common/async.h"
#include "common/errors.h"
#include "common/serial_queue.h"
#include "config/app_config.h"
#include "config/data_paths.h"
#include "helpers/pdf_generator.h"
#include "platform/folder_printing_service.h"
#include "platform/printing_service.h"
#include "services/local_data_service.h"
#include "services/order_history.h"

#ifndef Q_OS_WIN
#include "platform/cups_printing_service.h"
#endif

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

SerialQueue& printOrdersQueue() {
    static SerialQueue queue;
    return queue;
}

// Holds the ledger service until the recording has ended.
QCoro::Task<bool> record(std::shared_ptr<LocalDataService> ledger, QString id) {
    co_return co_await ledger->addToPrintedId(id);
}

QCoro::Task<void> printWith(std::shared_ptr<PrintingService> printing, OrderPtr order) {
    co_await generatePDF(std::move(order), *printing);
}

} // namespace

void PrinterService::setPrintingService(std::shared_ptr<PrintingService> service) {
    installedService() = std::move(service);
}

std::shared_ptr<PrintingService> PrinterService::currentPrintingService() {
    if (installedService())
        return installedService();
    // Read afresh, so a printer folder configured later is used from the next receipt on.
    const std::optional<QString> folder = AppConfig::load().printerDir;
    if (folder) {
        static std::shared_ptr<FolderPrintingService> folderService;
        if (!folderService || folderService->folder() != *folder)
            folderService = std::make_shared<FolderPrintingService>(*folder);
        return folderService;
    }
#ifdef Q_OS_WIN
    throw PrintError(QStringLiteral("No printing service is installed"));
#else
    static const auto cups = std::make_shared<CupsPrintingService>();
    return cups;
#endif
}

PrintingService& PrinterService::printingService() {
    return *currentPrintingService();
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

QCoro::Task<bool> PrinterService::printOrders(OrderList orders) {
    if (orders.isEmpty())
        co_return true;
    const SerialQueue::Turn turn = co_await printOrdersQueue().next();
    for (const OrderPtr& order : orders)
        co_await autoPrint(order);
    co_return true;
}

QCoro::Task<bool> PrinterService::autoPrint(OrderPtr order) {
    const std::shared_ptr<LocalDataService> ledger = ledgerService();
    const QString printed = co_await ledger->getPrintedIds();
    if (!order || !order->order_id)
        throw MissingValueError(QStringLiteral("order_id"));
    const QString id = *order->order_id;
    if (ledgerHolds(printed, id))
        co_return false;
    co_await printWith(currentPrintingService(), order);
    if (OrderHistory* history = OrderHistory::instance())
        history->markPrinted(*order);
    startDetached(record(ledger, id), QStringLiteral("Recording printed order %1").arg(id));
    co_return true;
}

QCoro::Task<bool> PrinterService::printOrder(OrderPtr order) {
    co_await printWith(currentPrintingService(), std::move(order));
    co_return true;
}
