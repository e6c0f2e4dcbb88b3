#pragma once

#include "common/serial_worker.h"
#include "platform/printing_service.h"

#include <memory>

class QPrinter;

// The printers as Qt Print Support sees them (the default on Windows). A receipt is rendered
// page by page with Qt PDF and painted into a QPrinter under the job name; no dialog is shown.
// On Windows the job is then followed through the print spooler (WinSpooler): found by its
// document name, its status and the printer's read as CUPS's are. The blocking work runs on the
// service's print worker.
class QtPrintingService : public PrintingService {
public:
    QCoro::Task<QList<PrinterInfo>> listPrinters() override;
    QCoro::Task<bool> printPdf(PrinterInfo printer, QByteArray pdf, QString jobName) override;
#ifdef Q_OS_WIN
    QCoro::Task<int> submitPdf(PrinterInfo printer, QByteArray pdf, QString jobName) override;
    QCoro::Task<QList<JobStatus>> jobStatuses(QString printerId, QList<int> jobIds) override;
    QCoro::Task<PrinterStatus> printerStatus(QString printerId) override;
    QCoro::Task<QList<UnfinishedJob>> unfinishedJobs(QString printerId) override;
    QCoro::Task<JobState> cancelJob(QString printerId, int jobId) override;
    QCoro::Task<void> resumePrinter(QString printerId) override;
#endif

    // Paints every page of the PDF into the printer as one job named `jobName`, each page
    // scaled to fit the paper. Blocks; throws PrintError when the document cannot be read or
    // the printer refuses the job.
    static void printPdfOn(QPrinter& printer, const QByteArray& pdf, const QString& jobName);

private:
    // Receipts reach the printer in order; the UI thread never waits for it.
    std::shared_ptr<QThreadPool> m_worker = makeSerialWorker();
};
