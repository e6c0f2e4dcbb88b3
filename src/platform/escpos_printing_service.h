#pragma once

#include "platform/escpos_commands.h"
#include "platform/printing_service.h"

#include <QHash>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <memory>

// How long a receipt printer may take.
struct EscPosTimings {
    // To connect, and for each real-time status answer.
    std::chrono::milliseconds answer{2000};
    // The answer that confirms a job may come this long after the job started to go out, plus
    // the job's bytes at slowestBytesPerSecond. 5 s covers connecting, the feed and cut and a
    // slow link (a Wi-Fi bridge); 2000 bytes a second is about 3.5 mm of an 80 mm receipt a
    // second, several times slower than the slowest thermal printers we know (a 15 kB/s printer
    // with a 64 KiB buffer confirms an 80 mm receipt about 3 s after it was sent). So a 60 kB
    // receipt is given 35 s, a 200 kB one 105 s.
    std::chrono::milliseconds confirmBase{5000};
    int slowestBytesPerSecond = 2000;
    // While that answer is awaited, the printer is asked this often whether it ran out of paper
    // or its cover was opened.
    std::chrono::milliseconds watchEvery{1000};
    // A printer that could not be reached or was not ready is tried again no sooner than this,
    // and only when asked about (a check, a new job); "Resume" tries at once.
    std::chrono::milliseconds retryPause{2000};

    std::chrono::milliseconds confirmDeadline(qsizetype jobBytes) const;
};

// Receipt printers that speak ESC/POS, reached with no driver (platform/escpos_link) by the
// printer ids of EscPosAddress. Each page of a receipt PDF is drawn at the printer's width (the
// roll's 4 mm margins left off), sent as raster graphics and cut: one job per receipt.
//
// A job is written to the printer at most once. Before it goes out the printer's real-time
// status is read: no paper, an open cover, offline or no answer, and the job waits (Waiting),
// certainly not held by the printer; so does a job whose connection failed before any of its
// bytes left. Such a job is tried again whenever the printer or its jobs are asked about (the
// print queue asks every few seconds while a receipt waits) but no sooner than
// timings.retryPause after the last try, and at once at resumePrinter(). A job is sent with the
// in-order status request GS r 1 behind it; it is on paper only when that request is answered,
// since the printer answers it only after printing everything before it. Once any of its bytes
// left, a job that is not confirmed is Unknown and never sent again: paper out or the cover
// opened while it printed, the connection broken part way, or no answer within
// timings.confirmDeadline(). Staff decide (a new submitPdf).
//
// A printer's jobs go out one at a time, in order, on a thread of the service's own, one
// connection at a time.
//
// Each job not on paper is kept as a file in the spool folder (its printer, name and bytes), so
// that after a restart the print queue finds it again (unfinishedJobs): a job that was waiting
// is sent then, a job that was on its way to the printer when the station stopped is Unknown.
// The file goes once the job is on paper or cancelled. When the file cannot be written (a full
// disk) the job still goes to the printer from memory, and the file is written at a later check
// while the job still waits.
class EscPosPrintingService : public PrintingService {
public:
    // `spoolDir`: where waiting jobs are kept (none when empty). `deadline`: how long the printer
    // may take to connect and to answer a real-time status request.
    explicit EscPosPrintingService(QString spoolDir = QString(),
                                   std::chrono::milliseconds deadline = std::chrono::seconds(2));
    EscPosPrintingService(QString spoolDir, const EscPosTimings& timings);
    ~EscPosPrintingService() override;

    // None: receipt printers are set up in the settings, not found.
    QCoro::Task<QList<PrinterInfo>> listPrinters() override;
    QCoro::Task<bool> printPdf(PrinterInfo printer, QByteArray pdf, QString jobName) override;
    QCoro::Task<int> submitPdf(PrinterInfo printer, QByteArray pdf, QString jobName) override;
    QCoro::Task<QList<JobStatus>> jobStatuses(QString printerId, QList<int> jobIds) override;
    QCoro::Task<PrinterStatus> printerStatus(QString printerId) override;
    // The jobs not on paper and not cancelled: waiting, on their way, or Unknown.
    QCoro::Task<QList<UnfinishedJob>> unfinishedJobs(QString printerId) override;
    // A waiting job is cancelled (Failed); a job on its way ends first. An Unknown job is
    // forgotten and stays Unknown: it may be on paper.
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
        QByteArray bytes; // dropped once written
        JobState state = JobState::Waiting;
        QString why;
        bool spooled = false;  // its file is in the spool folder
        bool spooling = false; // its file is being written
        bool cancelled = false;
        // Set (on the printer's thread) once its first byte is about to go out: until then a job
        // on its way is still certainly not held by the printer.
        std::shared_ptr<std::atomic<bool>> begun = std::make_shared<std::atomic<bool>>(false);
    };
    // One connection at a time: jobs going out, or a status request.
    struct Printer {
        bool sending = false;
        bool asking = false;
        bool wanted = false; // jobs were added or asked about meanwhile
        bool known = false;  // `last` was read
        EscPos::PrinterState last;
        std::chrono::steady_clock::time_point notBefore; // the next try after a failed one
    };

    Job* findJob(int id);
    void loadSpool();
    QString spoolFile(int id) const;
    QString sentFile(int id) const;
    void unspool(Job& job);
    void keepUnspooled(const QString& printerId);
    QCoro::Task<void> spool(int id);
    bool hasWaiting(const QString& printerId) const;
    void startSending(const QString& printerId, bool now = false);
    // The printer's connection closed: what was asked for meanwhile starts.
    void idle(const QString& printerId);
    QCoro::Task<void> sendWaiting(QString printerId);

    QThreadPool m_thread; // one thread: encoding and the spool files, in order
    QThreadPool m_links;  // the blocking I/O with the printers, one thread per busy printer
    QString m_spoolDir;
    EscPosTimings m_timings;
    QList<Job> m_jobs;
    int m_nextId = 1;
    QHash<QString, Printer> m_printers;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
};
