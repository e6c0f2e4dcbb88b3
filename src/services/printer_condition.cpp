/*
 * Reduces the printer's reported state and its tickets to one light level and one text. Evidence
 * is offered to a Finding in a fixed order: state, reasons, failed tickets, then waiting time.
 * Only a strictly worse level replaces what is held, so that order decides whose words win between
 * equals. Nothing is kept between calls, and the time comes in as an argument.
 */
#include "services/printer_condition.h"

#include "common/date_time.h"

#include <algorithm>
#include <array>

namespace {

struct KnownReason {
    const char* keyword; // without the -error, -warning or -report suffix
    HealthLevel level;
    const char* words; // after "Printer 'name' "
};

// The keyword alone sets the level, whatever the suffix: media-low-error is still only Failing.
// The array size is written out and has to grow with a new row.
constexpr std::array<KnownReason, 14> knownReasons{{
    {"paused", HealthLevel::Down, "is paused"},
    {"media-empty", HealthLevel::Down, "is out of paper"},
    {"media-needed", HealthLevel::Down, "needs paper"},
    {"media-jam", HealthLevel::Down, "has a paper jam"},
    {"door-open", HealthLevel::Down, "has its cover open"},
    {"cover-open", HealthLevel::Down, "has its cover open"},
    {"offline", HealthLevel::Down, "is offline"},
    {"shutdown", HealthLevel::Down, "is switched off"},
    {"media-problem", HealthLevel::Down, "has a paper problem"},
    {"toner-low", HealthLevel::Failing, "is low on toner"},
    {"needs-attention", HealthLevel::Down, "needs attention"},
    {"other", HealthLevel::Down, "reports a fault"},
    {"media-low", HealthLevel::Failing, "is low on paper"},
    // A receipt printer reached directly that gives no status answer.
    {"not-answering", HealthLevel::Down, "does not answer"},
}};

// Removes at most one suffix: media-empty-error becomes media-empty, and a reason without one
// comes back unchanged.
QString withoutSuffix(const QString& reason) {
    for (const char* suffix : {"-error", "-warning", "-report"}) {
        if (reason.endsWith(QLatin1String(suffix)))
            return reason.chopped(static_cast<qsizetype>(qstrlen(suffix)));
    }
    return reason;
}

struct Finding {
    HealthLevel level = HealthLevel::Fine;
    QString words;

    // Relies on HealthLevel rising from Fine through Failing to Down. A stopped printer that also
    // reports media-empty keeps the words "is paused", since both are Down.
    void raise(HealthLevel newLevel, const QString& newWords) {
        if (newLevel > level) {
            level = newLevel;
            words = newWords;
        }
    }
};

} // namespace

PrinterCondition printerCondition(const QString& name, const std::optional<PrinterStatus>& status,
                                  const QString& statusError, const TicketsWaiting& tickets,
                                  const QDateTime& now, const TicketTimings& timings) {
    const QString printer =
        name.isEmpty() ? QStringLiteral("The printer") : QStringLiteral("Printer '%1'").arg(name);
    Finding finding;
    if (!status) {
        // A failed or long waiting ticket can still raise this to Down. Both texts go into one arg
        // call, so a "%2" inside the printer's name is not taken for a placeholder.
        finding.raise(HealthLevel::Failing,
                      QStringLiteral("%1 cannot be checked: %2").arg(printer, statusError));
    } else {
        if (status->state == PrinterStatus::State::Stopped)
            finding.raise(HealthLevel::Down, printer + QStringLiteral(" is paused"));
        if (!status->acceptingJobs)
            finding.raise(HealthLevel::Down, printer + QStringLiteral(" does not accept receipts"));
        for (const QString& reason : status->reasons) {
            const QString keyword = withoutSuffix(reason);
            const auto known =
                std::find_if(knownReasons.begin(), knownReasons.end(), [&](const KnownReason& k) {
                    return keyword == QLatin1String(k.keyword);
                });
            // An unknown reason falls back on its suffix; with -report or no suffix it changes
            // nothing.
            if (known != knownReasons.end())
                finding.raise(known->level,
                              printer + QLatin1Char(' ') + QLatin1String(known->words));
            else if (reason.endsWith(QLatin1String("-error")))
                finding.raise(HealthLevel::Down,
                              QStringLiteral("%1 reports a fault: %2").arg(printer, keyword));
            else if (reason.endsWith(QLatin1String("-warning")))
                finding.raise(HealthLevel::Failing,
                              QStringLiteral("%1 reports: %2").arg(printer, keyword));
        }
    }
    if (tickets.failed > 0)
        finding.raise(HealthLevel::Down, tickets.firstFailure);

    QString waitingWords;
    if (tickets.waiting > 0 && tickets.oldestSince) {
        // With the default limits a wait of 45 s is Failing, and so is one of exactly 90 s; Down
        // starts above that. A clock set back makes the wait negative, which counts as Fine.
        const qint64 waitedMs = tickets.oldestSince->msecsTo(now);
        const HealthLevel level = waitedMs > timings.stuck.count()  ? HealthLevel::Down
                                  : waitedMs > timings.late.count() ? HealthLevel::Failing
                                                                    : HealthLevel::Fine;
        // Built even while the wait itself is Fine, so that another problem, such as a paper jam,
        // also tells how many receipts are waiting.
        waitingWords =
            QStringLiteral("%1 %2 waiting since %3")
                .arg(tickets.waiting)
                .arg(tickets.waiting == 1 ? QStringLiteral("receipt") : QStringLiteral("receipts"),
                     formatClockTime(tickets.oldestSince->toLocalTime().time()));
        if (level != HealthLevel::Fine) {
            // The printing system's own words say why, when it has any.
            const QString message = status ? status->message : QString();
            finding.raise(level,
                          message.isEmpty()
                              ? QStringLiteral("%1 has not printed").arg(printer)
                              : QStringLiteral("%1 does not answer: %2").arg(printer, message));
        }
    }
    // A short wait alone shows nothing: its words are dropped here.
    if (finding.level == HealthLevel::Fine)
        return {};
    QString problem = finding.words;
    if (!waitingWords.isEmpty()) {
        // A failure text or the printing system's message may already end in a full stop.
        if (!problem.endsWith(QLatin1Char('.')))
            problem += QLatin1Char('.');
        problem += QLatin1Char(' ') + waitingWords;
    }
    return {finding.level, problem};
}
