#pragma once

#include "models/order_model.h"
#include "platform/printing_service.h"

#include <QCoroTask>
#include <QList>
#include <memory>

// Prints the receipt of an order on the system's default printer, once for every whole n from 0
// with n < copies, each request awaited before the next, as jobs named "Document". The settings
// are read afresh (the paper from station.json, A4 when that file cannot be used) and the printer
// list is fetched once for every receipt; with no copy to print the receipt is never laid out.
// Fails (nothing more is printed) when the settings cannot be read, no printer is the default, the
// order cannot be laid out, or a request fails or is refused. `printing` must outlive the returned
// task.
QCoro::Task<void> generatePDF(OrderPtr order, PrintingService& printing);

// The printer with this id, or the system's default printer when `wantedId` is empty, among
// `printers` or the printing service's printers. Throws PrintError when there is no such printer.
PrinterInfo pickPrinter(const QList<PrinterInfo>& printers, const QString& wantedId);
QCoro::Task<PrinterInfo> receiptPrinter(PrintingService& printing, QString wantedId);
// Hands the receipt of an order to `printer` as generatePDF does (the copies of the settings,
// each request awaited), as jobs named `jobName`; completes with each job's id to follow it (0
// when the printing service has nothing to follow). Fails as generatePDF does; the copies
// handed over before a failure are in `handedOver` (when given), as each is accepted.
QCoro::Task<QList<int>> sendReceipt(OrderPtr order, PrintingService& printing, PrinterInfo printer,
                                    QString jobName, std::shared_ptr<QList<int>> handedOver = {});
