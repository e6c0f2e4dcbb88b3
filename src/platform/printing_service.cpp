/*
 * Supplies the fallback behaviour of a service that implements only listing and printPdf.
 * submitPdf turns the yes or no of printPdf into job id 0 or an exception, and the job and printer
 * calls answer with fixed values without asking a printer.
 */
#include "platform/printing_service.h"

#include "platform/escpos_address.h"

#include "common/errors.h"

QCoro::Task<int> PrintingService::submitPdf(PrinterInfo printer, QByteArray pdf, QString jobName) {
    // Copied first because `printer` is moved into printPdf and the error text still needs the
    // name.
    const QString name = printer.name;
    if (!co_await printPdf(std::move(printer), std::move(pdf), std::move(jobName)))
        throw PrintError(QStringLiteral("The printer %1 did not accept the receipt").arg(name));
    co_return 0;
}

// Echoes every id, duplicates included, so the result has the length and order of the request.
QCoro::Task<QList<JobStatus>> PrintingService::jobStatuses(QString, QList<int> jobIds) {
    QList<JobStatus> statuses;
    for (const int id : std::as_const(jobIds))
        statuses.append(JobStatus{id, JobState::OnPaper, {}});
    co_return statuses;
}

QCoro::Task<PrinterStatus> PrintingService::printerStatus(QString) {
    co_return PrinterStatus{};
}

QCoro::Task<QList<UnfinishedJob>> PrintingService::unfinishedJobs(QString) {
    co_return QList<UnfinishedJob>{};
}

QCoro::Task<JobState> PrintingService::cancelJob(QString, int) {
    co_return JobState::OnPaper;
}

QCoro::Task<void> PrintingService::resumePrinter(QString) {
    co_return;
}

QString printerDisplayName(const QString& printerId) {
    if (const std::optional<EscPosAddress> address = EscPosAddress::parse(printerId))
        return address->displayName();
    return printerId;
}
