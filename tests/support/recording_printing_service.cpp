/*
 * Answers printing calls from memory: listing gives one fixed printer, and printing appends to
 * `jobs` unless `refuse` is set, which throws PrintError and records nothing.
 */
#include "recording_printing_service.h"

#include "common/errors.h"

QCoro::Task<QList<PrinterInfo>> RecordingPrintingService::listPrinters() {
    co_return QList<PrinterInfo>{{QStringLiteral("recorder"), QStringLiteral("Recorder"), true}};
}

QCoro::Task<bool> RecordingPrintingService::printPdf(PrinterInfo printer, QByteArray pdf,
                                                     QString jobName) {
    if (refuse)
        throw PrintError(QStringLiteral("the printer refused the job"));
    jobs.append({printer.id, std::move(pdf), std::move(jobName)});
    co_return true;
}
