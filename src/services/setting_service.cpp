#include "services/setting_service.h"

#include "common/diagnostics.h"
#include "common/errors.h"
#include "common/json_text.h"
#include "config/data_paths.h"

#include <cmath>

SettingService::SettingService() : SettingService(DataPaths::settingsFile()) {}

SettingService::SettingService(QString path) : m_path(std::move(path)) {}

QCoro::Task<SettingsModel> SettingService::get() const {
    const QString path = m_path;
    std::optional<QString> text;
    try {
        text = co_await m_files.readFromFile(path);
    } catch (const FileError& error) {
        throw StoreFileError(path, error.problem());
    }
    if (!text)
        co_return SettingsModel(PrinterSetting{});
    nlohmann::ordered_json json;
    try {
        json = parseJson(*text);
    } catch (const nlohmann::json::exception&) {
        throw StoreFileError(path, QStringLiteral("it is not valid JSON"));
    }
    try {
        co_return SettingsModel::fromMap(json);
    } catch (const FormatError& error) {
        throw StoreFileError(path, error.text());
    }
}

QString SettingService::encode(const SettingsModel& model) {
    const PrinterSetting& setting = model.printerSetting();
    for (double value : {setting.fontSize, setting.pageWidth, setting.copies}) {
        if (!std::isfinite(value))
            throw FormatError(QStringLiteral("a printer setting is not a finite number"));
    }
    return writeJson(model.toMap());
}

QCoro::Task<bool> SettingService::save(SettingsModel model) const {
    QString text;
    try {
        text = encode(model);
    } catch (const FormatError& error) {
        printDiagnostic(QStringLiteral("Settings not saved: %1").arg(error.text()));
        co_return false;
    }
    try {
        co_await m_files.writeToFile(text, m_path);
    } catch (const FileError& error) {
        printDiagnostic(QStringLiteral("Settings not saved: %1").arg(error.text()));
        co_return false;
    }
    co_return true;
}
