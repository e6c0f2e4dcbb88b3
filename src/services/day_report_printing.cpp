/*
 * Prints a day's report by awaiting the figures, then the station settings, then the print job.
 */
#include "services/day_report_printing.h"

#include "services/day_report_pdf.h"
#include "services/order_history.h"
#include "services/print_tickets.h"
#include "services/station_setting_service.h"

#include <QCoroFuture>

QString dayReportTitle(const QDate& day) {
    return QStringLiteral("Day report %1").arg(day.toString(Qt::ISODate));
}

// `day` is passed by value so the coroutine keeps its own copy while suspended; the two references
// get no such copy.
QCoro::Task<void> printDayReport(OrderHistory& history, PrintTickets& tickets, QDate day) {
    const DayCloseReport report = co_await history.dayCloseReport(day);
    const StationSettingsModel settings = co_await stationSettingsOrDefaults();
    co_await tickets.printDocument(dayReportTitle(day),
                                   buildDayReportPdf(report, settings.receiptPaper));
}
