#include "models/remote_source.h"

#include "common/errors.h"
#include "config/app_config.h"

#include <QRandomGenerator>

RemoteSource::RemoteSource() : baseUrl(AppConfig::load().defaultBaseUrl.value_or(QString())) {}

RemoteSource::RemoteSource(int id, QString baseUrl, QString jwt, qint64 expireAt)
    : id(id), baseUrl(std::move(baseUrl)), jwt(std::move(jwt)), expireAt(expireAt) {}

int RemoteSource::randomId() { return static_cast<int>(QRandomGenerator::global()->bounded(1000)); }

std::shared_ptr<RemoteSource> RemoteSource::fromJson(const nlohmann::ordered_json& object) {
    if (!object.is_object())
        throw FormatError(QStringLiteral("a source is not a JSON object"));
    auto member = [&](const char* key) -> const nlohmann::ordered_json& {
        const auto found = object.find(key);
        if (found == object.end())
            throw FormatError(QStringLiteral("a source has no \"%1\"").arg(QLatin1String(key)));
        return *found;
    };
    auto source = std::make_shared<RemoteSource>(0, QString(), QString(), 0);
    const auto idMember = object.find("id");
    if (idMember == object.end() || idMember->is_null())
        source->id = randomId();
    else if (idMember->is_number_integer())
        source->id = idMember->get<int>();
    else
        throw FormatError(QStringLiteral("a source's \"id\" is not an integer"));

    const auto& baseUrl = member("baseUrl");
    const auto& jwt = member("jwt");
    const auto& expireAt = member("expireAt");
    if (!baseUrl.is_string())
        throw FormatError(QStringLiteral("a source's \"baseUrl\" is not a text"));
    if (!jwt.is_string())
        throw FormatError(QStringLiteral("a source's \"jwt\" is not a text"));
    if (!expireAt.is_number_integer())
        throw FormatError(QStringLiteral("a source's \"expireAt\" is not an integer"));
    source->baseUrl = QString::fromStdString(baseUrl.get<std::string>());
    source->jwt = QString::fromStdString(jwt.get<std::string>());
    source->expireAt = expireAt.get<qint64>();
    return source;
}

nlohmann::ordered_json RemoteSource::toMap() const {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["id"] = id;
    map["baseUrl"] = baseUrl.toStdString();
    map["jwt"] = jwt.toStdString();
    map["expireAt"] = expireAt;
    return map;
}
