#include "config/app_config.h"

#include "common/diagnostics.h"

#include <QSettings>
#include <QStandardPaths>

namespace {
std::optional<QString> setting(const QSettings& file, const char* key, const char* variable) {
    const QString fromEnvironment = qEnvironmentVariable(variable);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString fromFile = file.value(QLatin1String(key)).toString();
    if (!fromFile.isEmpty())
        return fromFile;
    return std::nullopt;
}
} // namespace

QString AppConfig::iniFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/orvak.ini");
}

AppConfig AppConfig::load() {
    const QSettings file(iniFilePath(), QSettings::IniFormat);
    AppConfig config;
    config.clientUsername = setting(file, "client_username", "ORVAK_CLIENT_USERNAME");
    config.clientSecret = setting(file, "client_secret", "ORVAK_CLIENT_SECRET");
    config.defaultBaseUrl = setting(file, "default_base_url", "ORVAK_DEFAULT_BASE_URL");
    config.caFile = setting(file, "ca_file", "ORVAK_CA_FILE");
    config.printerDir = setting(file, "printer_dir", "ORVAK_PRINTER_DIR");
    return config;
}

void AppConfig::reportMissing() const {
    if (!clientUsername)
        printDiagnostic(QStringLiteral("Configuration: the client user name is not set "
                                       "(ORVAK_CLIENT_USERNAME or client_username in %1); "
                                       "logins will fail")
                            .arg(iniFilePath()));
    if (!clientSecret)
        printDiagnostic(QStringLiteral("Configuration: the client secret is not set "
                                       "(ORVAK_CLIENT_SECRET or client_secret in %1); "
                                       "logins will fail")
                            .arg(iniFilePath()));
}
