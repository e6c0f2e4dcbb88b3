/*
 * Loads and saves the owner alert settings and names the two alert files in the data folder; both
 * ways, the settings' secrets are registered with the log filter before the caller goes on.
 */
#include "services/owner_alert_store.h"

#include "common/diagnostics.h"
#include "common/errors.h"
#include "services/local_data_service.h"

#include <QDir>

namespace OwnerAlertStore {

QString settingsPath(const QString& dataDir) {
    return QDir(dataDir).filePath(QStringLiteral("alerts.json"));
}

QString outboxPath(const QString& dataDir) {
    return QDir(dataDir).filePath(QStringLiteral("alerts-outbox.json"));
}

OwnerAlertSettings load(const QString& dataDir, QString* error) {
    const QString path = settingsPath(dataDir);
    QString readError;
    const std::optional<QString> text = LocalDataService::readFileNow(path, &readError);
    // Written on success too, so that an old text in the caller's variable is cleared.
    if (error)
        *error = readError.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(path, readError);
    if (!text)
        return {};
    try {
        // Malformed JSON does not throw in parse; it arrives at fromJson as a discarded value. A
        // FormatError from there becomes the error text, and the defaults are returned.
        OwnerAlertSettings settings = OwnerAlertSettings::fromJson(
            nlohmann::ordered_json::parse(text->toStdString(), nullptr, false));
        for (const QString& secret : settings.secrets())
            hideInLog(secret);
        return settings;
    } catch (const FormatError& problem) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, problem.text());
    }
    return {};
}

QString save(const QString& dataDir, const OwnerAlertSettings& settings) {
    // Hidden before the write, so the secrets are covered even when saving fails.
    for (const QString& secret : settings.secrets())
        hideInLog(secret);
    return LocalDataService::writeFileNow(
        QString::fromStdString(settings.toJson().dump(
            -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)),
        settingsPath(dataDir));
}

} // namespace OwnerAlertStore
