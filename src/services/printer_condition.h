#pragma once

#include "platform/printing_service.h"
#include "services/station_health.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>

// How long a ticket may wait for paper before the printer light turns amber, and then red (a
// ticket that waits that long moves to the backup printer, when there is one).
struct TicketTimings {
    std::chrono::milliseconds late{30000};
    std::chrono::milliseconds stuck{90000};
    // How often the printer and the waiting tickets are read while a ticket waits.
    std::chrono::milliseconds follow{3000};
};

// What the printer light shows and the words beside it (empty while all is well).
struct PrinterCondition {
    HealthLevel level = HealthLevel::Fine;
    QString problem;

    bool operator==(const PrinterCondition&) const = default;
};

// What the tickets of a printer add to its state.
struct TicketsWaiting {
    int waiting = 0;                      // not on paper yet, not failed
    std::optional<QDateTime> oldestSince; // when the oldest of them was handed over
    int failed = 0;                       // failed, not printed again or cancelled yet
    QString firstFailure;                 // "Receipt for order 1043 did not print: ..."
};

// The light of the printer `name` from its reported state (nullopt with the reason in
// `statusError` when it could not be read) and its tickets, at `now`. Red: paused or not
// accepting jobs, a reason that stops printing (out of paper, jammed, cover open, offline), a
// failed ticket, or a ticket waiting longer than timings.stuck. Amber: a ticket waiting longer
// than timings.late, a warning such as paper low, or a state that cannot be read.
PrinterCondition printerCondition(const QString& name, const std::optional<PrinterStatus>& status,
                                  const QString& statusError, const TicketsWaiting& tickets,
                                  const QDateTime& now, const TicketTimings& timings);
