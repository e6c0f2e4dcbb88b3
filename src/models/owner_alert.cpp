/*
 * Creates owner alerts and converts them to and from JSON. An empty shop or order id and an
 * invalid time are written as null, and fromJson reads null or a missing key back as empty or
 * invalid, so a map written without its id still loads.
 */
#include "models/owner_alert.h"

#include "common/errors.h"

#include <QUuid>

namespace {

nlohmann::ordered_json textOrNull(const QString& text) {
    return text.isEmpty() ? nlohmann::ordered_json(nullptr)
                          : nlohmann::ordered_json(text.toStdString());
}

nlohmann::ordered_json timeOrNull(const QDateTime& time) {
    // Qt writes a local time in ISO form without its offset; fixing the offset first puts it in
    // the text, as in "14:30:00+01:00", so the instant stays clear in another time zone.
    // Milliseconds are dropped.
    return time.isValid()
               ? nlohmann::ordered_json(
                     time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate).toStdString())
               : nlohmann::ordered_json(nullptr);
}

QString textOf(const nlohmann::ordered_json& map, const char* key) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw FormatError(QStringLiteral("\"%1\" is not text").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

QDateTime timeOf(const nlohmann::ordered_json& map, const char* key) {
    const QString text = textOf(map, key);
    // A text that is no ISO time gives an invalid time, not an exception; only a value of another
    // JSON type throws.
    return text.isEmpty() ? QDateTime() : QDateTime::fromString(text, Qt::ISODate);
}

} // namespace

OwnerAlert OwnerAlert::make(QString event, QString text, QDateTime raisedAt, QString shop,
                            QString orderId, QDateTime since) {
    // The values go by position, in a different order from the parameters. Several are QStrings,
    // so a swapped pair would still compile. Each call draws a new random id.
    return {QUuid::createUuid().toString(QUuid::WithoutBraces),
            std::move(event),
            std::move(shop),
            std::move(orderId),
            std::move(since),
            std::move(text),
            std::move(raisedAt)};
}

nlohmann::ordered_json OwnerAlert::toJson(bool withId) const {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    if (withId)
        map["id"] = id.toStdString();
    map["event"] = event.toStdString();
    map["shop"] = textOrNull(shop);
    map["orderId"] = textOrNull(orderId);
    map["since"] = timeOrNull(since);
    map["text"] = text.toStdString();
    map["raisedAt"] = timeOrNull(raisedAt);
    return map;
}

OwnerAlert OwnerAlert::fromJson(const nlohmann::ordered_json& map) {
    if (!map.is_object())
        throw FormatError(QStringLiteral("an alert is not an object"));
    OwnerAlert alert;
    alert.id = textOf(map, "id");
    alert.event = textOf(map, "event");
    alert.shop = textOf(map, "shop");
    alert.orderId = textOf(map, "orderId");
    alert.since = timeOf(map, "since");
    alert.text = textOf(map, "text");
    alert.raisedAt = timeOf(map, "raisedAt");
    return alert;
}
