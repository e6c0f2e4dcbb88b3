#pragma once

#include "platform/login_item_registrar.h"

#include <QStringList>

// Start-at-login on freedesktop systems: a desktop entry "<name>.desktop" in the autostart
// folder of the user's configuration folder ($XDG_CONFIG_HOME/autostart, by default
// ~/.config/autostart), whose Exec key starts the program.
class XdgLoginItemRegistrar : public LoginItemRegistrar {
public:
    // The configuration folder is looked up on every call, so a changed XDG_CONFIG_HOME counts.
    XdgLoginItemRegistrar() = default;

    bool isEnabled(const QString& name, const QString& path) const override;
    void enable(const QString& name, const QString& path) override;
    void disable(const QString& name) override;

    // The desktop entry file for `name`.
    static QString entryPath(const QString& name);
    // The Exec value that starts `path` with no arguments: the path as one quoted argument,
    // escaped as the Desktop Entry format asks.
    static QString execValue(const QString& path);
    // The arguments of an Exec value (field codes other than %% are kept as written).
    static QStringList execArguments(const QString& value);
};
