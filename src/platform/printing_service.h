#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

// One printer as the printing system lists it.
struct PrinterInfo {
    QString id;   // what printPdf needs to find the printer again
    QString name; // for people
    bool isDefault = false;
};

// The system's printers: list them with their default flag, and print PDF bytes directly on one
// of them under a job name, without any dialog. Implementations never block the calling thread.
// Failures (no printing system, an unknown printer, a refused job) throw PrintError.
class PrintingService {
public:
    virtual ~PrintingService() = default;

    virtual QCoro::Task<QList<PrinterInfo>> listPrinters() = 0;
    // True once the printing system has accepted the job.
    virtual QCoro::Task<bool> printPdf(PrinterInfo printer, QByteArray pdf, QString jobName) = 0;
};
