#pragma once

#include "platform/printing_service.h"

#include <QList>

// A printing service without a printer: one default printer that records every job. It can be
// told to refuse jobs.
class RecordingPrintingService : public PrintingService {
public:
    struct Job {
        QString printerId;
        QByteArray pdf;
        QString jobName;
    };

    QCoro::Task<QList<PrinterInfo>> listPrinters() override;
    QCoro::Task<bool> printPdf(PrinterInfo printer, QByteArray pdf, QString jobName) override;

    QList<Job> jobs;
    bool refuse = false;
};
