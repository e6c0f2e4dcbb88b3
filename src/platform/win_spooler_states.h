#pragma once

#include "platform/printing_service.h"

#include <cstdint>

// The Windows print spooler's words for a job and a printer (the Status of JOB_INFO_1 and the
// Status and Attributes of PRINTER_INFO_2, winspool.h), mapped onto the states the station
// follows. Plain values, no Windows headers: built and tested on every system.
namespace SpoolerStates {

// JOB_STATUS_* bits.
enum JobBits : std::uint32_t {
    JobPaused = 0x1,
    JobError = 0x2,
    JobDeleting = 0x4,
    JobSpooling = 0x8,
    JobPrinting = 0x10,
    JobOffline = 0x20,
    JobPaperOut = 0x40,
    JobPrinted = 0x80,
    JobDeleted = 0x100,
    JobBlockedDevq = 0x200,
    JobUserIntervention = 0x400,
    JobRestart = 0x800,
    JobComplete = 0x1000,
};

// PRINTER_STATUS_* bits.
enum PrinterBits : std::uint32_t {
    PrinterPaused = 0x1,
    PrinterError = 0x2,
    PrinterPendingDeletion = 0x4,
    PrinterPaperJam = 0x8,
    PrinterPaperOut = 0x10,
    PrinterPaperProblem = 0x40,
    PrinterOffline = 0x80,
    PrinterBusy = 0x200,
    PrinterPrinting = 0x400,
    PrinterNotAvailable = 0x1000,
    PrinterProcessing = 0x4000,
    PrinterTonerLow = 0x20000,
    PrinterUserIntervention = 0x100000,
    PrinterDoorOpen = 0x400000,
};

// PRINTER_ATTRIBUTE_WORK_OFFLINE: "Use printer offline" is ticked.
constexpr std::uint32_t workOfflineAttribute = 0x400;

// A job the spooler still lists. A job it no longer lists has left the queue: the spooler drops
// printed jobs unless told to keep them, so the adapter takes a missing job as on paper.
// Errors, offline and paper out leave the job waiting: the spooler tries again, as CUPS does.
JobStatus jobStatus(int jobId, std::uint32_t status);
PrinterStatus printerStatus(std::uint32_t status, std::uint32_t attributes);

} // namespace SpoolerStates
