#include "services/history_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The columns of orders that searches look in, as the search index holds them.
const QStringList& searchedColumns() {
    static const QStringList columns{QStringLiteral("customer_name"), QStringLiteral("name_key"),
                                     QStringLiteral("customer_tel"), QStringLiteral("tel_digits"),
                                     QStringLiteral("order_id")};
    return columns;
}

QString searchedValuesOf(const QString& row) {
    QStringList values;
    for (const QString& column : searchedColumns())
        values.append(row + QLatin1Char('.') + column);
    return values.join(QLatin1String(", "));
}

// A trigger's statement that adds the searched values of `row` ("new" or "old") to the search
// index.
QString searchIndexAdd(const QString& row) {
    return QStringLiteral("INSERT INTO orders_search (rowid, %1) VALUES (%2.rowid, %3);")
        .arg(searchedColumns().join(QLatin1String(", ")), row, searchedValuesOf(row));
}

// A trigger's statement that takes the searched values of `row` out of the search index (they
// must be the values it was given).
QString searchIndexRemove(const QString& row) {
    return QStringLiteral("INSERT INTO orders_search (orders_search, rowid, %1)"
                          " VALUES ('delete', %2.rowid, %3);")
        .arg(searchedColumns().join(QLatin1String(", ")), row, searchedValuesOf(row));
}

// Triggers run only when one of the searched values changes: most rewrites of an order change
// its status alone.
QString searchedValuesChanged() {
    QStringList changes;
    for (const QString& column : searchedColumns())
        changes.append(QStringLiteral("old.%1 IS NOT new.%1").arg(column));
    return changes.join(QLatin1String(" OR "));
}

// Each entry brings the schema from its index to the next version, in one transaction.
const QList<QStringList>& migrations() {
    static const QList<QStringList> steps{
        {
            QStringLiteral("CREATE TABLE orders ("
                           " source_url TEXT NOT NULL,"
                           " order_id TEXT NOT NULL,"
                           " wire TEXT NOT NULL,"
                           " customer_name TEXT NOT NULL DEFAULT '',"
                           " customer_tel TEXT NOT NULL DEFAULT '',"
                           " tel_digits TEXT NOT NULL DEFAULT '',"
                           " placed_at INTEGER,"
                           " report_day TEXT NOT NULL,"
                           " first_seen_at INTEGER NOT NULL,"
                           " updated_at INTEGER NOT NULL,"
                           " printed_at INTEGER,"
                           " accepted_at INTEGER,"
                           " completed_at INTEGER,"
                           " PRIMARY KEY (source_url, order_id))"),
            QStringLiteral("CREATE INDEX orders_by_day ON orders (report_day)"),
        },
        {
            // The name as searches compare it (searchKey); filled for the rows already there
            // by migrateOneStep().
            QStringLiteral("ALTER TABLE orders ADD COLUMN name_key TEXT NOT NULL DEFAULT ''"),
        },
        {
            // Every three characters of the searched columns, case folded, for searches of a
            // text anywhere in them. The index holds no copy of the texts (it reads them from
            // orders by rowid); the triggers keep it in step with every change.
            QStringLiteral("CREATE VIRTUAL TABLE orders_search USING fts5(%1, content='orders',"
                           " content_rowid='rowid', tokenize='trigram case_sensitive 0')")
                .arg(searchedColumns().join(QLatin1String(", "))),
            QStringLiteral(
                "CREATE TRIGGER orders_search_insert AFTER INSERT ON orders BEGIN %1 END")
                .arg(searchIndexAdd(QStringLiteral("new"))),
            QStringLiteral(
                "CREATE TRIGGER orders_search_delete AFTER DELETE ON orders BEGIN %1 END")
                .arg(searchIndexRemove(QStringLiteral("old"))),
            QStringLiteral("CREATE TRIGGER orders_search_update AFTER UPDATE OF %1 ON orders"
                           " WHEN %2 BEGIN %3 %4 END")
                .arg(searchedColumns().join(QLatin1String(", ")), searchedValuesChanged(),
                     searchIndexRemove(QStringLiteral("old")),
                     searchIndexAdd(QStringLiteral("new"))),
            QStringLiteral("INSERT INTO orders_search (orders_search) VALUES ('rebuild')"),
            // Newest first, as searches list them: a search that matches many orders stops at
            // its limit instead of sorting them all.
            QStringLiteral("CREATE INDEX orders_by_time ON orders"
                           " (COALESCE(placed_at, first_seen_at) DESC, order_id)"),
        },
        {
            // When the customer's details were removed from the order (kept only as long as
            // needed, or erased on request); null while they are kept.
            QStringLiteral("ALTER TABLE orders ADD COLUMN erased_at INTEGER"),
        },
    };
    return steps;
}

QString dayText(const QDate& day) {
    return day.toString(Qt::ISODate);
}

QVariant msOrNull(const QDateTime& time) {
    return time.isValid() ? QVariant(time.toMSecsSinceEpoch()) : QVariant();
}

QDateTime timeOf(const QVariant& value) {
    return value.isNull() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(value.toLongLong());
}

QString digitsOf(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits.append(c);
    }
    return digits;
}

// A text as searches compare it: accents dropped and case folded ("Zoë" and "ZOE" are "zoe").
QString searchKey(const QString& text) {
    QString key;
    for (const QChar c : text.normalized(QString::NormalizationForm_KD)) {
        if (c.category() != QChar::Mark_NonSpacing)
            key.append(c);
    }
    return key.toCaseFolded();
}

// `text` as a LIKE pattern that matches it anywhere, with '\' escaping the wildcards.
QString containsPattern(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

qsizetype codePointCount(const QString& text) {
    return text.toUcs4().size();
}

// `text` as one phrase of a full-text query: a text to find as it is, whatever it holds.
QString quotedPhrase(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The query of the search index that finds every order whose searched columns contain `text`
// in the forms HistoryDatabase::matching() looks for, or an empty text when one of those forms
// is shorter than the three characters the index is made of.
QString searchIndexQuery(const QString& text) {
    const QString key = searchKey(text);
    if (codePointCount(text) < 3 || codePointCount(key) < 3)
        return {};
    QString query = QStringLiteral("{customer_name customer_tel order_id} : ") +
                    quotedPhrase(text) + QStringLiteral(" OR name_key : ") + quotedPhrase(key);
    const QString digits = digitsOf(text);
    if (digits.size() >= 3)
        query += QStringLiteral(" OR tel_digits : ") + quotedPhrase(digits);
    return query;
}

// The order's JSON `wire` with the customer's name, phone, address and note set to null
// (members the order does not have stay absent).
QString withoutPersonalValues(const QString& wire) {
    return QStringLiteral("json_replace(%1, '$.customer_name', NULL, '$.customer_tel', NULL,"
                          " '$.delAdd', NULL, '$.order_note', NULL)")
        .arg(wire);
}

// The wire text kept for a received order: as sent, or without personal values once they were
// removed from the stored order.
QString keptWire() {
    return QStringLiteral("CASE WHEN orders.erased_at IS NULL THEN excluded.wire ELSE %1 END")
        .arg(withoutPersonalValues(QStringLiteral("excluded.wire")));
}

QString keptPersonal(const char* column) {
    return QStringLiteral("CASE WHEN orders.erased_at IS NULL THEN excluded.%1 ELSE '' END")
        .arg(QLatin1String(column));
}

const char* columnOf(HistoryDatabase::Event event) {
    switch (event) {
    case HistoryDatabase::Event::Printed:
        return "printed_at";
    case HistoryDatabase::Event::Accepted:
        return "accepted_at";
    case HistoryDatabase::Event::Completed:
        return "completed_at";
    }
    return "printed_at";
}

// SQLITE_CORRUPT and SQLITE_NOTADB, extended codes included.
bool isDamage(const QSqlError& error) {
    bool known = false;
    const int code = error.nativeErrorCode().toInt(&known) & 0xff;
    return known && (code == 11 || code == 26);
}

} // namespace

namespace {

class Statement {
public:
    Statement(const QSqlDatabase& db, const QString& path) : m_query(db), m_path(path) {}

    void prepare(const QString& sql) {
        if (!m_query.prepare(sql))
            fail();
    }
    QSqlQuery& run(const QVariantList& values = {}) {
        for (int i = 0; i < values.size(); ++i)
            m_query.bindValue(i, values.at(i));
        if (!m_query.exec())
            fail();
        return m_query;
    }
    bool next() {
        if (m_query.next())
            return true;
        // A failing step (a malformed page) ends the rows with an error.
        if (m_query.lastError().isValid())
            fail();
        return false;
    }
    QSqlQuery& query() { return m_query; }

private:
    [[noreturn]] void fail() const {
        const QSqlError error = m_query.lastError();
        const QString detail = error.databaseText().isEmpty() ? error.text() : error.databaseText();
        throw HistoryDatabaseError(QStringLiteral("%1: %2").arg(m_path, detail), isDamage(error));
    }

    QSqlQuery m_query;
    QString m_path;
};

} // namespace

HistoryDatabase::HistoryDatabase(const QString& path, const QString& connectionName,
                                 int busyTimeoutMs)
    : m_path(path), m_connectionName(connectionName) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw HistoryDatabaseError(QStringLiteral("%1: cannot create the folder").arg(path));
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!info.exists()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
            throw HistoryDatabaseError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    } else if (QFile::permissions(path) != ownerOnly && !QFile::setPermissions(path, ownerOnly)) {
        throw HistoryDatabaseError(QStringLiteral("%1: cannot make it owner-only").arg(path));
    }

    {
        QSqlDatabase database =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        database.setDatabaseName(path);
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    }
    try {
        QSqlDatabase database = db();
        if (!database.open())
            throw HistoryDatabaseError(
                QStringLiteral("%1: %2").arg(path, database.lastError().text()),
                isDamage(database.lastError()));
        // Opening succeeds on any file: the first statements tell a corrupt one.
        {
            Statement check(database, m_path);
            check.prepare(QStringLiteral("PRAGMA quick_check"));
            check.run();
            const QString verdict = check.next() ? check.query().value(0).toString() : QString();
            if (verdict != QLatin1String("ok"))
                throw HistoryDatabaseError(QStringLiteral("%1: the file is damaged (%2)")
                                               .arg(path, verdict.simplified().left(200)),
                                           true);
        }
        {
            Statement wal(database, m_path);
            wal.prepare(QStringLiteral("PRAGMA journal_mode=WAL"));
            wal.run();
            const QString mode = wal.next() ? wal.query().value(0).toString() : QString();
            if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
                throw HistoryDatabaseError(
                    QStringLiteral("%1: cannot use the WAL journal (%2)").arg(path, mode), true);
        }
        migrate();
    } catch (...) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw;
    }
}

std::unique_ptr<HistoryDatabase> HistoryDatabase::openReadOnly(const QString& path,
                                                               const QString& connectionName) {
    return std::unique_ptr<HistoryDatabase>(new HistoryDatabase(path, connectionName, ReadOnly{}));
}

HistoryDatabase::HistoryDatabase(const QString& path, const QString& connectionName, ReadOnly)
    : m_path(path), m_connectionName(connectionName) {
    if (!QFileInfo(path).isFile())
        throw HistoryDatabaseError(QStringLiteral("%1: there is no order history").arg(path), true);
    {
        QSqlDatabase database =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        database.setDatabaseName(path);
        database.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    }
    try {
        QSqlDatabase database = db();
        if (!database.open())
            throw HistoryDatabaseError(
                QStringLiteral("%1: %2").arg(path, database.lastError().text()),
                isDamage(database.lastError()));
        Statement read(database, m_path);
        read.prepare(QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM schema_version"));
        read.run();
        const int found = read.next() ? read.query().value(0).toInt() : 0;
        if (found < 1 || found > schemaVersion)
            throw HistoryDatabaseError(
                QStringLiteral("%1: not an order history this station reads (schema version %2)")
                    .arg(path)
                    .arg(found),
                true);
    } catch (...) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw;
    }
}

HistoryDatabase::~HistoryDatabase() {
    {
        QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase HistoryDatabase::db() const {
    return QSqlDatabase::database(m_connectionName, false);
}

namespace {

// BEGIN IMMEDIATE ... COMMIT, rolled back when the scope ends without commit().
class WriteTransaction {
public:
    WriteTransaction(const QSqlDatabase& db, const QString& path) : m_db(db), m_path(path) {
        Statement begin(m_db, m_path);
        begin.prepare(QStringLiteral("BEGIN IMMEDIATE"));
        begin.run();
    }
    ~WriteTransaction() {
        if (!m_done) {
            QSqlQuery rollback(m_db);
            rollback.exec(QStringLiteral("ROLLBACK"));
        }
    }
    void commit() {
        Statement commit(m_db, m_path);
        commit.prepare(QStringLiteral("COMMIT"));
        commit.run();
        m_done = true;
    }

private:
    QSqlDatabase m_db;
    QString m_path;
    bool m_done = false;
};

} // namespace

int HistoryDatabase::version() {
    Statement create(db(), m_path);
    create.prepare(
        QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"));
    create.run();
    Statement read(db(), m_path);
    read.prepare(QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM schema_version"));
    read.run();
    return read.next() ? read.query().value(0).toInt() : 0;
}

void HistoryDatabase::migrate() {
    while (migrateOneStep()) {
    }
}

bool HistoryDatabase::migrateOneStep() {
    // A step per transaction: a station stopped halfway goes on from the last step done.
    WriteTransaction transaction(db(), m_path);
    const int current = version();
    if (current > schemaVersion)
        throw HistoryDatabaseError(QStringLiteral("%1: made by a newer station (schema version %2)")
                                       .arg(m_path)
                                       .arg(current),
                                   true);
    if (current == schemaVersion)
        return false;
    for (const QString& sql : migrations().at(current)) {
        Statement statement(db(), m_path);
        statement.prepare(sql);
        statement.run();
    }
    if (current == 1) // the name keys came with version 2
        fillNameKeys();
    Statement clear(db(), m_path);
    clear.prepare(QStringLiteral("DELETE FROM schema_version"));
    clear.run();
    Statement stamp(db(), m_path);
    stamp.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
    stamp.run({current + 1});
    transaction.commit();
    return true;
}

void HistoryDatabase::fillNameKeys() {
    Statement names(db(), m_path);
    names.prepare(
        QStringLiteral("SELECT rowid, customer_name FROM orders WHERE customer_name != ''"));
    names.run();
    QList<std::pair<qint64, QString>> keys;
    while (names.next())
        keys.append(
            {names.query().value(0).toLongLong(), searchKey(names.query().value(1).toString())});
    Statement fill(db(), m_path);
    fill.prepare(QStringLiteral("UPDATE orders SET name_key = ? WHERE rowid = ?"));
    for (const auto& [row, key] : std::as_const(keys))
        fill.run({key, row});
}

int HistoryDatabase::record(const QList<ReceivedOrder>& orders, const QDateTime& now) {
    if (orders.isEmpty())
        return 0;
    WriteTransaction transaction(db(), m_path);
    Statement upsert(db(), m_path);
    upsert.prepare(
        QStringLiteral(
            "INSERT INTO orders (source_url, order_id, wire, customer_name, customer_tel,"
            " tel_digits, placed_at, report_day, first_seen_at, updated_at, name_key)"
            // A missing name or phone arrives as a null text, which binds as NULL.
            " VALUES (?, ?, ?, COALESCE(?, ''), COALESCE(?, ''), COALESCE(?, ''), ?, ?, ?, ?,"
            " COALESCE(?, ''))"
            // An order whose customer's details were removed keeps them removed when the source
            // sends it again.
            " ON CONFLICT (source_url, order_id) DO UPDATE SET"
            " wire = %1, customer_name = %2, name_key = %3, customer_tel = %4, tel_digits = %5,"
            " placed_at = excluded.placed_at,"
            " report_day = CASE WHEN excluded.placed_at IS NULL THEN orders.report_day"
            " ELSE excluded.report_day END,"
            " updated_at = excluded.updated_at"
            " WHERE orders.wire IS NOT %1")
            .arg(keptWire(), keptPersonal("customer_name"), keptPersonal("name_key"),
                 keptPersonal("customer_tel"), keptPersonal("tel_digits")));
    int written = 0;
    for (const ReceivedOrder& order : orders) {
        const QDateTime seen = order.firstSeenAt.isValid() ? order.firstSeenAt : now;
        const QDateTime since = order.wireSince.isValid() ? order.wireSince : now;
        const QDateTime dayOf = order.placedAt.isValid() ? order.placedAt : seen;
        QSqlQuery& done =
            upsert.run({order.sourceUrl, order.orderId, order.wire, order.customerName,
                        order.customerTel, digitsOf(order.customerTel), msOrNull(order.placedAt),
                        dayText(dayOf.toLocalTime().date()), seen.toMSecsSinceEpoch(),
                        since.toMSecsSinceEpoch(), searchKey(order.customerName)});
        written += qMax(0, done.numRowsAffected());
    }
    transaction.commit();
    return written;
}

bool HistoryDatabase::mark(const QString& sourceUrl, const QString& orderId, Event event,
                           const QDateTime& at) {
    WriteTransaction transaction(db(), m_path);
    const QString column = QLatin1String(columnOf(event));
    Statement update(db(), m_path);
    update.prepare(QStringLiteral("UPDATE orders SET %1 = COALESCE(%1, ?)"
                                  " WHERE source_url = ? AND order_id = ?")
                       .arg(column));
    const int rows = update.run({at.toMSecsSinceEpoch(), sourceUrl, orderId}).numRowsAffected();
    transaction.commit();
    return rows > 0;
}

QList<HistoryEntry> HistoryDatabase::select(const QString& from, const QString& where,
                                            const QVariantList& values, const QString& order) {
    Statement query(db(), m_path);
    query.prepare(QStringLiteral("SELECT source_url, order_id, wire, placed_at, first_seen_at,"
                                 " updated_at, printed_at, accepted_at, completed_at"
                                 " FROM %1 WHERE %2 ORDER BY %3")
                      .arg(from, where, order));
    query.run(values);
    QList<HistoryEntry> entries;
    while (query.next()) {
        const QSqlQuery& row = query.query();
        HistoryEntry entry;
        entry.sourceUrl = row.value(0).toString();
        entry.orderId = row.value(1).toString();
        entry.wire = row.value(2).toString();
        entry.placedAt = timeOf(row.value(3));
        entry.firstSeenAt = timeOf(row.value(4));
        entry.updatedAt = timeOf(row.value(5));
        entry.printedAt = timeOf(row.value(6));
        entry.acceptedAt = timeOf(row.value(7));
        entry.completedAt = timeOf(row.value(8));
        entries.append(entry);
    }
    return entries;
}

QDateTime HistoryDatabase::printedAt(const QString& sourceUrl, const QString& orderId) {
    const QList<HistoryEntry> found =
        select(QStringLiteral("orders"), QStringLiteral("source_url = ? AND order_id = ?"),
               {sourceUrl, orderId}, QStringLiteral("order_id"));
    return found.isEmpty() ? QDateTime() : found.first().printedAt;
}

QList<HistoryEntry> HistoryDatabase::ordersOfDay(const QDate& day) {
    return select(QStringLiteral("orders"), QStringLiteral("report_day = ?"), {dayText(day)},
                  QStringLiteral("COALESCE(placed_at, first_seen_at), order_id"));
}

QString HistoryDatabase::matching(const QString& text, QVariantList& values) {
    const QString pattern = containsPattern(text);
    QString where = QStringLiteral("customer_name LIKE ? ESCAPE '\\' OR customer_tel LIKE ? "
                                   "ESCAPE '\\' OR order_id LIKE ? ESCAPE '\\' OR name_key LIKE ? "
                                   "ESCAPE '\\'");
    values << pattern << pattern << pattern << containsPattern(searchKey(text));
    const QString digits = digitsOf(text);
    if (digits.size() >= 3) {
        where += QStringLiteral(" OR tel_digits LIKE ?");
        values.append(QLatin1Char('%') + digits + QLatin1Char('%'));
    }
    return QStringLiteral("(%1)").arg(where);
}

QString HistoryDatabase::found(const QString& text, QVariantList& values) {
    const QString query = searchIndexQuery(text);
    if (query.isEmpty())
        return matching(text, values);
    // The index finds every order matching() finds, and perhaps a few more (it folds the case
    // of more letters than LIKE), which matching() then leaves out.
    values.append(query);
    return QStringLiteral("rowid IN (SELECT rowid FROM orders_search WHERE orders_search MATCH ?)"
                          " AND ") +
           matching(text, values);
}

QList<HistoryEntry> HistoryDatabase::search(const QString& text, int limit) {
    const QString wanted = text.trimmed();
    if (wanted.isEmpty() || limit <= 0)
        return {};
    QVariantList values;
    const QString where = found(wanted, values);
    values.append(limit);
    // Walks the orders newest first and stops at the limit; left to itself, SQLite would read
    // every order the search index finds and sort them all.
    return select(QStringLiteral("orders INDEXED BY orders_by_time"), where, values,
                  QStringLiteral("COALESCE(placed_at, first_seen_at) DESC, order_id LIMIT ?"));
}

int HistoryDatabase::countMatches(const QString& text) {
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return 0;
    QVariantList values;
    const QString where = found(wanted, values);
    Statement query(db(), m_path);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM orders WHERE ") + where);
    query.run(values);
    return query.next() ? query.query().value(0).toInt() : 0;
}

std::optional<int> HistoryDatabase::countMatches(const QString& text,
                                                 const std::function<bool()>& goOn) {
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return 0;
    QVariantList values;
    const QString where = found(wanted, values);
    if (!searchIndexQuery(wanted).isEmpty()) {
        // The index hands over the orders to check, nearly all of them matches: they are
        // counted one by one, with a question to `goOn` now and then.
        Statement query(db(), m_path);
        query.query().setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT 1 FROM orders WHERE ") + where);
        query.run(values);
        int count = 0;
        while (query.next()) {
            if (++count % countPartMatches == 0 && !goOn())
                return std::nullopt;
        }
        return count;
    }
    // Without the index every order is read: a range of rows at a time.
    Statement range(db(), m_path);
    range.prepare(QStringLiteral("SELECT MIN(rowid), MAX(rowid) FROM orders"));
    range.run();
    if (!range.next() || range.query().value(0).isNull())
        return 0;
    const qint64 first = range.query().value(0).toLongLong();
    const qint64 last = range.query().value(1).toLongLong();
    Statement part(db(), m_path);
    part.prepare(QStringLiteral("SELECT COUNT(*) FROM orders WHERE rowid BETWEEN ? AND ? AND ") +
                 where);
    int count = 0;
    for (qint64 from = first; from <= last; from += countPartRows) {
        if (from != first && !goOn())
            return std::nullopt;
        part.run(QVariantList{from, from + countPartRows - 1} + values);
        count += part.next() ? part.query().value(0).toInt() : 0;
        part.query().finish();
    }
    return count;
}

QList<HistoryEntry> HistoryDatabase::ordersOfDays(const QDate& first, const QDate& last) {
    return select(QStringLiteral("orders"), QStringLiteral("report_day BETWEEN ? AND ?"),
                  {dayText(first), dayText(last)},
                  QStringLiteral("report_day, COALESCE(placed_at, first_seen_at), order_id"));
}

int HistoryDatabase::clearPersonal(const QString& where, QVariantList values,
                                   const QDateTime& now) {
    WriteTransaction transaction(db(), m_path);
    Statement clear(db(), m_path);
    // The search index's update trigger takes the old values out of the index.
    clear.prepare(QStringLiteral("UPDATE orders SET customer_name = '', customer_tel = '',"
                                 " tel_digits = '', name_key = '', wire = %1,"
                                 " erased_at = COALESCE(erased_at, ?) WHERE %2")
                      .arg(withoutPersonalValues(QStringLiteral("wire")), where));
    values.prepend(now.toMSecsSinceEpoch());
    const int rows = clear.run(values).numRowsAffected();
    transaction.commit();
    return qMax(0, rows);
}

int HistoryDatabase::removePersonalDetails(const QDateTime& before, const QDateTime& now) {
    return clearPersonal(QStringLiteral("erased_at IS NULL AND COALESCE(placed_at, first_seen_at)"
                                        " < ?"),
                         {before.toMSecsSinceEpoch()}, now);
}

QString HistoryDatabase::customer(const QString& name, const QString& tel, QVariantList& values) {
    const QString digits = digitsOf(tel);
    const QString key = searchKey(name).trimmed();
    if (!digits.isEmpty() && !key.isEmpty()) {
        values << digits << key;
        return QStringLiteral("(tel_digits = ? OR (trim(name_key) = ? AND tel_digits = ''))");
    }
    if (!digits.isEmpty()) {
        values << digits;
        return QStringLiteral("tel_digits = ?");
    }
    if (!key.isEmpty()) {
        values << key;
        return QStringLiteral("trim(name_key) = ?");
    }
    return QStringLiteral("0");
}

int HistoryDatabase::customerOrderCount(const QString& name, const QString& tel) {
    QVariantList values;
    const QString where = customer(name, tel, values);
    Statement query(db(), m_path);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM orders WHERE ") + where);
    query.run(values);
    return query.next() ? query.query().value(0).toInt() : 0;
}

int HistoryDatabase::eraseCustomer(const QString& name, const QString& tel, const QDateTime& now) {
    QVariantList values;
    const QString where = customer(name, tel, values);
    return clearPersonal(where, values, now);
}
