/*
 * Picks a printing service by the form of the printer id and passes the call on to it. Calls that
 * name a printer go through serviceFor, while the listing goes to the system service alone. The
 * router keeps no record of jobs, so a job id is of use only together with the id of the printer
 * it was submitted to.
 */
#include "platform/printer_router.h"

#include "platform/escpos_address.h"

PrinterRouter::PrinterRouter(std::shared_ptr<PrintingService> system,
                             std::shared_ptr<PrintingService> receiptPrinters)
    : m_system(std::move(system)), m_receiptPrinters(std::move(receiptPrinters)) {}

// Dereferences without a check, so both pointers given to the constructor must be set. The service
// must also stay alive until the task started on it has ended.
PrintingService& PrinterRouter::serviceFor(const QString& printerId) const {
    return EscPosAddress::isEscPos(printerId) ? *m_receiptPrinters : *m_system;
}

QCoro::Task<QList<PrinterInfo>> PrinterRouter::listPrinters() {
    co_return co_await m_system->listPrinters();
}

QCoro::Task<bool> PrinterRouter::printPdf(PrinterInfo printer, QByteArray pdf, QString jobName) {
    // The service is chosen before `printer` is moved into the call, because a moved-from id could
    // no longer be relied on to pick the route.
    PrintingService& service = serviceFor(printer.id);
    co_return co_await service.printPdf(std::move(printer), std::move(pdf), std::move(jobName));
}

QCoro::Task<int> PrinterRouter::submitPdf(PrinterInfo printer, QByteArray pdf, QString jobName) {
    PrintingService& service = serviceFor(printer.id);
    co_return co_await service.submitPdf(std::move(printer), std::move(pdf), std::move(jobName));
}

QCoro::Task<QList<JobStatus>> PrinterRouter::jobStatuses(QString printerId, QList<int> jobIds) {
    PrintingService& service = serviceFor(printerId);
    co_return co_await service.jobStatuses(std::move(printerId), std::move(jobIds));
}

QCoro::Task<PrinterStatus> PrinterRouter::printerStatus(QString printerId) {
    PrintingService& service = serviceFor(printerId);
    co_return co_await service.printerStatus(std::move(printerId));
}

QCoro::Task<QList<UnfinishedJob>> PrinterRouter::unfinishedJobs(QString printerId) {
    PrintingService& service = serviceFor(printerId);
    co_return co_await service.unfinishedJobs(std::move(printerId));
}

QCoro::Task<JobState> PrinterRouter::cancelJob(QString printerId, int jobId) {
    PrintingService& service = serviceFor(printerId);
    co_return co_await service.cancelJob(std::move(printerId), jobId);
}

QCoro::Task<void> PrinterRouter::resumePrinter(QString printerId) {
    PrintingService& service = serviceFor(printerId);
    co_await service.resumePrinter(std::move(printerId));
}
