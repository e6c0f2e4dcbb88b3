#pragma once

#include "models/order_model.h"
#include "services/auto_acceptor.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>

class OrderBoard;
class OrderHistory;
class PrinterService;
class StationHealth;

// The orders accepted automatically once their receipts are on paper. Owns the orders whose
// receipts are under way with their paper deadlines, and the receipts this run saw on paper.
// An order is accepted (through the automatic acceptor, shown accepted on the board meanwhile)
// when its receipt reaches paper, or at once when this run saw it on paper or the history holds
// its on-paper time; it is handed to staff (toStaff()) when its receipt fails, is not on paper
// within the paper wait, or was never proven on paper. UI thread.
class AcceptOnPaper : public QObject {
    Q_OBJECT

public:
    // `printer` and `history` may be null (nothing is printed; no proof from earlier runs).
    AcceptOnPaper(AutoAcceptor* autoAcceptor, OrderBoard* board, PrinterService* printer,
                  OrderHistory* history, StationHealth* health, std::chrono::milliseconds paperWait,
                  QObject* parent = nullptr);

    // Orders claimed by the acceptor whose receipts were handed to the printer: each is
    // accepted once its receipt is on paper.
    void awaitPaper(const OrderList& toAccept);

signals:
    // These orders were not accepted automatically; staff must accept them.
    void toStaff(const QList<AutoAcceptor::Failure>& failures);
    // Accepts were sent: every source is to be asked now, its answer selecting the first order.
    void acceptsSent();

private:
    struct AwaitingPaper {
        OrderPtr order;
        qint64 deadlineMs = 0; // on the monotonic clock
    };

    qint64 nowMs() const { return m_monotonic.elapsed(); }
    void paperReached(const QString& key);
    // Orders whose receipts this run never saw: accepted when the history saw them on paper.
    QCoro::Task<void> acceptIfPrintedBefore(OrderList toAccept);
    void paperFailed(const QString& key, const QString& why);
    void checkPaperDeadlines();
    QCoro::Task<void> acceptPrinted(OrderList toAccept);

    AutoAcceptor* m_autoAcceptor;
    OrderBoard* m_board;
    PrinterService* m_printer;
    QPointer<OrderHistory> m_history;
    QPointer<StationHealth> m_health;
    std::chrono::milliseconds m_paperWait;
    QElapsedTimer m_monotonic;
    QHash<QString, AwaitingPaper> m_awaitingPaper; // by order key
    QSet<QString> m_seenOnPaper;                   // first receipts on paper in this run
    QTimer m_paperDeadline;
};
