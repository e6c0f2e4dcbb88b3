#pragma once

#include "models/settings_model.h"
#include "services/json_settings_file.h"

#include <QCoroTask>
#include <QString>

// The receipt settings in settings.json of the data folder. Keeps no copy: every get reads anew.
class SettingService {
public:
    SettingService();
    explicit SettingService(QString path);

    QString path() const { return m_file.path(); }

    // The defaults when there is no file (nothing is written). Throws StoreFileError when the
    // file exists but cannot be read or holds anything but valid settings.
    QCoro::Task<SettingsModel> get() const;
    // True when the file now holds the model; false on a non-finite number or a failed write,
    // in which case the file keeps its previous content.
    QCoro::Task<bool> save(SettingsModel model) const;

    // The compact file text of a model; throws FormatError for a non-finite number.
    static QString encode(const SettingsModel& model);

private:
    JsonSettingsFile m_file;
};
