/*
 * Keeps one value per program under the user's Run key; enable() and isEnabled() both build its
 * data with runValue(), so they agree on the exact text.
 */
#include "platform/win_login_item_registrar.h"

#include "common/errors.h"

#include <QDir>
#include <QSettings>

namespace {
const QString runKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
}

// C:/My Apps/a.exe becomes "C:\My Apps\a.exe", quotes included.
QString WinLoginItemRegistrar::runValue(const QString& path) {
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

bool WinLoginItemRegistrar::isEnabled(const QString& name, const QString& path) const {
    const QSettings run(runKey, QSettings::NativeFormat);
    const QVariant value = run.value(name);
    // The whole text must match, so a value for another path counts as not enabled.
    return value.typeId() == QMetaType::QString && value.toString() == runValue(path);
}

void WinLoginItemRegistrar::enable(const QString& name, const QString& path) {
    QSettings run(runKey, QSettings::NativeFormat);
    run.setValue(name, runValue(path));
    // Written out now, so that status() covers it.
    run.sync();
    if (run.status() != QSettings::NoError)
        throw FileError(runKey, QStringLiteral("the Run value cannot be written"));
}

void WinLoginItemRegistrar::disable(const QString& name) {
    QSettings run(runKey, QSettings::NativeFormat);
    // Nothing to remove counts as success.
    if (!run.contains(name))
        return;
    run.remove(name);
    run.sync();
    if (run.status() != QSettings::NoError)
        throw FileError(runKey, QStringLiteral("the Run value cannot be removed"));
}
