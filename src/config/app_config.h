#pragma once

#include <QString>
#include <optional>

// The station's configuration settings. Each comes from its environment variable when set,
// otherwise from the same key in orvak.ini in the per-user configuration folder. None has a
// built-in value. In orvak.ini a value is the rest of its "key=value" line, trimmed (one pair of
// enclosing double quotes removed); nothing in it is interpreted.
//
//   key               environment variable
//   client_username   ORVAK_CLIENT_USERNAME
//   client_secret     ORVAK_CLIENT_SECRET      (never printed)
//   default_base_url  ORVAK_DEFAULT_BASE_URL
//   ca_file           ORVAK_CA_FILE            (extra trusted CA certificate, PEM)
//   printer_dir       ORVAK_PRINTER_DIR        (folder printer instead of the system printers)
struct AppConfig {
    std::optional<QString> clientUsername;
    std::optional<QString> clientSecret;
    std::optional<QString> defaultBaseUrl;
    std::optional<QString> caFile;
    std::optional<QString> printerDir;

    // Reads the settings now (environment over file).
    static AppConfig load();
    // The path of orvak.ini (it need not exist).
    static QString iniFilePath();
    // Names every missing required setting (user name, secret) on standard output, never a value.
    void reportMissing() const;
};
