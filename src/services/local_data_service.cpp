#include "services/local_data_service.h"

#include "common/diagnostics.h"
#include "common/errors.h"
#include "config/data_paths.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The one file worker of the run, shared by every service: one thread, so jobs run one at a
// time, in the order they were started. A child of the application, it goes (once its jobs have
// ended) when the application does. UI thread.
QThreadPool* fileWorker() {
    QCoreApplication* application = QCoreApplication::instance();
    const QString name = QStringLiteral("fileWorker");
    auto* worker = application->findChild<QThreadPool*>(name, Qt::FindDirectChildrenOnly);
    if (!worker) {
        worker = new QThreadPool(application);
        worker->setObjectName(name);
        worker->setMaxThreadCount(1);
        worker->setExpiryTimeout(-1);
    }
    return worker;
}

struct FileOutcome {
    std::optional<QString> content;
    QString error; // empty on success
};

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

FileOutcome readNow(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, file.errorString()};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt, file.errorString()};
    auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError())
        return {std::nullopt, QStringLiteral("the file is not valid UTF-8 text")};
    return {std::move(text), {}};
}

FileOutcome writeNow(const QString& content, const QString& path) {
    const QFileInfo info(path);
    QDir folder = info.absoluteDir();
    if (!folder.exists()) {
        if (!folder.mkpath(QStringLiteral(".")))
            return {std::nullopt, QStringLiteral("cannot create the folder %1").arg(folder.path())};
#ifndef Q_OS_WIN
        QFile::setPermissions(folder.path(), ownerOnly | QFileDevice::ExeOwner);
#endif
    }
    const QByteArray bytes = content.toUtf8();
    QString lastError;
    // On Windows the rename fails while another program holds the file open: retry briefly.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {std::nullopt, file.errorString()};
#ifndef Q_OS_WIN
        file.setPermissions(ownerOnly);
#endif
        // Flush before commit: Qt's commit renames even when its own final flush fails (disk
        // full), which would replace the file with a truncated one and report success.
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            const QString error = file.errorString();
            file.cancelWriting();
            return {std::nullopt, error};
        }
        if (file.commit())
            return {};
        lastError = file.errorString();
        QThread::msleep(50);
    }
    return {std::nullopt, lastError};
}

// The ledger text with `ids` appended: the first id of a new ledger is followed by a comma.
QString withIds(const std::optional<QString>& ledger, const QStringList& ids) {
    QString text = ledger.value_or(QString());
    bool fresh = !ledger.has_value();
    for (const QString& id : ids) {
        text += fresh ? id + QLatin1Char(',') : QLatin1Char(',') + id;
        fresh = false;
    }
    return text;
}

// A plain function, not a coroutine: GCC 12 mishandles lambdas passed by value into coroutines.
template <typename Job> QFuture<FileOutcome> onWorker(Job job) {
    return QtConcurrent::run(fileWorker(), std::move(job));
}

} // namespace

struct LocalDataService::Pending {
    QStringList ids;           // appends that failed, oldest first
    QElapsedTimer firstFailed; // since the oldest of them failed
};

namespace {

// "2006 from https://b.example" for an entry "2006@https://b.example", a bare id as it is.
QString entryWords(const QString& entry) {
    const qsizetype at = entry.indexOf(QLatin1String("@http"));
    if (at < 0)
        return entry;
    return QStringLiteral("%1 from %2")
        .arg(entry.left(at),
             QString(entry.mid(at + 1)).replace(QLatin1String("%2C"), QLatin1String(",")));
}

QString entriesWords(const QStringList& entries) {
    QStringList words;
    for (const QString& entry : entries)
        words.append(entryWords(entry));
    return words.join(QLatin1String(", "));
}

// Keeps the pending ids after a write: none when it worked (the catch-up logged when earlier
// ids were among them), all of them with the time of the first failure when it did not.
void settle(QStringList& pendingIds, QElapsedTimer& firstFailed, const QStringList& ids,
            const QString& error, const QString& path) {
    if (error.isEmpty()) {
        if (firstFailed.isValid() && !pendingIds.isEmpty())
            logDiagnostic(QStringLiteral("Recorded orders %1 in the ledger after %2 s")
                              .arg(entriesWords(ids))
                              .arg(firstFailed.elapsed() / 1000));
        pendingIds.clear();
        firstFailed.invalidate();
        return;
    }
    if (!firstFailed.isValid())
        firstFailed.start();
    if (ids != pendingIds)
        logDiagnostic(QStringLiteral("Orders %1 are not recorded in the ledger %2 yet: %3")
                          .arg(entriesWords(ids), path, error));
    pendingIds = ids;
}

} // namespace

std::optional<QString> LocalDataService::readFileNow(const QString& path, QString* error) {
    FileOutcome outcome = readNow(path);
    if (error)
        *error = outcome.error;
    return std::move(outcome.content);
}

QString LocalDataService::writeFileNow(const QString& content, const QString& path) {
    return writeNow(content, path).error;
}

LocalDataService::LocalDataService(QString ledgerPath)
    : m_ledgerPath(std::move(ledgerPath)), m_pending(std::make_shared<Pending>()) {}

LocalDataService::LocalDataService() : LocalDataService(DataPaths::printedIdsFile()) {}

QCoro::Task<std::optional<QString>> LocalDataService::readFromFile(QString path) const {
    QFuture<FileOutcome> job = onWorker([path] { return readNow(path); });
    FileOutcome outcome = co_await job;
    if (!outcome.error.isEmpty())
        throw FileError(path, outcome.error);
    co_return std::move(outcome.content);
}

QCoro::Task<void> LocalDataService::writeToFile(QString content, QString path) const {
    QFuture<FileOutcome> job = onWorker([content, path] { return writeNow(content, path); });
    const FileOutcome outcome = co_await job;
    if (!outcome.error.isEmpty())
        throw FileError(path, outcome.error);
}

QCoro::Task<bool> LocalDataService::addToPrintedId(QString id) const {
    const QString path = m_ledgerPath;
    const std::shared_ptr<Pending> pending = m_pending;
    // Read, append and write form one job on the serial worker, so appends never interleave.
    QFuture<FileOutcome> job = onWorker([id, path, pending]() -> FileOutcome {
        QStringList ids = pending->ids;
        if (!ids.contains(id))
            ids.append(id);
        FileOutcome outcome = readNow(path);
        if (outcome.error.isEmpty())
            outcome = writeNow(withIds(outcome.content, ids), path);
        // Kept whether written or not: written, none is pending any more.
        settle(pending->ids, pending->firstFailed, ids, outcome.error, path);
        return outcome;
    });
    const FileOutcome outcome = co_await job;
    if (!outcome.error.isEmpty())
        throw FileError(path, outcome.error);
    co_return true;
}

QCoro::Task<void> LocalDataService::flushPendingIds() const {
    const QString path = m_ledgerPath;
    const std::shared_ptr<Pending> pending = m_pending;
    QFuture<FileOutcome> job = onWorker([path, pending]() -> FileOutcome {
        if (pending->ids.isEmpty())
            return {};
        FileOutcome outcome = readNow(path);
        if (outcome.error.isEmpty())
            outcome = writeNow(withIds(outcome.content, pending->ids), path);
        settle(pending->ids, pending->firstFailed, QStringList(pending->ids), outcome.error, path);
        return outcome;
    });
    const FileOutcome outcome = co_await job;
    if (!outcome.error.isEmpty())
        throw FileError(path, outcome.error);
}

QCoro::Task<QString> LocalDataService::getPrintedIds() const {
    const QString path = m_ledgerPath;
    const std::shared_ptr<Pending> pending = m_pending;
    QFuture<FileOutcome> job = onWorker([path, pending]() -> FileOutcome {
        FileOutcome outcome = readNow(path);
        if (outcome.error.isEmpty() && !pending->ids.isEmpty())
            outcome.content = withIds(outcome.content, pending->ids);
        return outcome;
    });
    FileOutcome outcome = co_await job;
    if (!outcome.error.isEmpty())
        throw FileError(path, outcome.error);
    co_return outcome.content.value_or(QString());
}
