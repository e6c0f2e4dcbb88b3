#include "platform/win_login_item_registrar.h"

#include <QSettings>

namespace {

class RegistryRunKey : public RunKey {
public:
    QVariant value(const QString& name) const override {
        const QSettings run(RunKeyLoginItemRegistrar::keyName, QSettings::NativeFormat);
        return run.value(name);
    }

    bool setString(const QString& name, const QString& data) override {
        QSettings run(RunKeyLoginItemRegistrar::keyName, QSettings::NativeFormat);
        run.setValue(name, data);
        run.sync();
        return run.status() == QSettings::NoError;
    }

    bool remove(const QString& name) override {
        QSettings run(RunKeyLoginItemRegistrar::keyName, QSettings::NativeFormat);
        run.remove(name);
        run.sync();
        return run.status() == QSettings::NoError;
    }
};

} // namespace

WinLoginItemRegistrar::WinLoginItemRegistrar()
    : RunKeyLoginItemRegistrar(std::make_unique<RegistryRunKey>()) {}
