/*
 * Moves the text of a settings file between disk and the load and save templates, parsing it as
 * JSON on the way in. Reading turns a file or JSON error into StoreFileError, while writing
 * reports a file error and answers false.
 */
#include "services/json_settings_file.h"

#include "common/json_text.h"

JsonSettingsFile::JsonSettingsFile(QString path) : m_path(std::move(path)) {}

QCoro::Task<std::optional<nlohmann::ordered_json>> JsonSettingsFile::read() const {
    const QString path = m_path;
    std::optional<QString> text;
    try {
        text = co_await m_files.readFromFile(path);
    } catch (const FileError& error) {
        throw StoreFileError(path, error.problem());
    }
    if (!text)
        co_return std::nullopt;
    try {
        co_return parseJson(*text);
    } catch (const nlohmann::json::exception&) {
        throw StoreFileError(path, QStringLiteral("it is not valid JSON"));
    }
}

QCoro::Task<bool> JsonSettingsFile::write(QString text, QString notSavedText) const {
    // Both are copied into the coroutine, so nothing after the suspension reaches back into this
    // object.
    const QString path = m_path;
    const LocalDataService files = m_files;
    try {
        co_await files.writeToFile(text, path);
    } catch (const FileError& error) {
        printDiagnostic(QStringLiteral("%1: %2").arg(notSavedText, error.text()));
        co_return false;
    }
    co_return true;
}
