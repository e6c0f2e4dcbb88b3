#pragma once

#include "platform/login_item_registrar.h"
#include "platform/run_key.h"

#include <memory>

// Start-at-login through a Run key: a string value named after the program whose data starts
// the executable. The data is the executable path with backslashes, in double quotes, so that a
// path with spaces cannot start another program.
class RunKeyLoginItemRegistrar : public LoginItemRegistrar {
public:
    explicit RunKeyLoginItemRegistrar(std::unique_ptr<RunKey> key);

    // True when the value `name` is a string value whose data is exactly runValue(path).
    bool isEnabled(const QString& name, const QString& path) const override;
    // Writes runValue(path) as the string value `name`; throws FileError when it cannot.
    void enable(const QString& name, const QString& path) override;
    // Removes the value `name`; throws FileError when it cannot.
    void disable(const QString& name) override;

    // The Run value data for `path`.
    static QString runValue(const QString& path);
    // The key, as the registry names it.
    static const QString keyName;

private:
    std::unique_ptr<RunKey> m_key;
};
