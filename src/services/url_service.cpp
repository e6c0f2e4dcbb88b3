/*
 * Reads, edits and replaces the JSON list of sources, one operation at a time per store. Each
 * operation first takes its own hold on the shared Store, then waits for a turn in its queue, then
 * touches the file. get() and change() read through readSources(), which separates a file with
 * nothing in it, a failed result, from one that cannot be used, an exception.
 */
#include "services/url_service.h"

#include "common/async.h"
#include "common/errors.h"
#include "common/json_text.h"
#include "common/serial_queue.h"
#include "config/data_paths.h"

// Shared by all copies of a UrlService, which is what puts their operations in the same queue.
struct UrlService::Store {
    explicit Store(QString filePath) : path(std::move(filePath)) {}

    const QString path;
    const LocalDataService files;
    // Reads and writes of this store take turns here.
    SerialQueue turns;
};

namespace {

// The sources of the file at `path` as it is now; see UrlService::get.
QCoro::Task<Result<RemoteSourceList>> readSources(LocalDataService files, QString path) {
    std::optional<QString> text;
    try {
        text = co_await files.readFromFile(path);
    } catch (const FileError& error) {
        throw StoreFileError(path, error.problem());
    }
    // A missing file and an empty one are the normal state before the first source is saved, so
    // they give a failed result and not an exception.
    if (!text || text->isEmpty())
        co_return Result<RemoteSourceList>::fail(QStringLiteral("No URL Saved"), {});

    nlohmann::ordered_json json;
    try {
        json = parseJson(*text);
    } catch (const nlohmann::json::exception&) {
        throw StoreFileError(path, QStringLiteral("it is not valid JSON"));
    }
    if (!json.is_array())
        throw StoreFileError(path, QStringLiteral("it is not a JSON list of sources"));
    RemoteSourceList sources;
    try {
        // One bad element rejects the whole file. Skipping it would let the next change() write
        // the list back without it.
        for (const auto& element : json)
            sources.append(RemoteSource::fromJson(element));
    } catch (const FormatError& error) {
        throw StoreFileError(path, error.text());
    }
    co_return Result<RemoteSourceList>::ok(sources);
}

} // namespace

UrlService::UrlService() : UrlService(DataPaths::urlsFile()) {}

UrlService::UrlService(QString path) : m_store(std::make_shared<Store>(std::move(path))) {}

QString UrlService::path() const {
    return m_store->path;
}

QCoro::Task<Result<RemoteSourceList>> UrlService::get() const {
    // The store outlives this handle if it goes while the file is read.
    const std::shared_ptr<Store> store = m_store;
    const SerialQueue::Turn turn = co_await store->turns.next();
    co_return co_await readSources(store->files, store->path);
}

QCoro::Task<RemoteSourceList> UrlService::change(Edit edit) const {
    const std::shared_ptr<Store> store = m_store;
    // The turn is held until the coroutine ends, so no other operation of this store comes between
    // the read and the write. It is declared after the store and so is destroyed before it, while
    // the queue still exists.
    const SerialQueue::Turn turn = co_await store->turns.next();
    const Result<RemoteSourceList> saved = co_await readSources(store->files, store->path);
    // With no file yet the edit starts from an empty list, so the first source can be added this
    // way too. An unusable file has already thrown, and nothing is written over it.
    RemoteSourceList sources = saved.data.value_or(RemoteSourceList());
    if (!edit(sources))
        co_return sources;
    co_await store->files.writeToFile(encode(sources), store->path);
    co_return sources;
}

QString UrlService::encode(const RemoteSourceList& sources) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const RemoteSourcePtr& source : sources)
        list.push_back(source->toMap());
    return writeJson(list);
}

QCoro::Task<void> UrlService::write(RemoteSourceList sources) const {
    const std::shared_ptr<Store> store = m_store;
    // Encoded now: the records may change while this write waits for its turn.
    const QString text = encode(sources);
    const SerialQueue::Turn turn = co_await store->turns.next();
    co_await store->files.writeToFile(text, store->path);
}

// Takes no turn itself: write() encodes the list and queues for its turn, and startDetached() gets
// the text that describes the job.
void UrlService::save(const RemoteSourceList& sources) const {
    startDetached(write(sources), QStringLiteral("Saving the sources to %1").arg(path()));
}

QCoro::Task<bool> UrlService::urlExists() const {
    const Result<RemoteSourceList> result = co_await get();
    // A file holding [] reads successfully as an empty list, so success alone does not mean that
    // there is a source.
    co_return result.success&& result.data && !result.data->isEmpty();
}
