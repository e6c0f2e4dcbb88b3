/*
 * Holds each automatic accept back until there is proof that the receipt printed. awaitPaper()
 * sorts the claimed orders three ways: still printing, seen on paper in this run, or unknown and
 * so looked up in the history. Printer signals and one shared timer take orders out of
 * m_awaitingPaper; whichever comes first decides, and a later one for the same key finds nothing.
 * Proven orders go on to acceptPrinted(), the others are marked failed by the acceptor and passed
 * to staff.
 */
#include "services/accept_on_paper.h"

#include "common/async.h"
#include "services/order_board.h"
#include "services/order_history.h"
#include "services/order_intake.h"
#include "services/print_tickets.h"
#include "services/printer_service.h"
#include "services/station_health.h"

#include <algorithm>
#include <optional>

AcceptOnPaper::AcceptOnPaper(AutoAcceptor* autoAcceptor, OrderBoard* board, PrinterService* printer,
                             OrderHistory* history, StationHealth* health,
                             std::chrono::milliseconds paperWait, QObject* parent)
    : QObject(parent), m_autoAcceptor(autoAcceptor), m_board(board), m_printer(printer),
      m_history(history), m_health(health), m_paperWait(paperWait) {
    // nowMs() reads this clock, so it must run before the first deadline is set; changes to the
    // wall clock do not move it.
    m_monotonic.start();
    m_paperDeadline.setSingleShot(true);
    connect(&m_paperDeadline, &QTimer::timeout, this, &AcceptOnPaper::checkPaperDeadlines);
    if (m_printer) {
        PrintTickets& tickets = m_printer->tickets();
        connect(&tickets, &PrintTickets::ticketOnPaper, this, [this](const QString& key) {
            // Remembered even when no order waits for it: the receipt may reach paper before
            // awaitPaper() is called with its order, which then goes straight to the accept.
            m_seenOnPaper.insert(key);
            paperReached(key);
        });
        connect(&tickets, &PrintTickets::ticketFailed, this, &AcceptOnPaper::paperFailed);
    }
}

void AcceptOnPaper::awaitPaper(const OrderList& toAccept) {
    OrderList onPaper;
    OrderList unseen;
    for (const OrderPtr& order : toAccept) {
        const QString key = OrderIntake::orderKey(*order);
        if (m_printer && m_printer->tickets().awaitsPaper(key))
            m_awaitingPaper.insert(key, AwaitingPaper{order, nowMs() + m_paperWait.count()});
        else if (m_seenOnPaper.contains(key))
            onPaper.append(order);
        else
            unseen.append(order);
    }
    // The entries just added may need the timer started or set to an earlier deadline.
    checkPaperDeadlines();
    if (!onPaper.isEmpty())
        startDetached(acceptPrinted(std::move(onPaper)), QStringLiteral("Accepting orders"));
    if (!unseen.isEmpty())
        startDetached(acceptIfPrintedBefore(std::move(unseen)), QStringLiteral("Accepting orders"));
}

QCoro::Task<void> AcceptOnPaper::acceptIfPrintedBefore(OrderList toAccept) {
    const QPointer<AcceptOnPaper> guard(this);
    const QPointer<OrderHistory> history = m_history;
    OrderList proven;
    OrderList unproven;
    for (const OrderPtr& order : std::as_const(toAccept)) {
        QDateTime onPaperAt;
        // Tested for each order, since the history may be destroyed during an earlier lookup;
        // without it the order counts as unproven.
        if (history)
            onPaperAt = co_await history->printedAt(order->url.value_or(QString()),
                                                    order->order_id.value_or(QString()));
        if (!guard)
            co_return;
        (onPaperAt.isValid() ? proven : unproven).append(order);
    }
    if (!proven.isEmpty())
        startDetached(acceptPrinted(std::move(proven)), QStringLiteral("Accepting orders"));
    emit toStaff(m_autoAcceptor->noProofOfPaper(unproven));
}

void AcceptOnPaper::paperReached(const QString& key) {
    const auto waiting = m_awaitingPaper.constFind(key);
    if (waiting == m_awaitingPaper.cend())
        return;
    const OrderPtr order = waiting->order;
    m_awaitingPaper.erase(waiting);
    startDetached(acceptPrinted({order}), QStringLiteral("Accepting orders"));
}

void AcceptOnPaper::paperFailed(const QString& key, const QString& why) {
    const auto waiting = m_awaitingPaper.constFind(key);
    if (waiting == m_awaitingPaper.cend())
        return;
    const OrderPtr order = waiting->order;
    m_awaitingPaper.erase(waiting);
    emit toStaff(m_autoAcceptor->printingFailed({order}, why));
}

// Removes the orders that are due and sets the timer for the earliest deadline left. With a wait
// of 30000 ms and orders added at 1000 and 5000, the call at 31000 hands over the first and starts
// the timer for 4000 ms. If the timer fires a little early, nothing is due yet and the rest of the
// wait is set again.
void AcceptOnPaper::checkPaperDeadlines() {
    const qint64 now = nowMs();
    OrderList late;
    std::optional<qint64> next;
    for (auto it = m_awaitingPaper.begin(); it != m_awaitingPaper.end();) {
        if (it->deadlineMs <= now) {
            late.append(it->order);
            it = m_awaitingPaper.erase(it);
            continue;
        }
        next = next ? std::min(*next, it->deadlineMs) : it->deadlineMs;
        ++it;
    }
    if (next)
        m_paperDeadline.start(std::chrono::milliseconds(*next - now));
    else
        m_paperDeadline.stop();
    if (!late.isEmpty())
        emit toStaff(m_autoAcceptor->printingFailed(
            late, QStringLiteral("The receipt is not on paper after %1 s")
                      .arg(m_paperWait.count() / 1000)));
}

QCoro::Task<void> AcceptOnPaper::acceptPrinted(OrderList toAccept) {
    const QPointer<AcceptOnPaper> guard(this);
    // Shown accepted while the requests are under way, so a poll meanwhile does not take them
    // for orders whose accept did not hold.
    QStringList keys;
    for (const OrderPtr& order : std::as_const(toAccept))
        keys.append(m_board->beginOverride(order, OrderAction::Accept));
    // Counted before the list is moved into the call below.
    const qsizetype sent = toAccept.size();
    const QList<AutoAcceptor::Failure> failures =
        co_await m_autoAcceptor->acceptPrinted(std::move(toAccept));
    if (!guard)
        co_return;
    QSet<QString> failed;
    for (const AutoAcceptor::Failure& failure : failures)
        failed.insert(OrderIntake::orderKey(*failure.order));
    // The keys from beginOverride() are looked up among those of orderKey(), so both must be built
    // alike for a failed order to end with false.
    for (const QString& key : std::as_const(keys))
        m_board->endOverride(key, !failed.contains(key));
    if (m_health && failures.size() < sent)
        m_health->autoAcceptSucceeded();
    emit toStaff(failures);
    emit acceptsSent();
}
