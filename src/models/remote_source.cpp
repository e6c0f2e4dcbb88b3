/*
 * Reads and writes one saved shop back-end as a JSON object. Reading checks presence, type and
 * range before a value is stored and throws FormatError on the first failure, so a caller gets a
 * complete record or none. Only the id may be left out, in which case a random one is drawn.
 */
#include "models/remote_source.h"

#include "common/errors.h"
#include "common/json_text.h"

#include <QRandomGenerator>
#include <limits>

namespace {
// A JSON integer within [low, high]; a larger one would be stored as another number.
qint64 integer(const nlohmann::ordered_json& value, const char* key, qint64 low, qint64 high) {
    if (!value.is_number_integer())
        throw FormatError(
            QStringLiteral("a source's \"%1\" is not an integer").arg(QLatin1String(key)));
    // An unsigned value is compared as unsigned, because 9223372036854775808 would turn negative
    // as a qint64 and pass a low bound of the qint64 minimum. This branch does not look at low, so
    // low must be 0 or less, and high must not be negative.
    const bool inRange = value.is_number_unsigned()
                             ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(high)
                             : value.get<qint64>() >= low && value.get<qint64>() <= high;
    if (!inRange)
        throw FormatError(
            QStringLiteral("a source's \"%1\" is out of range").arg(QLatin1String(key)));
    return value.get<qint64>();
}
} // namespace

RemoteSource::RemoteSource(int id, QString baseUrl, QString jwt, qint64 expireAt)
    : id(id), baseUrl(std::move(baseUrl)), jwt(std::move(jwt)), expireAt(expireAt) {}

int RemoteSource::randomId() {
    // The upper bound is excluded. The id is not compared with those of other sources, so two may
    // draw the same one.
    return static_cast<int>(QRandomGenerator::global()->bounded(1000));
}

std::shared_ptr<RemoteSource> RemoteSource::fromJson(const nlohmann::ordered_json& object) {
    if (!object.is_object())
        throw FormatError(QStringLiteral("a source is not a JSON object"));
    // The reference points into the object being read. A null member is found here and refused
    // later by its type test.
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
    else
        source->id = static_cast<int>(integer(*idMember, "id", std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));

    // All three are looked up before their types are tested, so a missing "expireAt" is reported
    // even when "baseUrl" is also of the wrong type.
    const auto& baseUrl = member("baseUrl");
    const auto& jwt = member("jwt");
    const auto& expireAt = member("expireAt");
    if (!baseUrl.is_string())
        throw FormatError(QStringLiteral("a source's \"baseUrl\" is not a text"));
    if (!jwt.is_string())
        throw FormatError(QStringLiteral("a source's \"jwt\" is not a text"));
    source->baseUrl = jsonText(baseUrl);
    source->jwt = jsonText(jwt);
    source->expireAt = integer(expireAt, "expireAt", std::numeric_limits<qint64>::min(),
                               std::numeric_limits<qint64>::max());
    return source;
}

nlohmann::ordered_json RemoteSource::toMap() const {
    // ordered_json keeps the order of insertion, so the order of these assignments is the order in
    // the file.
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["id"] = id;
    map["baseUrl"] = jsonString(baseUrl);
    map["jwt"] = jsonString(jwt);
    map["expireAt"] = expireAt;
    return map;
}
