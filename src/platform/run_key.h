#pragma once

#include <QString>
#include <QVariant>

// The current user's key "Software\Microsoft\Windows\CurrentVersion\Run" of the Windows
// registry: named values, read and written one at a time. The registry itself is reached only
// on Windows (win_login_item_registrar.cpp); tests use a fake.
class RunKey {
public:
    virtual ~RunKey() = default;

    // The value of that name as the key holds it (a QString for a string value, a number for a
    // DWORD, ...); an invalid QVariant when there is none.
    virtual QVariant value(const QString& name) const = 0;
    // Writes a string value of that name; false when it cannot be written.
    virtual bool setString(const QString& name, const QString& data) = 0;
    // Removes the value of that name if there is one; false when it cannot be removed.
    virtual bool remove(const QString& name) = 0;
};
