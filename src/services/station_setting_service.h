#pragma once

#include "models/station_settings_model.h"
#include "services/json_settings_file.h"

#include <QCoroTask>
#include <QString>

// The station's own settings in station.json of the data folder. Keeps no copy: every get reads
// anew. Writes go through LocalDataService, so the file is replaced atomically.
class StationSettingService {
public:
    StationSettingService();
    explicit StationSettingService(QString path);

    QString path() const { return m_file.path(); }

    // The defaults when there is no file (nothing is written). Throws StoreFileError when the
    // file exists but cannot be read or holds anything but valid station settings; such a file
    // is left as it is.
    QCoro::Task<StationSettingsModel> get() const;
    // True when the file now holds the model; false on a value out of range or a failed write,
    // in which case the file keeps its previous content.
    QCoro::Task<bool> save(StationSettingsModel model) const;

    // The compact file text of a model; throws FormatError for a volume outside 0 to 100.
    static QString encode(const StationSettingsModel& model);

private:
    JsonSettingsFile m_file;
};

// The saved settings, or the defaults when the file cannot be used (said on standard output).
// For callers that must go on whatever the file holds: printing and start-up.
QCoro::Task<StationSettingsModel> stationSettingsOrDefaults();
