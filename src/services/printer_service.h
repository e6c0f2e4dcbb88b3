#pragma once

#include "common/errors.h"
#include "common/serial_queue.h"
#include "models/order_model.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

class LocalDataService;
class OrderHistory;
class PrintTickets;
class PrintingService;

// The printed-order ledger could not be written (the order was printed).
class LedgerWriteError : public FileError {
public:
    using FileError::FileError;
};

// What one printOrders call did with its orders.
struct PrintRun {
    OrderList printed; // handed to the printer now
    // Orders whose receipt could not be handed over, with why; each is tried again at the next
    // call (the printer holds nothing of it).
    QList<std::pair<OrderPtr, QString>> failed;
};

// Decides which orders are printed: every new order once, and any order again on demand. Each
// receipt goes through the print queue (tickets()), which follows it until it is on paper.
//
// An order is its source plus its id. The ledger of printed orders remembers them across runs:
// an order of the primary source (the first saved one) is recorded by its bare id, as a station
// with one source always has; an order of any other source as "id@source" (ledgerEntry()). This
// run's printed orders are also kept in memory, so a failed ledger write never makes an order
// print again in the same run.
//
// One instance serves the whole run (main makes it). Failures (no printing service, no default
// printer, an order that cannot be laid out, a failed print request, an unreadable ledger) make
// the operation fail with that error; nothing here shows anything. UI thread.
class PrinterService {
public:
    // `printing` may be null (printing then fails with PrintError); `history` may be null.
    PrinterService(std::shared_ptr<PrintingService> printing,
                   std::shared_ptr<LocalDataService> ledger, OrderHistory* history = nullptr);
    ~PrinterService();
    PrinterService(const PrinterService&) = delete;
    PrinterService& operator=(const PrinterService&) = delete;

    // Called with the ledger file and the cause when a printed id could not be recorded.
    using LedgerProblem = std::function<void(const QString& file, const QString& cause)>;

    // The printing service receipts go to. Throws PrintError when there is none.
    PrintingService& printingService() const;
    LocalDataService& ledger() const { return *m_ledger; }
    // The receipts handed over and not on paper yet.
    PrintTickets& tickets() const { return *m_tickets; }

    // The base URL of the source whose orders the ledger records by their bare ids.
    void setPrimarySource(const QString& baseUrl) { m_primarySource = baseUrl; }
    QString primarySource() const { return m_primarySource; }

    // autoPrint for each order in list order, each awaited, after the print queue has taken over
    // the receipts an earlier run left waiting. Each order stands alone: one that fails is
    // reported in the run and the others are printed all the same. Calls take turns: a call
    // waits until the calls before it have ended, so an order is never printed twice. A ledger
    // write that fails is told to `onLedgerProblem` and printing goes on (without one, it fails
    // the call).
    QCoro::Task<PrintRun> printOrders(OrderList orders, LedgerProblem onLedgerProblem = {});
    // Prints the order unless it was printed in this run, the ledger holds it or its receipt
    // still waits in the printer's queue from an earlier run, then records it (printing first: a
    // kill between the two may print it again in the next run). "Printed" means handed to the
    // printer; the print queue follows it to paper. True when printed, false when it was printed
    // before. Fails on a missing "order_id" before printing
    // anything; a failed recording throws LedgerWriteError after printing.
    QCoro::Task<bool> autoPrint(OrderPtr order);
    // Prints the order, whatever the ledger holds; never reads or writes the ledger.
    QCoro::Task<bool> printOrder(OrderPtr order);

    // Print calls that have not ended yet (tests wait for none before moving on).
    int callsUnderWay() const { return *m_underWay; }

    // The ledger entry of an order with this id from this source: the bare id for the primary
    // source (and for any source while no primary one is known), "id@source" for the others
    // (a comma in the source written as %2C).
    static QString ledgerEntry(const QString& id, const QString& sourceUrl,
                               const QString& primarySource);
    // True when `entry` equals a whole comma-separated entry of the ledger text.
    static bool ledgerHolds(const QString& ledger, const QString& entry);

private:
    static QString qualifiedEntry(const QString& id, const QString& sourceUrl);
    bool ledgerHoldsOrder(const QString& ledger, const OrderModel& order) const;
    static QString keyOf(const OrderModel& order);

    std::shared_ptr<PrintingService> m_printing;
    std::shared_ptr<LocalDataService> m_ledger;
    std::unique_ptr<PrintTickets> m_tickets;
    QString m_primarySource;
    QSet<QString> m_printedThisRun; // by source and id
    SerialQueue m_queue;
    std::shared_ptr<int> m_underWay = std::make_shared<int>(0);
};
