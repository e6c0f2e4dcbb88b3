#pragma once

#include "common/clock.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

// How a part of the station is doing, as its light shows it.
enum class HealthLevel {
    Fine,    // green: the last attempt worked (or nothing was tried yet)
    Failing, // amber: the last attempt failed
    Down,    // red: failing for longer than two poll intervals, or refused outright
};

// One watched part: a source, the printer, the alert sound or the automatic accept.
struct HealthRecord {
    std::optional<QDateTime> lastSuccess;
    std::optional<QDateTime> failingSince; // first failure of the current run of failures
    QString problem;                       // plain words for staff; empty while fine
    bool refused = false;                  // a failure that does not heal by waiting
};

struct SourceHealth {
    QString baseUrl;
    HealthRecord record;
};

// The station's own health: every source, the printer and the alert sound. Parts report what
// happened; the lights and the panel read it back. Lives as long as the main layout, so it
// survives page switches. UI thread only.
class StationHealth : public QObject {
    Q_OBJECT

public:
    StationHealth(std::shared_ptr<const Clock> clock, std::chrono::milliseconds pollInterval,
                  QObject* parent = nullptr);

    void sourceSucceeded(const QString& baseUrl);
    void sourceFailed(const QString& baseUrl, const QString& problem);
    // The source refused its token: red until a poll of it succeeds again.
    void sourceLoginRefused(const QString& baseUrl,
                            const QString& problem = QStringLiteral("Login refused"));
    // Sources no longer saved are dropped from the report.
    void keepSources(const QList<QString>& baseUrls);

    void printerSucceeded();
    // A receipt was handed to the printer: failures of earlier requests are over. Leaves the last
    // receipt's time as it is (that is the time a receipt reached paper, printerSucceeded()).
    void printerReachable();
    // A receipt reached paper: the last receipt's time. A failure that does not heal by waiting
    // (the ledger) stays until a clean print clears it.
    void receiptOnPaper();
    void printerFailed(const QString& cause);
    // What following the receipts shows of the printer now (its state, the tickets that wait):
    // the printer light is the worse of this and the last print request's outcome.
    void setPrinterCondition(HealthLevel level, const QString& problem);
    // A line worth telling about the receipts (one printed on the backup printer); empty for none.
    void setPrinterNote(const QString& note);
    // The printed-order ledger could not be written: red until the next clean print.
    void ledgerWriteFailed(const QString& cause);

    void soundPlayable();
    // The alert cannot be heard: red at once (a new order could go unnoticed).
    void soundFailed(const QString& cause);

    // An order the station was set to accept by itself could not be (staff must accept it).
    void autoAcceptFailed(const QString& problem);
    // An automatic accept held at the source.
    void autoAcceptSucceeded();

    HealthLevel sourcesLevel() const; // the worst source; Fine with no source reported
    HealthLevel printerLevel() const;
    HealthLevel soundLevel() const;
    HealthLevel autoAcceptLevel() const;
    HealthLevel levelOf(const HealthRecord& record) const;

    const QList<SourceHealth>& sources() const { return m_sources; }
    const HealthRecord& printer() const { return m_printer; }
    // The printer's state as followed (Fine and empty while all is well).
    HealthLevel printerConditionLevel() const { return m_printerConditionLevel; }
    const QString& printerCondition() const { return m_printerCondition; }
    const QString& printerNote() const { return m_printerNote; }
    const HealthRecord& sound() const { return m_sound; }
    const HealthRecord& autoAccept() const { return m_autoAccept; }
    std::chrono::milliseconds pollInterval() const { return m_pollInterval; }
    std::shared_ptr<const Clock> clock() const { return m_clock; }

signals:
    void changed();

private:
    SourceHealth& sourceRecord(const QString& baseUrl);
    void succeed(HealthRecord& record);
    void fail(HealthRecord& record, const QString& problem, bool refused);

    std::shared_ptr<const Clock> m_clock;
    std::chrono::milliseconds m_pollInterval;
    QList<SourceHealth> m_sources;
    HealthRecord m_printer;
    HealthLevel m_printerConditionLevel = HealthLevel::Fine;
    QString m_printerCondition;
    QString m_printerNote;
    HealthRecord m_sound;
    HealthRecord m_autoAccept;
};
