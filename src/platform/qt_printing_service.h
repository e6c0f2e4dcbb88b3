#pragma once

#include "platform/printing_service.h"

class QPrinter;

// The printers as Qt Print Support sees them (the default on Windows). A receipt is rendered
// page by page with Qt PDF and painted into a QPrinter under the job name; no dialog is shown.
// The blocking work runs on the print worker thread.
class QtPrintingService : public PrintingService {
public:
    QCoro::Task<QList<PrinterInfo>> listPrinters() override;
    QCoro::Task<bool> printPdf(PrinterInfo printer, QByteArray pdf, QString jobName) override;

    // Paints every page of the PDF into the printer as one job named `jobName`, each page
    // scaled to fit the paper. Blocks; throws PrintError when the document cannot be read or
    // the printer refuses the job.
    static void printPdfOn(QPrinter& printer, const QByteArray& pdf, const QString& jobName);
};
