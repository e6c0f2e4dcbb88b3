#pragma once

#include <QString>
#include <memory>
#include <nlohmann/json.hpp>

// One saved shop back-end. Records are shared and mutable: a login writes its token into the
// very record it was given, so they travel as RemoteSourcePtr.
struct RemoteSource {
    int id = 0;
    QString baseUrl;
    QString jwt;
    qint64 expireAt = 0;

    RemoteSource(int id, QString baseUrl, QString jwt, qint64 expireAt);

    // A random id from 0 to 999.
    static int randomId();
    // Builds a source from one object of the sources file. Throws FormatError when a member has
    // the wrong type or is missing ("id" absent or null draws a random id).
    static std::shared_ptr<RemoteSource> fromJson(const nlohmann::ordered_json& object);
    // One object of the sources file: {"id", "baseUrl", "jwt", "expireAt"} in that order, texts
    // in the form that writeJson (common/json_text.h) writes exactly.
    nlohmann::ordered_json toMap() const;
};

using RemoteSourcePtr = std::shared_ptr<RemoteSource>;
using RemoteSourceList = QList<RemoteSourcePtr>;
