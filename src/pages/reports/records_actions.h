#pragma once

#include "models/order_model.h"

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class NoticeSink;
class OrderHistory;
class PrintTickets;

// What the owner does with the history from the Reports page: the day report on the station's
// printer, the export of a day or days to a folder, and one customer's details erased on
// request. Failures open an error notice; what an action did is told by message(). UI thread.
class RecordsActions : public QObject {
    Q_OBJECT

public:
    // Neither is owned; either may be null (the actions then fail with a notice). Notices go to
    // `notices` (noticesOrOwn).
    RecordsActions(OrderHistory* history, PrintTickets* tickets,
                   std::shared_ptr<NoticeSink> notices = nullptr, QObject* parent = nullptr);

    // Where exports go: the user's Documents folder until another is chosen.
    QString exportFolder() const { return m_exportFolder; }
    void setExportFolder(const QString& folder);
    // What the last action did ("The day report ... was sent to the printer."), for the page.
    QString message() const { return m_message; }
    bool busy() const { return m_busy; }

    // Hands the day report of `day` to the print queue (services/day_report_printing.h).
    QCoro::Task<bool> printDayReport(QDate day);
    // Writes the orders of the days from `first` to `last` as CSV and their day reports as one
    // A4 PDF into the export folder: orders-<first>[_<last>].csv and
    // day-report-<first>[_<last>].pdf, each whole or not at all. False when either cannot be
    // written.
    QCoro::Task<bool> exportDays(QDate first, QDate last);
    // Asks for confirmation, saying how many orders it touches, then erases the details of the
    // customer of `order` (same phone or same name) from every order of the history. The
    // question opens over the window of `screen` (the active window when null or gone). Answers
    // how many orders were cleared (0 when not confirmed).
    QCoro::Task<int> eraseCustomerOf(OrderPtr order, QPointer<QWidget> screen = {});

    // The files exportDays writes for these days.
    static QString csvName(QDate first, QDate last);
    static QString pdfName(QDate first, QDate last);

signals:
    void changed();
    // A customer's details were erased: searches should be run again.
    void erased(int orders);

private:
    void finish(const QString& message);

    QPointer<OrderHistory> m_history;
    QPointer<PrintTickets> m_tickets;
    std::shared_ptr<NoticeSink> m_notices;
    QString m_exportFolder;
    QString m_message;
    bool m_busy = false;
};
