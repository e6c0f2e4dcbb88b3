#pragma once

#include "platform/escpos_commands.h"
#include "platform/printing_service.h"

#include <QHash>
#include <QSet>
#include <QThreadPool>
#include <chrono>
#include <memory>

// Receipt printers that speak ESC/POS, reached with no driver (platform/escpos_link) by the
// printer ids of EscPosAddress. Each page of a receipt PDF is drawn at the printer's width (the
// roll's 4 mm margins left off), sent as raster graphics and cut: one job per receipt.
//
// A job is on paper once all its bytes were written and the printer answered ready after them.
// A job that could not be sent, or after which the printer reports no paper or an open cover,
// waits and is sent again, whole, once the printer answers ready: tried whenever the printer or
// its jobs are asked about (the print queue asks every few seconds while a receipt waits, and at
// every poll) and at resumePrinter(). A printer's jobs go out one at a time, in order, on a
// thread of the service's own, one connection at a time.
//
// Each job not yet on paper is kept as a file in the spool folder (its printer, name and bytes),
// so that after a restart the print queue finds it again (unfinishedJobs) and it is sent then;
// the file goes once the job is on paper or cancelled.
class EscPosPrintingService : public PrintingService {
public:
    // `spoolDir`: where waiting jobs are kept (none when empty). `deadline`: how long the printer
    // may take to connect and to answer a status request.
    explicit EscPosPrintingService(QString spoolDir = QString(),
                                   std::chrono::milliseconds deadline = std::chrono::seconds(2));
    ~EscPosPrintingService() override;

    // None: receipt printers are set up in the settings, not found.
    QCoro::Task<QList<PrinterInfo>> listPrinters() override;
    QCoro::Task<bool> printPdf(PrinterInfo printer, QByteArray pdf, QString jobName) override;
    QCoro::Task<int> submitPdf(PrinterInfo printer, QByteArray pdf, QString jobName) override;
    QCoro::Task<QList<JobStatus>> jobStatuses(QString printerId, QList<int> jobIds) override;
    QCoro::Task<PrinterStatus> printerStatus(QString printerId) override;
    QCoro::Task<QList<UnfinishedJob>> unfinishedJobs(QString printerId) override;
    QCoro::Task<JobState> cancelJob(QString printerId, int jobId) override;
    // Sends the waiting jobs now, if the printer is ready.
    QCoro::Task<void> resumePrinter(QString printerId) override;

    // The pictures the pages of `pdf` become on a printer `widthDots` wide. Throws PrintError for
    // bytes that are not a readable PDF.
    static QList<QImage> renderPages(const QByteArray& pdf, int widthDots);
    // The printer's status as the printing interface reports it.
    static PrinterStatus statusOf(const EscPos::PrinterState& state, bool printing);

private:
    struct Job {
        int id = 0;
        QString printerId;
        QString name;
        QByteArray bytes; // dropped once on paper
        JobState state = JobState::Waiting;
        QString why;
    };

    Job* findJob(int id);
    void loadSpool();
    QString spoolFile(int id) const;
    void unspool(Job& job);
    bool hasWaiting(const QString& printerId) const;
    void startSending(const QString& printerId);
    QCoro::Task<void> sendWaiting(QString printerId);

    QThreadPool m_thread; // one thread: the blocking I/O with the printers and the spool files
    QString m_spoolDir;
    std::chrono::milliseconds m_deadline;
    QList<Job> m_jobs;
    int m_nextId = 1;
    QSet<QString> m_sending; // printers whose waiting jobs are being sent
    QHash<QString, EscPos::PrinterState> m_lastState;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
