#pragma once

#include <QString>
#include <QThreadPool>

// The one background thread on which the printing adapters make their blocking calls: jobs run
// one at a time, in the order they were started, so receipts reach the printer in order and the
// UI thread never waits for a printer.
QThreadPool* printWorker();

// What a blocking printing call hands back to the UI thread: its value, or the text of its
// failure (empty on success).
template <typename T> struct PrintOutcome {
    T value{};
    QString error;
};
