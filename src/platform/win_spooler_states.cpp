/*
 * Reduces spooler bit masks to one job state, or to a printer state with a list of reasons.
 * Several bits can be set at once, so the order of the tests decides which one counts. Both
 * functions depend on their arguments alone.
 */
#include "platform/win_spooler_states.h"

namespace SpoolerStates {

JobStatus jobStatus(int jobId, std::uint32_t status) {
    // Printed comes first: 0x90 (printed and printing) is OnPaper, while 0x14 (printing and
    // deleting) is Failed.
    if (status & (JobPrinted | JobComplete))
        return JobStatus{jobId, JobState::OnPaper, {}};
    if (status & (JobDeleting | JobDeleted))
        return JobStatus{jobId, JobState::Failed, QStringLiteral("Cancelled in the print spooler")};
    if (status & JobPrinting)
        return JobStatus{jobId, JobState::Printing, {}};
    return JobStatus{jobId, JobState::Waiting, {}};
}

PrinterStatus printerStatus(std::uint32_t status, std::uint32_t attributes) {
    PrinterStatus printer;
    // Paused outranks printing: 0x411 gives Stopped with "paused" and "media-empty-error".
    if (status & PrinterPaused) {
        printer.state = PrinterStatus::State::Stopped;
        printer.reasons.append(QStringLiteral("paused"));
    } else if (status & (PrinterPrinting | PrinterProcessing | PrinterBusy)) {
        printer.state = PrinterStatus::State::Printing;
    }
    printer.acceptingJobs = !(status & PrinterPendingDeletion);
    if (status & PrinterPaperOut)
        printer.reasons.append(QStringLiteral("media-empty-error"));
    if (status & PrinterPaperJam)
        printer.reasons.append(QStringLiteral("media-jam-error"));
    if (status & PrinterDoorOpen)
        printer.reasons.append(QStringLiteral("door-open-error"));
    if ((status & (PrinterOffline | PrinterNotAvailable)) || (attributes & workOfflineAttribute))
        printer.reasons.append(QStringLiteral("offline-report"));
    if (status & PrinterPaperProblem)
        printer.reasons.append(QStringLiteral("media-problem-error"));
    if (status & PrinterUserIntervention)
        printer.reasons.append(QStringLiteral("needs-attention-error"));
    if (status & PrinterTonerLow)
        printer.reasons.append(QStringLiteral("toner-low-warning"));
    // The general error bit is named only when nothing above explains it: 0xA gives just
    // "media-jam-error".
    if ((status & PrinterError) && printer.reasons.isEmpty())
        printer.reasons.append(QStringLiteral("other-error"));
    return printer;
}

} // namespace SpoolerStates
