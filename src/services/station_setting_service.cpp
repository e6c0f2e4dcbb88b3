/*
 * Loads and saves the station settings through a JsonSettingsFile, supplying the two conversions
 * it needs: fromMap for reading and encode() for writing. encode() checks the ranges before any
 * text is made. stationSettingsOrDefaults() wraps a read for callers that cannot handle an
 * unusable file.
 */
#include "services/station_setting_service.h"

#include "common/diagnostics.h"
#include "common/errors.h"
#include "common/json_text.h"
#include "config/data_paths.h"

StationSettingService::StationSettingService() : StationSettingService(DataPaths::stationFile()) {}

StationSettingService::StationSettingService(QString path) : m_file(std::move(path)) {}

QCoro::Task<StationSettingsModel> StationSettingService::get() const {
    // The copy lives in the coroutine's frame, so the task does not depend on this object while it
    // is suspended.
    const JsonSettingsFile file = m_file;
    const StationSettingsModel defaults;
    co_return co_await file.load(defaults, &StationSettingsModel::fromMap);
}

// Both limits are inclusive: a volume of 0 or of maxVolume passes, and -1 throws. The check on
// keepCustomerDays throws FormatError in the same way.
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
    const JsonSettingsFile file = m_file;
    const QString notSaved = QStringLiteral("Station settings not saved");
    co_return co_await file.save(model, &StationSettingService::encode, notSaved);
}

QCoro::Task<StationSettingsModel> stationSettingsOrDefaults() {
    const StationSettingService service;
    try {
        // The await has to stay inside the try, since the error is thrown when the task is resumed
        // here. Only StoreFileError leads to the defaults; any other exception reaches the caller.
        co_return co_await service.get();
    } catch (const StoreFileError& error) {
        printDiagnostic(
            QStringLiteral("%1; the default station settings are used").arg(error.text()));
    }
    co_return StationSettingsModel{};
}
