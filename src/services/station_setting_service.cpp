#include "services/station_setting_service.h"

#include "common/diagnostics.h"
#include "common/errors.h"
#include "common/json_text.h"
#include "config/data_paths.h"

StationSettingService::StationSettingService() : StationSettingService(DataPaths::stationFile()) {}

StationSettingService::StationSettingService(QString path) : m_path(std::move(path)) {}

QCoro::Task<StationSettingsModel> StationSettingService::get() const {
    const QString path = m_path;
    std::optional<QString> text;
    try {
        text = co_await m_files.readFromFile(path);
    } catch (const FileError& error) {
        throw StoreFileError(path, error.problem());
    }
    if (!text)
        co_return StationSettingsModel{};
    nlohmann::ordered_json json;
    try {
        json = parseJson(*text);
    } catch (const nlohmann::json::exception&) {
        throw StoreFileError(path, QStringLiteral("it is not valid JSON"));
    }
    try {
        co_return StationSettingsModel::fromMap(json);
    } catch (const FormatError& error) {
        throw StoreFileError(path, error.text());
    }
}

QString StationSettingService::encode(const StationSettingsModel& model) {
    if (model.alertVolume < 0 || model.alertVolume > StationSettingsModel::maxVolume)
        throw FormatError(
            QStringLiteral("the alert volume %1 is not from 0 to 100").arg(model.alertVolume));
    if (model.keepCustomerDays < 0 ||
        model.keepCustomerDays > StationSettingsModel::maxKeepCustomerDays)
        throw FormatError(QStringLiteral("%1 days to keep customers' details is not from 0 to %2")
                              .arg(model.keepCustomerDays)
                              .arg(StationSettingsModel::maxKeepCustomerDays));
    return writeJson(model.toMap());
}

QCoro::Task<bool> StationSettingService::save(StationSettingsModel model) const {
    QString text;
    try {
        text = encode(model);
    } catch (const FormatError& error) {
        printDiagnostic(QStringLiteral("Station settings not saved: %1").arg(error.text()));
        co_return false;
    }
    try {
        co_await m_files.writeToFile(text, m_path);
    } catch (const FileError& error) {
        printDiagnostic(QStringLiteral("Station settings not saved: %1").arg(error.text()));
        co_return false;
    }
    co_return true;
}

QCoro::Task<StationSettingsModel> stationSettingsOrDefaults() {
    const StationSettingService service;
    try {
        co_return co_await service.get();
    } catch (const StoreFileError& error) {
        printDiagnostic(
            QStringLiteral("%1; the default station settings are used").arg(error.text()));
    }
    co_return StationSettingsModel{};
}
