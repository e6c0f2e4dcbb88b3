#pragma once

#include <QString>
#include <memory>

class LogFile;

// Writes one line to standard output and, once a log file is set, to the log file as well.
void printDiagnostic(const QString& line);

// Writes `line` to standard output as it is, and `logLine` (the same line with its context: the
// shop, the order, the status) to the log file. Standard output keeps its fixed texts; the log
// names what they speak of.
void printDiagnostic(const QString& line, const QString& logLine);

// A text (a password, a webhook URL with its token) that never reaches the log file from now on.
void hideInLog(const QString& text);

// Writes one line to the log file only (nothing when no log file is set).
void logDiagnostic(const QString& line);

// Sets the log file that every diagnostic also goes to (null: standard output only), and routes
// Qt's own messages (qWarning, qCritical, ...) there too: they keep going to standard error as
// before and are written to the log with their level. Called once at start-up by the station.
void setDiagnosticsLog(std::shared_ptr<LogFile> log);
