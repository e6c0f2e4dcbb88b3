/*
 * Stands in for the printing system: requests are numbered as they arrive, may wait on the event
 * loop, and then throw, are refused or are added to jobs. With followJobs, submitPdf also opens an
 * entry in jobStates, which jobStatuses reads and cancelJob changes.
 */
#include "support/fake_printing_service.h"

#include "common/errors.h"

#include <QCoroTimer>
#include <algorithm>
#include <chrono>

FakePrintingService::FakePrintingService() {
    printers.append(PrinterInfo{QStringLiteral("receipts"), QStringLiteral("Receipts"), true});
}

FakePrintingService::FakePrintingService(QList<PrinterInfo> printers)
    : printers(std::move(printers)) {}

QCoro::Task<QList<PrinterInfo>> FakePrintingService::listPrinters() {
    ++listCalls;
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
    co_return QList<PrinterInfo>(printers);
}

QCoro::Task<bool> FakePrintingService::printPdf(PrinterInfo printer, QByteArray pdf,
                                                QString jobName) {
    // Numbered before the wait, so failAt and refuseAt follow call order even when requests
    // overlap.
    const int index = m_requests++;
    ++running;
    mostRunning = std::max(mostRunning, running);
    if (delayMs > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    // Lowered before the outcome is chosen, so a request that throws does not stay counted as
    // running.
    --running;
    if (failAt == index)
        throw PrintError(QStringLiteral("the fake printer failed request %1").arg(index));
    if (refuseAt == index)
        co_return false;
    jobs.append(Job{printer.id, pdf, jobName});
    co_return true;
}

QCoro::Task<int> FakePrintingService::submitPdf(PrinterInfo printer, QByteArray pdf,
                                                QString jobName) {
    const int id =
        co_await PrintingService::submitPdf(std::move(printer), std::move(pdf), std::move(jobName));
    if (!followJobs)
        co_return id;
    // The id is the length of jobs at this point, so with three jobs recorded it is 3.
    const int jobId = static_cast<int>(jobs.size());
    jobStates.insert(jobId, JobStatus{jobId, JobState::Waiting, QString()});
    co_return jobId;
}

// Returns one status per id, in the order asked; an id without an entry reads as Failed.
QCoro::Task<QList<JobStatus>> FakePrintingService::jobStatuses(QString, QList<int> jobIds) {
    QList<JobStatus> statuses;
    for (const int id : std::as_const(jobIds))
        statuses.append(
            jobStates.value(id, JobStatus{id, JobState::Failed, QStringLiteral("unknown job")}));
    co_return statuses;
}

QCoro::Task<PrinterStatus> FakePrintingService::printerStatus(QString) {
    co_return PrinterStatus(status);
}

QCoro::Task<JobState> FakePrintingService::cancelJob(QString, int jobId) {
    cancelled.append(jobId);
    // The reference changes the stored entry, so later jobStatuses calls see the cancellation. A
    // job already on paper keeps its state, and the caller gets OnPaper back.
    JobStatus& job = jobStates[jobId];
    if (job.state != JobState::OnPaper) {
        job.state = JobState::Failed;
        job.why = QStringLiteral("Cancelled in the printing system");
    }
    co_return job.state;
}

QCoro::Task<void> FakePrintingService::resumePrinter(QString) {
    status = PrinterStatus{};
    co_return;
}
