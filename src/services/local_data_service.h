#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The one place that touches the file system. Files are read and written whole as UTF-8.
//
// Every operation returns at once and completes later on the event loop; the file work itself
// runs on one background worker, the application's, that takes jobs strictly in the order they
// were started, whichever service started them. So ledger appends never interleave, and a read
// started after a write sees the written text. Needs the application object; UI thread.
// Writes replace the file atomically (temporary file and rename), so no reader ever sees a
// half-written file. On Linux and macOS the files are readable by their owner only.
//
// Failures (access denied, disk full, text that is not UTF-8) complete the operation with a
// FileError.
class LocalDataService {
public:
    explicit LocalDataService(QString ledgerPath);
    // Uses the ledger of the current data folder.
    LocalDataService();

    QString ledgerPath() const { return m_ledgerPath; }

    // The whole content; nullopt when no file exists at the path (no folder is created).
    QCoro::Task<std::optional<QString>> readFromFile(QString path) const;
    // Replaces the whole file with the content, creating missing folders first.
    QCoro::Task<void> writeToFile(QString content, QString path) const;
    // Records an order id in the ledger ("A," for the first id, then ",B", ...). Always true.
    // When the ledger cannot be written (disk full), the call fails with a FileError but the id
    // is kept pending in this service (and its copies): pending ids are written first, in the
    // order they came, by the next append that succeeds or by flushPendingIds(). An id that is
    // already pending is not added twice.
    QCoro::Task<bool> addToPrintedId(QString id) const;
    // Writes the pending ids, if any; a FileError when the ledger still cannot be written (they
    // stay pending then).
    QCoro::Task<void> flushPendingIds() const;
    // The whole ledger text, pending ids included; the empty text when there is neither.
    QCoro::Task<QString> getPrintedIds() const;

    // The same reads and owner-only writes, on the calling thread, for small files of other
    // services (the owner alerts): nullopt with `error` set when the file cannot be read (a
    // missing file reads as nullopt with `error` empty); the error text, empty on success.
    static std::optional<QString> readFileNow(const QString& path, QString* error);
    static QString writeFileNow(const QString& content, const QString& path);

private:
    struct Pending;

    QString m_ledgerPath;
    // Only touched by jobs on the file worker, which run one at a time.
    std::shared_ptr<Pending> m_pending;
};
