#pragma once

#include "common/serial_worker.h"
#include "platform/printing_service.h"

#include <memory>

// The printers of the CUPS scheduler (Linux, macOS). Destinations are listed with their default
// flag; a receipt is sent as its PDF bytes (application/pdf) with the destination's own options,
// and followed through the scheduler's job and printer attributes. The blocking library calls
// run on the service's print worker.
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

    // The thread the library calls run on; libcups keeps its scheduler setting per thread.
    QThreadPool* worker() const { return m_worker.get(); }

private:
    // Receipts reach the printer in order; the UI thread never waits for it.
    std::shared_ptr<QThreadPool> m_worker = makeSerialWorker();
};
