#pragma once

#include "services/history_entry.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// Failure of the history database: the file is corrupt, locked, unwritable, or a statement
// failed. The text names the file and the SQLite error; it never holds order values.
//
// `unusable` marks a file that no later attempt can use: damaged ("file is not a database",
// "database disk image is malformed", a failed quick_check), made by a newer station, or
// refusing the WAL journal. Any other failure (locked, busy, disk full, unwritable) may pass.
class HistoryDatabaseError : public std::runtime_error {
public:
    explicit HistoryDatabaseError(const QString& text, bool unusable = false)
        : std::runtime_error(text.toStdString()), m_unusable(unusable) {}
    QString text() const { return QString::fromStdString(what()); }
    bool unusable() const { return m_unusable; }

private:
    bool m_unusable;
};

// One order as received, for `HistoryDatabase::record`.
struct ReceivedOrder {
    QString sourceUrl;
    QString orderId;
    // The JSON object as the source sent it, compact.
    QString wire;
    QString customerName;
    QString customerTel;
    // When the order was placed; invalid when its "order_time" is missing or unreadable.
    QDateTime placedAt;
    // When the station first received the order, and when it first received this wire text (an
    // order that waited to be written); record()'s `now` when invalid.
    QDateTime firstSeenAt;
    QDateTime wireSince;
};

// The SQLite file of the order history, used synchronously on one thread through a connection
// of its own name. Every statement binds its values. Every operation throws HistoryDatabaseError
// on failure; a failed write leaves the file as it was (each write is one transaction).
class HistoryDatabase {
public:
    // Opens (creating it owner-only when missing) the file at `path` on the calling thread,
    // checks it with PRAGMA quick_check, switches to the WAL journal and brings the schema to
    // the current version. `busyTimeoutMs` is how long a statement waits for another writer's
    // lock before it fails.
    HistoryDatabase(const QString& path, const QString& connectionName, int busyTimeoutMs = 2000);
    // Opens an existing file for reading only, beside a station that may be writing it: nothing
    // is created, migrated or changed. Throws HistoryDatabaseError when there is no such file,
    // it is damaged, or it was made by a newer station.
    static std::unique_ptr<HistoryDatabase> openReadOnly(const QString& path,
                                                         const QString& connectionName);
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    static constexpr int schemaVersion = 4;

    // Inserts the orders that are new, rewrites those whose wire text changed (updated_at =
    // `now`) and leaves identical ones untouched. Orders the station first sees get
    // first_seen_at = `now` (or the order's own times, when set). One transaction. Answers how many
    // rows were inserted or rewritten.
    int record(const QList<ReceivedOrder>& orders, const QDateTime& now);

    enum class Event { Printed, Accepted, Completed };
    // Sets the event's time of one order unless it is set already. False when the order is
    // not in the history.
    bool mark(const QString& sourceUrl, const QString& orderId, Event event, const QDateTime& at);

    // When the order's receipt was first on paper; invalid when never, or when the order is not
    // in the history.
    QDateTime printedAt(const QString& sourceUrl, const QString& orderId);

    // Every order placed on `day` (local time; orders without a readable placing time count on
    // the day the station first saw them), oldest first.
    QList<HistoryEntry> ordersOfDay(const QDate& day);
    // Orders of every day whose customer name, phone or order id contains `text` (case does
    // not matter for ASCII letters, nor case and accents in names: "zoe" finds "Zoë"; a phone
    // also matches on its digits alone), newest first, at most `limit`. Empty text finds
    // nothing.
    QList<HistoryEntry> search(const QString& text, int limit);
    // How many orders search() finds for `text` with no limit.
    int countMatches(const QString& text);
    // The same count in parts: `goOn` is asked between them, and once it answers false the count
    // stops and answers nothing. A part reads countPartRows orders, or finds countPartMatches
    // through the index.
    std::optional<int> countMatches(const QString& text, const std::function<bool()>& goOn);
    static constexpr int countPartRows = 4096;
    static constexpr int countPartMatches = 256;
    // (The search and the counts find a text of 3 characters or more through a trigram index
    // of those columns, a shorter one by reading the orders.)

    // Every order placed from `first` to `last` (both included), as ordersOfDay orders them.
    QList<HistoryEntry> ordersOfDays(const QDate& first, const QDate& last);

    // Removes the customer's name, phone, address and note from every order placed (first seen,
    // when the placing time does not read) before `before` and not cleared yet; the figures
    // (ids, times, totals, payment, status) stay, the search index follows. One transaction.
    // Answers how many orders were cleared.
    int removePersonalDetails(const QDateTime& before, const QDateTime& now);
    // The orders of one customer: with a phone, those whose phone has its digits, and those
    // without a phone whose name reads as `name` (case, accents and surrounding spaces aside);
    // without a phone, those whose name reads as `name`. Another customer of the same name with
    // a phone of their own is left alone. Empty name and phone find nothing.
    int customerOrderCount(const QString& name, const QString& tel);
    // Removes the customer's details, as removePersonalDetails does, from the orders
    // customerOrderCount counts. Answers how many orders were cleared.
    int eraseCustomer(const QString& name, const QString& tel, const QDateTime& now);

    int version();

private:
    struct ReadOnly {};
    HistoryDatabase(const QString& path, const QString& connectionName, ReadOnly);
    // Clears the personal values of the orders meeting `where`; one transaction.
    int clearPersonal(const QString& where, QVariantList values, const QDateTime& now);
    static QString customer(const QString& name, const QString& tel, QVariantList& values);
    QSqlDatabase db() const;
    void migrate();
    // Brings the schema one version up, in one transaction; false when it is up to date.
    bool migrateOneStep();
    // Fills the name keys of the rows stored before they were kept.
    void fillNameKeys();
    QList<HistoryEntry> select(const QString& from, const QString& where,
                               const QVariantList& values, const QString& order);
    // The condition an order matching `text` (non-empty, trimmed) meets, its values appended to
    // `values`.
    static QString matching(const QString& text, QVariantList& values);
    // The same condition, with the orders to check found through the search index when it
    // serves `text`.
    static QString found(const QString& text, QVariantList& values);

    QString m_path;
    QString m_connectionName;
};
