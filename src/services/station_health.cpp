/*
 * Records the outcome of each attempt the station reports and turns the records into levels when
 * asked. Sources, printer, sound and automatic accept share one pair of transitions, succeed() and
 * fail(), and one rule, levelOf(). The printer also has a condition and a note, stored apart from
 * its record, so a successful print does not clear them. Levels are computed on reading and not
 * stored, while changed() is emitted when a record, the condition or the note is updated or a
 * source is dropped.
 */
#include "services/station_health.h"

#include <algorithm>

StationHealth::StationHealth(std::shared_ptr<const Clock> clock,
                             std::chrono::milliseconds pollInterval, QObject* parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : Clock::system()),
      m_pollInterval(pollInterval) {}

void StationHealth::sourceSucceeded(const QString& baseUrl) {
    succeed(sourceRecord(baseUrl).record);
}

void StationHealth::sourceFailed(const QString& baseUrl, const QString& problem) {
    fail(sourceRecord(baseUrl).record, problem, false);
}

void StationHealth::sourceLoginRefused(const QString& baseUrl, const QString& problem) {
    fail(sourceRecord(baseUrl).record, problem, true);
}

void StationHealth::keepSources(const QList<QString>& baseUrls) {
    const auto removed = m_sources.removeIf(
        [&](const SourceHealth& source) { return !baseUrls.contains(source.baseUrl); });
    if (removed > 0)
        emit changed();
}

void StationHealth::printerSucceeded() {
    succeed(m_printer);
}

// With no run of failures there is nothing to end, so no signal goes out. Otherwise this clears
// what succeed() clears but leaves lastSuccess alone.
void StationHealth::printerReachable() {
    if (!m_printer.failingSince)
        return;
    m_printer.failingSince.reset();
    m_printer.problem.clear();
    m_printer.refused = false;
    emit changed();
}

void StationHealth::receiptOnPaper() {
    // While a refusal stands only the time moves: failingSince, problem and refused stay, so
    // levelOf() still answers Down.
    if (m_printer.refused) {
        m_printer.lastSuccess = m_clock->now();
        emit changed();
        return;
    }
    succeed(m_printer);
}

void StationHealth::printerFailed(const QString& cause) {
    fail(m_printer, cause, false);
}

void StationHealth::setPrinterCondition(HealthLevel level, const QString& problem) {
    if (level == m_printerConditionLevel && problem == m_printerCondition)
        return;
    m_printerConditionLevel = level;
    m_printerCondition = problem;
    emit changed();
}

void StationHealth::setPrinterNote(const QString& note) {
    if (note == m_printerNote)
        return;
    m_printerNote = note;
    emit changed();
}

void StationHealth::ledgerWriteFailed(const QString& cause) {
    fail(m_printer, cause, true);
}

void StationHealth::soundPlayable() {
    succeed(m_sound);
}

void StationHealth::soundFailed(const QString& cause) {
    fail(m_sound, cause, true);
}

HealthLevel StationHealth::sourcesLevel() const {
    HealthLevel worst = HealthLevel::Fine;
    // std::max works on the levels because HealthLevel is declared from best to worst; reordering
    // its values would break this and printerLevel().
    for (const SourceHealth& source : m_sources)
        worst = std::max(worst, levelOf(source.record));
    return worst;
}

void StationHealth::autoAcceptFailed(const QString& problem) {
    fail(m_autoAccept, problem, false);
}

void StationHealth::autoAcceptSucceeded() {
    succeed(m_autoAccept);
}

HealthLevel StationHealth::autoAcceptLevel() const {
    return levelOf(m_autoAccept);
}

HealthLevel StationHealth::printerLevel() const {
    return std::max(levelOf(m_printer), m_printerConditionLevel);
}

HealthLevel StationHealth::soundLevel() const {
    return levelOf(m_sound);
}

HealthLevel StationHealth::levelOf(const HealthRecord& record) const {
    if (!record.failingSince)
        return HealthLevel::Fine;
    if (record.refused)
        return HealthLevel::Down;
    // The age is taken at the time of the call, so a record can pass from Failing to Down with no
    // changed() signal. With a poll interval of 10 s, a failure 20 s old is still Failing and one
    // of 20.001 s is Down.
    const qint64 failingMs = record.failingSince->msecsTo(m_clock->now());
    return failingMs > 2 * m_pollInterval.count() ? HealthLevel::Down : HealthLevel::Failing;
}

// Finds the record by exact address or appends a new one, which is Fine until a failure is
// reported. The reference points into m_sources, so use it before the list changes again.
SourceHealth& StationHealth::sourceRecord(const QString& baseUrl) {
    for (SourceHealth& source : m_sources) {
        if (source.baseUrl == baseUrl)
            return source;
    }
    m_sources.append(SourceHealth{baseUrl, {}});
    return m_sources.last();
}

void StationHealth::succeed(HealthRecord& record) {
    record.lastSuccess = m_clock->now();
    record.failingSince.reset();
    record.problem.clear();
    record.refused = false;
    emit changed();
}

void StationHealth::fail(HealthRecord& record, const QString& problem, bool refused) {
    // Only the first failure of a run sets the time; moving it on each failure would keep the age
    // from ever reaching the Down limit under regular polling.
    if (!record.failingSince)
        record.failingSince = m_clock->now();
    record.problem = problem;
    // A refusal outlasts later plain failures: after sourceLoginRefused(), a sourceFailed()
    // replaces the text but the level stays Down.
    record.refused = record.refused || refused;
    emit changed();
}
