#pragma once

#include "models/owner_alert_settings.h"

#include <QString>

// The owner alert settings in alerts.json of the data folder, written owner-only (they hold the
// SMTP password and webhook URLs). Reads and writes on the calling thread (a small file).
namespace OwnerAlertStore {

QString settingsPath(const QString& dataDir);
QString outboxPath(const QString& dataDir);

// The saved settings; the defaults (no recipients) when the file is missing, and also when it
// cannot be used, with `error` saying why.
OwnerAlertSettings load(const QString& dataDir, QString* error = nullptr);
// Returns the error text, empty when saved. The secrets are hidden from the log from now on.
QString save(const QString& dataDir, const OwnerAlertSettings& settings);

} // namespace OwnerAlertStore
