/*
 * Registers or removes the program as a login item through the platform's registrar. Both ensure
 * methods and applySaved() lead to change(), which turns a missing registrar or an exception into
 * a printed text, so a std::exception from the registrar does not reach the caller.
 */
#include "ui/start_at_login.h"

#include "common/diagnostics.h"
#include "platform/login_item_registrar_factory.h"
#include "services/station_setting_service.h"

#include <QCoreApplication>
#include <QDir>
#include <exception>

StartAtLogin::StartAtLogin(std::unique_ptr<LoginItemRegistrar> registrar, QString appName,
                           QString appPath)
    : m_registrar(std::move(registrar)), m_appName(std::move(appName)),
      m_appPath(std::move(appPath)) {}

// Needs the application object, with its name already set, since name and path are read once here
// and kept. The path gets the system's own separators, so C:/a/b becomes C:\a\b on Windows.
std::shared_ptr<const StartAtLogin> StartAtLogin::forThisProgram() {
    return std::make_shared<StartAtLogin>(
        createLoginItemRegistrar(), QCoreApplication::applicationName(),
        QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
}

void StartAtLogin::ensureEnabled() const {
    change(true);
}

void StartAtLogin::ensureDisabled() const {
    change(false);
}

// Returns an empty string on success and otherwise the text that was printed.
QString StartAtLogin::change(bool enabled) const {
    if (!m_registrar) {
        const QString text = QStringLiteral("Start at login is not available on this system");
        printDiagnostic(text);
        return text;
    }
    try {
        // Removal is requested without asking first, while registration is skipped when
        // isEnabled() already confirms this name and path.
        if (!enabled)
            m_registrar->disable(m_appName);
        else if (!m_registrar->isEnabled(m_appName, m_appPath))
            m_registrar->enable(m_appName, m_appPath);
        return {};
    } catch (const std::exception& error) {
        const QString text =
            QStringLiteral("Start at login could not be %1: %2")
                .arg(enabled ? QStringLiteral("registered") : QStringLiteral("removed"),
                     QString::fromUtf8(error.what()));
        printDiagnostic(text);
        return text;
    }
}

// Takes the shared pointer by value so that the object stays alive while the settings are read. A
// null pointer is accepted and changes nothing.
QCoro::Task<void> StartAtLogin::applySaved(std::shared_ptr<const StartAtLogin> startAtLogin) {
    const StationSettingsModel settings = co_await stationSettingsOrDefaults();
    if (startAtLogin)
        startAtLogin->change(settings.startAtLogin);
}
