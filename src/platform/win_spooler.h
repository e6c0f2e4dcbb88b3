#pragma once

#include "platform/printing_service.h"

// The Windows print spooler, asked directly (winspool): the jobs of a printer by their document
// name, a job's and a printer's status (read through SpoolerStates), cancelling a job and
// resuming a paused printer. Blocking calls for the print worker thread; failures throw
// PrintError. Windows only: on other systems this file compiles to nothing.
#ifdef Q_OS_WIN
namespace WinSpooler {

// The newest job of the printer whose document is `jobName`; 0 when the spooler lists none (it
// drops a job once printed).
int newestJobNamed(const QString& printer, const QString& jobName);
// A job the spooler no longer lists is taken as printed.
JobStatus jobStatus(const QString& printer, int jobId);
PrinterStatus printerStatus(const QString& printer);
QList<UnfinishedJob> unfinishedJobs(const QString& printer);
// Deletes the job unless it has printed; hands back how it ended.
JobState cancel(const QString& printer, int jobId);
void resume(const QString& printer);

} // namespace WinSpooler
#endif
