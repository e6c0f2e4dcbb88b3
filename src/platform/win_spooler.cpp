/*
 * Answers questions about a printer's queue and changes it through winspool calls. Each function
 * opens the printer by name and closes it on leaving, so no state is kept between calls. Reads
 * take two steps: a call without a buffer gives the size, and a second one fills a buffer of that
 * size. The status bits found there are interpreted by SpoolerStates, and cancel() relies on
 * jobStatus() before it deletes anything.
 */
#include "platform/win_spooler.h"

#ifdef Q_OS_WIN

#include "common/errors.h"
#include "platform/win_spooler_states.h"

#include <vector>
#include <windows.h>
#include <winspool.h>

namespace {

// An open printer handle, closed when done.
class Printer {
public:
    // Throws when the printer cannot be opened; the destructor then does not run, so
    // ClosePrinter() only gets handles that were opened.
    Printer(const QString& name, ACCESS_MASK access) {
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
        // A modifiable copy, because OpenPrinterW() takes a non-const name.
        std::wstring wide = name.toStdWString();
        if (!OpenPrinterW(wide.data(), &m_handle, &defaults))
            throw PrintError(QStringLiteral("The printer %1 cannot be opened (Windows error %2)")
                                 .arg(name)
                                 .arg(GetLastError()));
    }
    ~Printer() { ClosePrinter(m_handle); }
    // A copy would close the same handle twice.
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    HANDLE handle() const { return m_handle; }

private:
    HANDLE m_handle = nullptr;
};

// The printer's jobs as JOB_INFO_1W records.
std::vector<BYTE> jobsOf(const Printer& printer, DWORD* count) {
    // The text pointers in the records point into the returned buffer, so it must outlive them.
    // The buffer's size is in bytes and includes those texts; only `count` tells how many records
    // there are. A failed listing gives a count of 0.
    DWORD needed = 0;
    *count = 0;
    EnumJobsW(printer.handle(), 0, 0xFFFFFFFF, 1, nullptr, 0, &needed, count);
    std::vector<BYTE> buffer(needed);
    if (needed == 0 ||
        !EnumJobsW(printer.handle(), 0, 0xFFFFFFFF, 1, buffer.data(), needed, &needed, count))
        *count = 0;
    return buffer;
}

} // namespace

namespace WinSpooler {

int newestJobNamed(const QString& printerName, const QString& jobName) {
    const Printer printer(printerName, PRINTER_ACCESS_USE);
    DWORD count = 0;
    const std::vector<BYTE> buffer = jobsOf(printer, &count);
    const auto* jobs = reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
    // Several jobs can carry the same document name, and the highest number wins: of jobs 7 and 12
    // with that name, 12 is returned.
    int newest = 0;
    for (DWORD i = 0; i < count; ++i) {
        if (jobs[i].pDocument && QString::fromWCharArray(jobs[i].pDocument) == jobName)
            newest = std::max(newest, int(jobs[i].JobId));
    }
    return newest;
}

JobStatus jobStatus(const QString& printerName, int jobId) {
    const Printer printer(printerName, PRINTER_ACCESS_USE);
    DWORD needed = 0;
    GetJobW(printer.handle(), DWORD(jobId), 1, nullptr, 0, &needed);
    if (needed == 0)
        return JobStatus{jobId, JobState::OnPaper, {}};
    std::vector<BYTE> buffer(needed);
    // The job can leave the queue between the two calls, so a failure here is answered like a
    // missing job.
    if (!GetJobW(printer.handle(), DWORD(jobId), 1, buffer.data(), needed, &needed))
        return JobStatus{jobId, JobState::OnPaper, {}};
    return SpoolerStates::jobStatus(jobId,
                                    reinterpret_cast<const JOB_INFO_1W*>(buffer.data())->Status);
}

PrinterStatus printerStatus(const QString& printerName) {
    const Printer printer(printerName, PRINTER_ACCESS_USE);
    DWORD needed = 0;
    // Level 2 is the record that holds both Status and Attributes. Unlike in jobStatus(), a failed
    // read throws, as there is no state to assume for a printer.
    GetPrinterW(printer.handle(), 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    if (needed == 0 || !GetPrinterW(printer.handle(), 2, buffer.data(), needed, &needed))
        throw PrintError(QStringLiteral("The state of the printer %1 cannot be read (Windows "
                                        "error %2)")
                             .arg(printerName)
                             .arg(GetLastError()));
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    return SpoolerStates::printerStatus(info->Status, info->Attributes);
}

QList<UnfinishedJob> unfinishedJobs(const QString& printerName) {
    const Printer printer(printerName, PRINTER_ACCESS_USE);
    DWORD count = 0;
    const std::vector<BYTE> buffer = jobsOf(printer, &count);
    const auto* jobs = reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
    QList<UnfinishedJob> unfinished;
    for (DWORD i = 0; i < count; ++i) {
        const JobStatus status = SpoolerStates::jobStatus(int(jobs[i].JobId), jobs[i].Status);
        // Paused jobs and jobs with errors are included too, since SpoolerStates reports them as
        // Waiting unless another bit decides. A job without a document name gets an empty one.
        if (status.state == JobState::Waiting || status.state == JobState::Printing)
            unfinished.append(UnfinishedJob{
                int(jobs[i].JobId),
                jobs[i].pDocument ? QString::fromWCharArray(jobs[i].pDocument) : QString()});
    }
    return unfinished;
}

JobState cancel(const QString& printerName, int jobId) {
    // This also covers a job that is no longer listed, so cancelling it returns OnPaper and does
    // not throw.
    if (jobStatus(printerName, jobId).state == JobState::OnPaper)
        return JobState::OnPaper;
    const Printer printer(printerName, PRINTER_ACCESS_USE);
    // ERROR_INVALID_PARAMETER is not reported, as the job may have gone since the check above; the
    // result is then Failed as well.
    if (!SetJobW(printer.handle(), DWORD(jobId), 0, nullptr, JOB_CONTROL_DELETE) &&
        GetLastError() != ERROR_INVALID_PARAMETER)
        throw PrintError(QStringLiteral("Print job %1 on the printer %2 cannot be cancelled "
                                        "(Windows error %3)")
                             .arg(jobId)
                             .arg(printerName)
                             .arg(GetLastError()));
    // Failed is also the state SpoolerStates gives to a job being deleted.
    return JobState::Failed;
}

void resume(const QString& printerName) {
    // Resuming needs administer access, which an ordinary user may lack. A refused open and a
    // refused command both end in the message below, which tells the user what to do instead.
    try {
        const Printer printer(printerName, PRINTER_ACCESS_ADMINISTER);
        if (SetPrinterW(printer.handle(), 0, nullptr, PRINTER_CONTROL_RESUME))
            return;
    } catch (const PrintError&) {
    }
    throw PrintError(QStringLiteral("Windows did not let the station resume the printer %1. An "
                                    "administrator can resume it: Settings > Printers & "
                                    "scanners > %1 > Open print queue > Printer > untick "
                                    "\"Pause printing\".")
                         .arg(printerName));
}

} // namespace WinSpooler

#endif
