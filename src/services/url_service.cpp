#include "services/url_service.h"

#include "common/async.h"
#include "common/errors.h"
#include "common/json_text.h"
#include "config/data_paths.h"

UrlService::UrlService() : UrlService(DataPaths::urlsFile()) {}

UrlService::UrlService(QString path) : m_path(std::move(path)) {}

QCoro::Task<Result<RemoteSourceList>> UrlService::get() const {
    const QString path = m_path;
    std::optional<QString> text;
    try {
        text = co_await m_files.readFromFile(path);
    } catch (const FileError& error) {
        throw StoreFileError(path, error.problem());
    }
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
        for (const auto& element : json)
            sources.append(RemoteSource::fromJson(element));
    } catch (const FormatError& error) {
        throw StoreFileError(path, error.text());
    }
    co_return Result<RemoteSourceList>::ok(sources);
}

QString UrlService::encode(const RemoteSourceList& sources) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const RemoteSourcePtr& source : sources)
        list.push_back(source->toMap());
    return writeJson(list);
}

QCoro::Task<void> UrlService::write(RemoteSourceList sources) const {
    co_await m_files.writeToFile(encode(sources), m_path);
}

void UrlService::save(const RemoteSourceList& sources) const {
    startDetached(write(sources), QStringLiteral("Saving the sources to %1").arg(m_path));
}

QCoro::Task<bool> UrlService::urlExists() const {
    const Result<RemoteSourceList> result = co_await get();
    co_return result.success&& result.data && !result.data->isEmpty();
}
