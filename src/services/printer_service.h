#pragma once

#include "common/errors.h"
#include "common/serial_queue.h"
#include "models/order_model.h"
#include "models/remote_source.h"
#include "services/ledger_owners.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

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
// An order is its source plus its id. The ledger of printed orders remembers them across runs;
// whose each entry is, is kept by LedgerOwners in a file beside the ledger (ownersPath()): a
// station with one source records bare ids, as it always has; once a second source was saved,
// one source owns the bare ids and the others record "id@name", whatever becomes of the list's
// order or the sources' URLs. This run's printed orders are also kept in memory, so a failed
// ledger write never makes an order print again in the same run.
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

    // The saved sources, in file order (the intake tells them at every poll). The ledger's
    // owners follow every change of them, and their file is written as soon as it changed.
    void setSources(const RemoteSourceList& saved);
    // The file beside the ledger that says whose its entries are.
    QString ownersPath() const;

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
    // before. Fails on a missing "order_id", an unreadable ledger or owners file before printing
    // anything; a failed recording (of the entry or of its owners) throws LedgerWriteError after
    // printing.
    QCoro::Task<bool> autoPrint(OrderPtr order);
    // Prints the order, whatever the ledger holds; never reads or writes the ledger.
    QCoro::Task<bool> printOrder(OrderPtr order);

    // Print calls that have not ended yet (tests wait for none before moving on).
    int callsUnderWay() const { return *m_underWay; }

    // True when `entry` equals a whole comma-separated entry of the ledger text.
    static bool ledgerHolds(const QString& ledger, const QString& entry);

private:
    bool ledgerHoldsOrder(const QString& ledger, const OrderModel& order) const;
    static QString keyOf(const OrderModel& order);
    struct Owners;
    // Reads the owners file once, then brings the owners in step with each list of saved
    // sources told since, and writes the file when they changed. Throws FileError when the file
    // cannot be read or is not an owners file (nothing is printed then); a failed write is
    // returned, and the write is tried again next time. Touches no PrinterService: it may end
    // after the service.
    static QCoro::Task<std::optional<FileError>>
    settleOwners(std::shared_ptr<Owners> owners, std::shared_ptr<LocalDataService> files,
                 QString path);
    static QCoro::Task<void> settleInBackground(std::shared_ptr<Owners> owners,
                                                std::shared_ptr<LocalDataService> files,
                                                QString path, std::shared_ptr<int> underWay);

    std::shared_ptr<PrintingService> m_printing;
    std::shared_ptr<LocalDataService> m_ledger;
    std::unique_ptr<PrintTickets> m_tickets;
    std::shared_ptr<Owners> m_owners;
    QSet<QString> m_printedThisRun; // by source and id
    SerialQueue m_queue;
    std::shared_ptr<int> m_underWay = std::make_shared<int>(0);
};
