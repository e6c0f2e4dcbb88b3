/*
 * Turns the station's health records into titled entries with a level and plain sentences for
 * staff. healthReport() reads the clock once and gives that time to the helpers that show times,
 * so the whole report agrees on what "today" is. Each helper takes its record from StationHealth
 * and words it; nothing is stored or changed here.
 */
#include "services/health_report.h"

#include "common/date_time.h"

#include <optional>

namespace {

// Both times are converted to local time before their dates are compared, so the day changes at
// local midnight: at 00:05, a time of 23:55 ten minutes earlier already carries its date.
QString timeText(const QDateTime& time, const QDateTime& now) {
    const QDateTime local = time.toLocalTime();
    const QString clock = formatClockTime(local.time());
    if (local.date() == now.toLocalTime().date())
        return clock;
    return formatShortDate(local.date()) + QLatin1Char(' ') + clock;
}

HealthReportEntry sourceEntry(const StationHealth& health, const SourceHealth& source,
                              const QDateTime& now) {
    const HealthRecord& record = source.record;
    HealthReportEntry entry{source.baseUrl, health.levelOf(record), {}};
    // Both values go into one arg() call, so a "%2" inside the problem text is not taken for a
    // placeholder. A failing source can still have a last success, hence the separate test below.
    if (record.failingSince) {
        // The entry is headed by the source: the line does not name it again.
        entry.lines.append(
            QStringLiteral("%1 since %2").arg(record.problem, timeText(*record.failingSince, now)));
    }
    if (record.lastSuccess)
        entry.lines.append(
            QStringLiteral("Last successful check at %1").arg(timeText(*record.lastSuccess, now)));
    else
        entry.lines.append(QStringLiteral("Not reached yet since the station started"));
    return entry;
}

// The level comes from printerLevel() and not from levelOf(record) as for the other entries. The
// condition and the note are independent of the record, so up to four lines can appear, and the
// line about the last receipt is there in every case.
HealthReportEntry printerEntry(const StationHealth& health, const QDateTime& now) {
    const HealthRecord& record = health.printer();
    HealthReportEntry entry{QStringLiteral("Printer"), health.printerLevel(), {}};
    if (!health.printerCondition().isEmpty())
        entry.lines.append(health.printerCondition());
    if (record.failingSince)
        entry.lines.append(QStringLiteral("Failing since %1: %2")
                               .arg(timeText(*record.failingSince, now), record.problem));
    if (record.lastSuccess)
        entry.lines.append(
            QStringLiteral("Last receipt printed at %1").arg(timeText(*record.lastSuccess, now)));
    else
        entry.lines.append(QStringLiteral("No receipt printed yet"));
    if (!health.printerNote().isEmpty())
        entry.lines.append(health.printerNote());
    return entry;
}

// Only failingSince decides the wording, so a sound with no failure on record reads as able to
// play, even if it has no success on record either.
HealthReportEntry soundEntry(const StationHealth& health) {
    const HealthRecord& record = health.sound();
    HealthReportEntry entry{QStringLiteral("Alert sound"), health.levelOf(record), {}};
    if (record.failingSince) {
        entry.lines.append(QStringLiteral("The alert sound cannot play: %1").arg(record.problem));
        entry.lines.append(QStringLiteral("New orders flash on screen instead"));
    } else {
        entry.lines.append(QStringLiteral("The alert sound can play"));
    }
    return entry;
}

// Only once automatic accept has been tried: whether staff must accept by hand.
std::optional<HealthReportEntry> autoAcceptEntry(const StationHealth& health,
                                                 const QDateTime& now) {
    const HealthRecord& record = health.autoAccept();
    // A record with neither time means nothing has been tried, and the entry is left out instead
    // of showing a light for it.
    if (!record.failingSince && !record.lastSuccess)
        return std::nullopt;
    HealthReportEntry entry{QStringLiteral("Automatic accept"), health.levelOf(record), {}};
    if (record.failingSince) {
        entry.lines.append(QStringLiteral("Failing since %1: %2")
                               .arg(timeText(*record.failingSince, now), record.problem));
        entry.lines.append(QStringLiteral("Accept that order by hand"));
    }
    // There is no "not yet" line here: without a success the record must be failing, and the lines
    // above already say so.
    if (record.lastSuccess)
        entry.lines.append(
            QStringLiteral("Last order accepted at %1").arg(timeText(*record.lastSuccess, now)));
    return entry;
}

} // namespace

QList<HealthReportEntry> healthReport(const StationHealth& health) {
    const QDateTime now = health.clock()->now();
    QList<HealthReportEntry> report;
    for (const SourceHealth& source : health.sources())
        report.append(sourceEntry(health, source, now));
    // Keeps the panel from lacking a source entry before the first check; the level is Fine
    // because nothing has failed yet.
    if (health.sources().isEmpty())
        report.append({QStringLiteral("Order sources"),
                       HealthLevel::Fine,
                       {QStringLiteral("Waiting for the first check")}});
    report.append(printerEntry(health, now));
    // Placed between printer and sound, and absent until automatic accept has a result.
    if (const std::optional<HealthReportEntry> accept = autoAcceptEntry(health, now))
        report.append(*accept);
    report.append(soundEntry(health));
    return report;
}

QString healthLevelName(HealthLevel level) {
    switch (level) {
    case HealthLevel::Fine:
        return QStringLiteral("Fine");
    case HealthLevel::Failing:
        return QStringLiteral("Failing");
    case HealthLevel::Down:
        return QStringLiteral("Down");
    }
    // Reached only by a value outside the three levels, which gives an empty name.
    return {};
}
