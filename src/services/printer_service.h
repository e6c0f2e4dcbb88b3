#pragma once

#include "common/errors.h"
#include "models/order_model.h"

#include <QCoroTask>
#include <functional>
#include <memory>

class PrintingService;

// The printed-order ledger could not be written (the order was printed).
class LedgerWriteError : public FileError {
public:
    using FileError::FileError;
};

// Decides which orders are printed: every new order once (the ledger of printed ids remembers
// them, and so does this run's memory, so a failed ledger write never makes an order print
// again in the same run), and any order again on demand. All operations are static and share
// one ledger service and the one installed printing service. Failures (no printing service, no
// default printer, an order that cannot be laid out, a failed print request, an unreadable
// ledger) make the operation fail with that error; nothing here shows anything.
class PrinterService {
public:
    PrinterService() = delete;

    // Called with the ledger file and the cause when a printed id could not be recorded.
    using LedgerProblem = std::function<void(const QString& file, const QString& cause)>;

    // The printing service the receipts go to from now on (main installs the one the platform
    // adapter chooses; tests install a fake). Null: none, and printing fails with PrintError.
    static void install(std::shared_ptr<PrintingService> service);
    // The installed printing service. Throws PrintError when none is installed.
    static PrintingService& printingService();

    // autoPrint for each order in list order, each awaited; stops at the first print failure and
    // fails with it. Calls run one after another: a call waits until the calls before it have
    // ended, so an order is never printed twice. A ledger write that fails is told to
    // `onLedgerProblem` and printing goes on (without one, it fails the call). Completes with
    // the number of orders printed.
    static QCoro::Task<int> printOrders(OrderList orders, LedgerProblem onLedgerProblem = {});
    // Prints the order unless it was printed in this run or its id is a whole entry of the
    // ledger, then records the id (printing first: a kill between the two may print it again
    // in the next run). True when printed, false when it was printed before. Fails on a missing
    // "order_id" before printing anything; a failed recording throws LedgerWriteError after
    // printing.
    static QCoro::Task<bool> autoPrint(OrderPtr order);
    // Prints the order, whatever the ledger holds; never reads or writes the ledger.
    static QCoro::Task<bool> printOrder(OrderPtr order);

    // Print and record calls that have not ended yet (tests wait for none before moving on).
    static int callsUnderWay();
    // Forgets which orders were printed in this run (tests that start a new run).
    static void forgetThisRun();

    // True when `id` equals a whole comma-separated entry of the ledger text.
    static bool ledgerHolds(const QString& ledger, const QString& id);
};
