#pragma once

#include "platform/printing_service.h"

#include <QHash>
#include <QList>
#include <optional>

// A printing service for unit tests: it lists the printers it was given and records every
// print request instead of printing. It can be told to fail or refuse a request, and to take
// its time, so tests can overlap calls.
class FakePrintingService : public PrintingService {
public:
    struct Job {
        QString printerId;
        QByteArray pdf;
        QString jobName;
    };

    // One default printer "receipts".
    FakePrintingService();
    explicit FakePrintingService(QList<PrinterInfo> printers);

    QCoro::Task<QList<PrinterInfo>> listPrinters() override;
    QCoro::Task<bool> printPdf(PrinterInfo printer, QByteArray pdf, QString jobName) override;
    QCoro::Task<int> submitPdf(PrinterInfo printer, QByteArray pdf, QString jobName) override;
    QCoro::Task<QList<JobStatus>> jobStatuses(QString printerId, QList<int> jobIds) override;
    QCoro::Task<PrinterStatus> printerStatus(QString printerId) override;
    QCoro::Task<JobState> cancelJob(QString printerId, int jobId) override;
    QCoro::Task<void> resumePrinter(QString printerId) override;

    // With followJobs, each accepted request is job 1, 2, ... (its index in `jobs` plus one) and
    // stays Waiting until the test sets its state here; otherwise jobs are on paper at once.
    bool followJobs = false;
    QHash<int, JobStatus> jobStates;
    // What printerStatus reports; resumePrinter makes it idle.
    PrinterStatus status;
    QList<int> cancelled;

    QList<PrinterInfo> printers;
    QList<Job> jobs;
    int listCalls = 0;
    // The request with this index (0 = the first request) throws PrintError ...
    std::optional<int> failAt;
    // ... or completes with false.
    std::optional<int> refuseAt;
    // Every request waits this long on the event loop before it completes.
    int delayMs = 0;
    // Requests that are running now, and the most that ever ran at once.
    int running = 0;
    int mostRunning = 0;

private:
    int m_requests = 0;
};
