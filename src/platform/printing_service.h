#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

// One printer as the printing system lists it.
struct PrinterInfo {
    QString id;   // what printPdf needs to find the printer again
    QString name; // for people
    bool isDefault = false;
};

// Where a job handed to the printing system stands.
enum class JobState {
    Waiting,  // queued (pending, held)
    Printing, // being sent to the printer
    OnPaper,  // the printer has it all
    Failed,   // cancelled, aborted or refused
    // The printer took the job's bytes but gave no proof that it printed them (no answer after
    // the job, paper out part way through). It may be on paper or not: never sent again without
    // staff. A later answer may still turn it OnPaper.
    Unknown,
};

struct JobStatus {
    int id = 0;
    JobState state = JobState::OnPaper;
    QString why; // the job's reasons in plain words when it did not print; may be empty
};

// How a printer id reads to people: a receipt printer's place ("Receipt printer
// 192.168.1.50:9100"), a queue's name as it is.
QString printerDisplayName(const QString& printerId);

// A job of this user still in a printer's queue.
struct UnfinishedJob {
    int id = 0;
    QString name;
};

// A printer queue as the printing system reports it.
struct PrinterStatus {
    enum class State { Idle, Printing, Stopped };
    State state = State::Idle;
    bool acceptingJobs = true;
    // The printer's state reasons as the printing system names them ("media-empty-error",
    // "paused", ...), without "none".
    QStringList reasons;
    QString message; // the printing system's own words about the printer; may be empty

    bool operator==(const PrinterStatus&) const = default;
};

// The system's printers: list them with their default flag, and print PDF bytes directly on one
// of them under a job name, without any dialog; then follow the job until the printer has it.
// Implementations never block the calling thread. Failures (no printing system, an unknown
// printer, a refused job) throw PrintError.
//
// A service that cannot follow its jobs keeps the defaults: a job is on paper once accepted, a
// printer is always idle, and there is nothing to cancel or resume.
class PrintingService {
public:
    virtual ~PrintingService() = default;

    virtual QCoro::Task<QList<PrinterInfo>> listPrinters() = 0;
    // True once the printing system has accepted the job.
    virtual QCoro::Task<bool> printPdf(PrinterInfo printer, QByteArray pdf, QString jobName) = 0;

    // Hands the job over and says how to follow it: the job's id, or 0 when there is nothing to
    // follow (the job is on paper as far as the service can tell). Throws PrintError when the
    // job was not accepted.
    virtual QCoro::Task<int> submitPdf(PrinterInfo printer, QByteArray pdf, QString jobName);
    // Where these jobs of the printer stand, in the same order.
    virtual QCoro::Task<QList<JobStatus>> jobStatuses(QString printerId, QList<int> jobIds);
    virtual QCoro::Task<PrinterStatus> printerStatus(QString printerId);
    // This user's jobs that have not ended yet.
    virtual QCoro::Task<QList<UnfinishedJob>> unfinishedJobs(QString printerId);
    // Cancels the job and waits until the printing system confirms that it ended; hands back
    // how it ended: Failed once cancelled before anything of it went to the printer, Unknown when
    // part of it may have, OnPaper when it had printed already.
    virtual QCoro::Task<JobState> cancelJob(QString printerId, int jobId);
    // Lets a paused printer print again. Throws PrintError when the printing system refuses
    // (the text says what an administrator can do).
    virtual QCoro::Task<void> resumePrinter(QString printerId);
};
