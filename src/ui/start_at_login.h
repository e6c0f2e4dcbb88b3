#pragma once

#include "platform/login_item_registrar.h"

#include <QCoroTask>
#include <QString>
#include <memory>

// The start-at-login registration of this program: the system's registrar, configured once at
// start-up with the application name and the full path of the running executable.
class StartAtLogin {
public:
    // A null registrar means the system offers none; every change then only says so.
    StartAtLogin(std::unique_ptr<LoginItemRegistrar> registrar, QString appName, QString appPath);

    // The system's registrar for the running executable under the application name.
    static std::shared_ptr<const StartAtLogin> forThisProgram();

    QString appName() const { return m_appName; }
    QString appPath() const { return m_appPath; }

    // Registers the program unless it is registered with this very path already. A failure is
    // printed on standard output and changes nothing else.
    void ensureEnabled() const;
    // Removes the program's registration, if there is one. A failure is printed as above.
    void ensureDisabled() const;
    // ensureEnabled or ensureDisabled; the failure text (also printed), empty on success.
    QString change(bool enabled) const;

    // Reads the station settings and registers or unregisters the program as they say (the
    // defaults, registered, when station.json cannot be used). Runs on the calling thread.
    static QCoro::Task<void> applySaved(std::shared_ptr<const StartAtLogin> startAtLogin);

private:
    std::unique_ptr<LoginItemRegistrar> m_registrar;
    QString m_appName;
    QString m_appPath;
};
