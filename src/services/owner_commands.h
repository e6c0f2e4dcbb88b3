#pragma once

#include <QString>

// A command of the owner's scripts, run without a window instead of the station:
// `--export-day DATE --to FILE.csv` or `--day-report DATE --to FILE.pdf`.
struct OwnerCommand {
    enum class Kind { ExportDay, DayReport };

    Kind kind = Kind::ExportDay;
    QString day;    // as given; YYYY-MM-DD is expected
    QString target; // the file to write
    // What is wrong with the command line itself (both commands, no --to ...); empty when fine.
    QString error;
};

namespace OwnerCommands {

// Runs the command against the order history at `historyPath`, read through a read-only
// connection of its own (a running station is not disturbed), and writes the file whole or not
// at all. Says what was written on standard output and what went wrong on standard error.
// Answers the exit status: 0 when written, 2 for a bad command line or date, 1 when the history
// cannot be read or the file cannot be written.
int run(const OwnerCommand& command, const QString& historyPath);

} // namespace OwnerCommands
