#pragma once

#include "platform/login_item_registrar.h"

#include <QString>
#include <memory>

// The start-at-login registration of this program: the system's registrar, configured once at
// start-up with the application name and the full path of the running executable.
class StartAtLogin {
public:
    // A null registrar means the system offers none; ensureEnabled then only says so.
    StartAtLogin(std::unique_ptr<LoginItemRegistrar> registrar, QString appName, QString appPath);

    QString appName() const { return m_appName; }
    QString appPath() const { return m_appPath; }

    // Registers the program unless it is registered with this very path already. A failure is
    // printed on standard output and changes nothing else.
    void ensureEnabled() const;

private:
    std::unique_ptr<LoginItemRegistrar> m_registrar;
    QString m_appName;
    QString m_appPath;
};
