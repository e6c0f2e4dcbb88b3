/*
 * Loads and saves the receipt settings through a JsonSettingsFile, to which it supplies the
 * defaults and the conversions between model and text.
 */
#include "services/setting_service.h"

#include "common/errors.h"
#include "common/json_text.h"
#include "config/data_paths.h"

#include <cmath>

SettingService::SettingService() : SettingService(DataPaths::settingsFile()) {}

SettingService::SettingService(QString path) : m_file(std::move(path)) {}

QCoro::Task<SettingsModel> SettingService::get() const {
    // The copy lives in the coroutine, so a suspended call does not depend on this service still
    // existing; save does the same.
    const JsonSettingsFile file = m_file;
    const SettingsModel defaults(PrinterSetting{});
    co_return co_await file.load(defaults, &SettingsModel::fromMap);
}

QString SettingService::encode(const SettingsModel& model) {
    const PrinterSetting& setting = model.printerSetting();
    // JSON has no number for NaN or infinity, so such values are stopped before any text is made.
    for (double value : {setting.fontSize, setting.pageWidth, setting.copies}) {
        if (!std::isfinite(value))
            throw FormatError(QStringLiteral("a printer setting is not a finite number"));
    }
    return writeJson(model.toMap());
}

QCoro::Task<bool> SettingService::save(SettingsModel model) const {
    const JsonSettingsFile file = m_file;
    const QString notSaved = QStringLiteral("Settings not saved");
    co_return co_await file.save(model, &SettingService::encode, notSaved);
}
