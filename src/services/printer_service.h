#pragma once

#include "models/order_model.h"

#include <QCoroTask>
#include <memory>

class PrintingService;

// Decides which orders are printed: every new order once (the ledger of printed ids remembers
// them), and any order again on demand. All operations are static and share one ledger service.
// Failures (no default printer, unreadable settings, an order that cannot be laid out, a failed
// print request, an unreadable ledger) make the operation fail with that error; nothing here
// shows anything.
class PrinterService {
public:
    PrinterService() = delete;

    // autoPrint for each order in list order, each awaited; stops at the first failure and fails
    // with it. Calls run one after another: a call waits until the calls before it have ended,
    // so an order is never printed twice. True once the list is done.
    static QCoro::Task<bool> printOrders(OrderList orders);
    // Prints the order unless its id is a whole entry of the ledger, then records the id without
    // waiting for the recording. True when printed, false when it was printed before. Fails on a
    // missing "order_id" before printing anything.
    static QCoro::Task<bool> autoPrint(OrderPtr order);
    // Prints the order, whatever the ledger holds; never reads or writes the ledger.
    static QCoro::Task<bool> printOrder(OrderPtr order);

    // The printing service the receipts go to. Until one is set: the folder printer when the
    // configuration names a printer folder (ORVAK_PRINTER_DIR / printer_dir), else the CUPS
    // printers (Linux, macOS); on Windows the GUI installs the Qt printers at start-up.
    static void setPrintingService(std::shared_ptr<PrintingService> service);
    static PrintingService& printingService();

    // True when `id` equals a whole comma-separated entry of the ledger text.
    static bool ledgerHolds(const QString& ledger, const QString& id);

private:
    static std::shared_ptr<PrintingService> currentPrintingService();
};
