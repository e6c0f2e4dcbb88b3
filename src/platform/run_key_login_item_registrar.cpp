/*
 * Keeps a program's start-at-login entry as one string value in the Run key. Writing and checking
 * both build the data with runValue, so an entry made by enable is recognised by isEnabled for the
 * same path.
 */
#include "platform/run_key_login_item_registrar.h"

#include "common/errors.h"

const QString RunKeyLoginItemRegistrar::keyName =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");

RunKeyLoginItemRegistrar::RunKeyLoginItemRegistrar(std::unique_ptr<RunKey> key)
    : m_key(std::move(key)) {}

// For example, C:/My Apps/a.exe becomes "C:\My Apps\a.exe", with the quotes as part of the data.
QString RunKeyLoginItemRegistrar::runValue(const QString& path) {
    QString native = path;
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return QLatin1Char('"') + native + QLatin1Char('"');
}

bool RunKeyLoginItemRegistrar::isEnabled(const QString& name, const QString& path) const {
    const QVariant value = m_key->value(name);
    // The comparison is exact, so the same path in other letter case counts as not enabled.
    return value.typeId() == QMetaType::QString && value.toString() == runValue(path);
}

void RunKeyLoginItemRegistrar::enable(const QString& name, const QString& path) {
    if (!m_key->setString(name, runValue(path)))
        throw FileError(keyName, QStringLiteral("the Run value cannot be written"));
}

void RunKeyLoginItemRegistrar::disable(const QString& name) {
    // Disabling an entry that is not there succeeds without touching the key.
    if (!m_key->value(name).isValid())
        return;
    if (!m_key->remove(name))
        throw FileError(keyName, QStringLiteral("the Run value cannot be removed"));
}
