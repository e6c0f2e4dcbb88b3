#pragma once

#include "models/station_settings_model.h"
#include "services/day_close_report.h"

#include <QList>

#include <QByteArray>

// The day report on the receipt paper (or A4), as PDF bytes with the standard fonts: the date,
// then for each shop its orders by status, first and last order, orders not accepted, takings
// by payment method, collection and delivery (count and total), the average order and the
// cancelled orders; with more than one shop a section per shop and one for all shops
// together. Throws PrintError when the PDF library fails.
QByteArray buildDayReportPdf(const DayCloseReport& report, ReceiptPaper paper);
// The reports of several days, one after another in one document.
QByteArray buildDayReportsPdf(const QList<DayCloseReport>& reports, ReceiptPaper paper);
