#pragma once

#include "platform/printing_service.h"

// The printers of the CUPS scheduler (Linux, macOS). Destinations are listed with their default
// flag; a receipt is sent as its PDF bytes (application/pdf) with the destination's own options,
// and followed through the scheduler's job and printer attributes. The blocking library calls
// run on the print worker thread.
class CupsPrintingService : public PrintingService {
public:
    QCoro::Task<QList<PrinterInfo>> listPrinters() override;
    QCoro::Task<bool> printPdf(PrinterInfo printer, QByteArray pdf, QString jobName) override;
    QCoro::Task<int> submitPdf(PrinterInfo printer, QByteArray pdf, QString jobName) override;
    QCoro::Task<QList<JobStatus>> jobStatuses(QString printerId, QList<int> jobIds) override;
    QCoro::Task<PrinterStatus> printerStatus(QString printerId) override;
    QCoro::Task<QList<UnfinishedJob>> unfinishedJobs(QString printerId) override;
    QCoro::Task<JobState> cancelJob(QString printerId, int jobId) override;
    QCoro::Task<void> resumePrinter(QString printerId) override;
};
