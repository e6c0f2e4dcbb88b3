#pragma once

#include "platform/login_item_registrar.h"

// Start-at-login on Windows: a string value named after the program under the current user's
// "Software\Microsoft\Windows\CurrentVersion\Run" key. The data is the executable path in
// double quotes, so that a path with spaces cannot start another program.
class WinLoginItemRegistrar : public LoginItemRegistrar {
public:
    bool isEnabled(const QString& name, const QString& path) const override;
    void enable(const QString& name, const QString& path) override;
    void disable(const QString& name) override;

    // The Run value data for `path`.
    static QString runValue(const QString& path);
};
