#pragma once

#include "platform/printing_service.h"

#include <memory>

// The printing service the station uses: receipt printers that speak ESC/POS (their ids are
// EscPosAddress ids) go to `receiptPrinters`, every other printer, the system default among
// them, to `system`. Lists the system's printers.
class PrinterRouter : public PrintingService {
public:
    PrinterRouter(std::shared_ptr<PrintingService> system,
                  std::shared_ptr<PrintingService> receiptPrinters);

    PrintingService* system() const { return m_system.get(); }
    PrintingService* receiptPrinters() const { return m_receiptPrinters.get(); }

    QCoro::Task<QList<PrinterInfo>> listPrinters() override;
    QCoro::Task<bool> printPdf(PrinterInfo printer, QByteArray pdf, QString jobName) override;
    QCoro::Task<int> submitPdf(PrinterInfo printer, QByteArray pdf, QString jobName) override;
    QCoro::Task<QList<JobStatus>> jobStatuses(QString printerId, QList<int> jobIds) override;
    QCoro::Task<PrinterStatus> printerStatus(QString printerId) override;
    QCoro::Task<QList<UnfinishedJob>> unfinishedJobs(QString printerId) override;
    QCoro::Task<JobState> cancelJob(QString printerId, int jobId) override;
    QCoro::Task<void> resumePrinter(QString printerId) override;

private:
    PrintingService& serviceFor(const QString& printerId) const;

    std::shared_ptr<PrintingService> m_system;
    std::shared_ptr<PrintingService> m_receiptPrinters;
};
