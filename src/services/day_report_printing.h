#pragma once

#include <QCoroTask>
#include <QDate>
#include <QString>

class OrderHistory;
class PrintTickets;

// The day report of `day` on the station's printer: the figures from the history, laid out on
// the receipt paper of the station settings (A4 when they cannot be read), handed to the print
// queue as "Day report <date>" and followed to paper like a receipt. Fails with PrintError when
// the printer does not take it. `history` and `tickets` must outlive the task.
QCoro::Task<void> printDayReport(OrderHistory& history, PrintTickets& tickets, QDate day);

// The job name of the day report of `day`: "Day report 2026-12-16".
QString dayReportTitle(const QDate& day);
