#pragma once

#include <QString>

// Registers a program to start when the current user logs in. One implementation per system;
// login_item_registrar_factory.h picks the one for the running system.
class LoginItemRegistrar {
public:
    virtual ~LoginItemRegistrar() = default;

    // True when `name` is registered to start exactly `path` (no arguments) at login.
    virtual bool isEnabled(const QString& name, const QString& path) const = 0;
    // Registers `name` to start `path` at login, replacing an earlier registration of `name`.
    // Throws FileError when the registration cannot be written.
    virtual void enable(const QString& name, const QString& path) = 0;
    // Removes the registration of `name`, whatever it starts; nothing to remove is no failure.
    // Throws FileError when the registration cannot be removed.
    virtual void disable(const QString& name) = 0;
};
