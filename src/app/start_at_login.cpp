/*
 * Registers the program with the system's login items if that is still to be done, and turns a
 * failure into a printed line so that the caller carries on.
 */
#include "app/start_at_login.h"

#include "common/diagnostics.h"

#include <exception>

StartAtLogin::StartAtLogin(std::unique_ptr<LoginItemRegistrar> registrar, QString appName,
                           QString appPath)
    : m_registrar(std::move(registrar)), m_appName(std::move(appName)),
      m_appPath(std::move(appPath)) {}

void StartAtLogin::ensureEnabled() const {
    if (!m_registrar) {
        printDiagnostic(QStringLiteral("Start at login is not available on this system"));
        return;
    }
    // The query is inside the try as well: if isEnabled() throws, nothing is registered and the
    // error is printed.
    try {
        if (!m_registrar->isEnabled(m_appName, m_appPath))
            m_registrar->enable(m_appName, m_appPath);
    } catch (const std::exception& error) {
        printDiagnostic(QStringLiteral("Start at login could not be registered: %1")
                            .arg(QString::fromUtf8(error.what())));
    }
}
