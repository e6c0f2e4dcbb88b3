#pragma once

#include "common/clock.h"
#include "models/order_model.h"
#include "platform/printing_service.h"
#include "services/printer_condition.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>

class OrderHistory;
class StationHealth;

// One receipt handed to a printer, followed until the printer has it.
struct Ticket {
    int number = 0;   // this run's own number for the ticket
    QString orderKey; // the order's source and id (OrderIntake::orderKey)
    OrderPtr order;   // null for a ticket found in the printer's queue after a restart
    QString orderId;
    QString jobName; // the name its jobs carry in the printer's queue (jobNameOf)
    QString customer;
    bool reprint = false; // printed again on request: not the order's first receipt
    QString printerId;
    bool onBackup = false;
    QList<int> jobIds; // one per copy; 0 for a job that was on paper at once
    // Unknown: the printer may or may not have printed it; staff decide (Print again or Cancel).
    JobState state = JobState::Waiting;
    QDateTime since;       // handed to its current printer
    QString why;           // why it did not print, or why it may not have (Failed, Unknown)
    bool toldLate = false; // the log has said that it waits
    bool started = false;  // a job of it was seen being sent to the printer
    bool busy = false;     // a reprint, a cancel or a move to the backup is under way
    // A document that is not an order's receipt (the day report): its title and its PDF, sent
    // as it is; empty for a receipt.
    QString title;
    QByteArray document;
};

// The station's print queue: every receipt is handed to the printer chosen in the station
// settings (else the system's default) under a job name that carries the order's source and id,
// and followed until the printer has it: the printing system's job state, and the printer's own
// state read at every check. The printer light and its words (StationHealth) come from here.
//
// Exactly once by evidence: a receipt is never sent again by itself once a printer may hold it.
// A ticket that is not on paper after timings.stuck on the main printer moves to the backup
// printer, when one is set, only while none of its jobs has begun printing and once the main
// printer confirms them cancelled before anything went to the device; otherwise, and whenever the
// printer leaves its fate unknown, the ticket waits for staff (state Unknown: "may not have
// printed", Print again or Cancel). A receipt that cannot be handed over fails that order alone.
// Jobs an earlier run left waiting are found by their names and followed again, not sent again.
// Every change of the printer's state and of each ticket goes to the log. UI thread.
class PrintTickets : public QObject {
    Q_OBJECT

public:
    PrintTickets(std::shared_ptr<PrintingService> printing, OrderHistory* history,
                 QObject* parent = nullptr);
    ~PrintTickets() override;

    void setHealth(StationHealth* health);
    void setTimings(const TicketTimings& timings);
    void setClock(std::shared_ptr<const Clock> clock);
    const TicketTimings& timings() const { return m_timings; }

    // "Order 1043 from https://shop.example": the job name of an order's receipts, safe for any
    // printing system: no control characters and at most maxJobNameBytes of UTF-8. The order id
    // stays whole when it fits; a name that had to be shortened or cleaned ends in a short hash
    // of the order's source and id, so different orders never share a name.
    static QString jobNameOf(const QString& orderId, const QString& sourceUrl);
    static constexpr int maxJobNameBytes = 200;

    // Lays out the order's receipt and hands it to the printer; the ticket is followed from
    // then on. Fails (no ticket is kept) when the receipt could not be handed over.
    QCoro::Task<void> print(OrderPtr order, bool reprint);
    // Hands a document that is not a receipt (the day report) to the main printer, one copy
    // under the job name `title`, and follows it as a receipt is followed (the backup printer,
    // Print again, Cancel); it stands for no order. Fails (no ticket is kept) when the printer
    // did not take it.
    QCoro::Task<void> printDocument(QString title, QByteArray pdf);
    // Takes over the jobs an earlier run left in the printers' queues, once per run; later calls
    // complete at once. A queue that cannot be read is logged and skipped.
    QCoro::Task<void> recover();
    // Attaches the order to a ticket recover() found for it. True when there was one.
    bool adopt(const OrderPtr& order);

    // Reads the printer and the tickets not on paper yet now (the intake calls it at every
    // poll; while a ticket waits it runs every timings.follow by itself).
    void check();

    // Cancels what is left of the ticket and hands it to the main printer again. While another
    // action on the ticket is under way (busy), it joins that action and sends nothing.
    QCoro::Task<void> printAgain(int number);
    // Cancels what is left of the ticket and forgets it; joins an action under way as above.
    QCoro::Task<void> cancel(int number);
    // Lets the paused main printer print again. Throws PrintError with what to do otherwise.
    QCoro::Task<void> resumePrinter();

    // The tickets not on paper, oldest first.
    QList<Ticket> notOnPaper() const;
    // True while a first receipt of the order is handed over and not on paper yet (failed ones
    // included).
    bool awaitsPaper(const QString& orderKey) const;
    PrinterCondition condition() const { return m_condition; }
    // The main printer's last read state, and whether it is paused.
    std::optional<PrinterStatus> printerStatus() const { return m_status; }
    QString printerName() const { return m_printerId; }
    bool printerPaused() const;

signals:
    void changed();
    // A first receipt of an order reached paper; a first receipt failed or may not have
    // printed (staff decide).
    void ticketOnPaper(const QString& orderKey);
    void ticketFailed(const QString& orderKey, const QString& why);

private:
    struct Printers {
        PrinterInfo main;
        std::optional<PrinterInfo> backup;
    };
    QCoro::Task<Printers> choosePrinters();
    // Sends the ticket's receipt (laid out anew) or document to `printer` under its job name.
    QCoro::Task<QList<int>> send(Ticket ticket, PrinterInfo printer,
                                 std::shared_ptr<QList<int>> handedOver = {});
    QCoro::Task<void> runChecks();
    QCoro::Task<void> checkOnce();
    QCoro::Task<void> followTicket(int number);
    QCoro::Task<void> moveToBackup(int number, PrinterInfo backup);
    // How the jobs of a ticket ended when cancelled.
    enum class Cancelled { NotPrinted, OnPaper, Unknown, Gone };
    QCoro::Task<Cancelled> cancelJobsOf(int number);
    // Hands the ticket to staff: its fate is unknown.
    void toStaff(Ticket& ticket, const QString& why);
    void setBusy(int number, bool busy);
    Ticket* find(int number);
    void setState(Ticket& ticket, JobState state, const QString& why);
    void updateCondition();
    void scheduleFollow();

    std::shared_ptr<PrintingService> m_printing;
    QPointer<OrderHistory> m_history;
    QPointer<StationHealth> m_health;
    std::shared_ptr<const Clock> m_clock;
    TicketTimings m_timings;
    QList<Ticket> m_tickets;
    int m_nextNumber = 1;
    bool m_recovered = false;
    // Set while checks run; another request meanwhile runs one more.
    bool m_checking = false;
    bool m_checkAgain = false;
    QString m_printerId;
    std::optional<PrinterStatus> m_status;
    QString m_statusError;
    QString m_backupName; // the backup printer, while it prints what the main printer cannot
    PrinterCondition m_condition;
    QTimer m_follow;
};
