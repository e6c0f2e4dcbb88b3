#pragma once

#include "platform/printing_service.h"

// The printers of the CUPS scheduler (Linux, macOS). Destinations are listed with their default
// flag; a receipt is sent as its PDF bytes (application/pdf) with the destination's own options.
// The blocking library calls run on the print worker thread.
class CupsPrintingService : public PrintingService {
public:
    QCoro::Task<QList<PrinterInfo>> listPrinters() override;
    QCoro::Task<bool> printPdf(PrinterInfo printer, QByteArray pdf, QString jobName) override;
};
