#pragma once

#include <QString>
#include <memory>

class LogFile;

// Writes one line to standard output and, once a log file is set, to the log file as well.
void printDiagnostic(const QString& line);

// Sets the log file that every diagnostic also goes to (null: standard output only), and routes
// Qt's own messages (qWarning, qCritical, ...) there too: they keep going to standard error as
// before and are written to the log with their level. Called once at start-up by the station.
void setDiagnosticsLog(std::shared_ptr<LogFile> log);
