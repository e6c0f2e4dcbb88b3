#include "config/app_config.h"

#include "common/diagnostics.h"

#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {

// The key=value lines of orvak.ini. A value is everything after the first "=", white space at
// both ends removed, and one pair of enclosing double quotes removed; nothing else is
// interpreted, so a secret may hold ";", "," or "\" as it is. Lines starting with ";" or "#"
// are comments; [section] lines are ignored; a later line overrides an earlier one.
QHash<QString, QString> readIni(const QString& path) {
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    auto decode = QStringDecoder(QStringDecoder::Utf8); // drops a leading BOM
    const QString text = decode(file.readAll());
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char('[')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        QString value = line.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
            value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        values.insert(line.left(equals).trimmed(), value);
    }
    return values;
}

std::optional<QString> setting(const QHash<QString, QString>& file, const char* key,
                               const char* variable) {
    const QString fromEnvironment = qEnvironmentVariable(variable);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString fromFile = file.value(QLatin1String(key));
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
    const QHash<QString, QString> file = readIni(iniFilePath());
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
