#pragma once

#include "common/diagnostics.h"
#include "common/errors.h"
#include "services/local_data_service.h"

#include <QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// One settings file of the data folder holding a JSON object, read and written whole. Keeps no
// copy: every read reads anew. Writes go through LocalDataService, so the file is replaced
// atomically and a failed write leaves the previous content.
class JsonSettingsFile {
public:
    explicit JsonSettingsFile(QString path);

    QString path() const { return m_path; }

    // The settings the file holds, made by `fromMap`; `defaults` when there is no file (nothing
    // is written). Throws StoreFileError when the file exists but cannot be read, is not JSON,
    // or `fromMap` finds it wrong (throws FormatError); such a file is left as it is.
    template <typename Model>
    QCoro::Task<Model> load(Model defaults, Model (*fromMap)(const nlohmann::ordered_json&)) const {
        const QString path = m_path;
        const std::optional<nlohmann::ordered_json> json = co_await read();
        if (!json)
            co_return defaults;
        try {
            co_return fromMap(*json);
        } catch (const FormatError& error) {
            throw StoreFileError(path, error.text());
        }
    }

    // Writes the text `encode` makes of the model. True when the file now holds it; false when
    // `encode` throws FormatError or the write fails, which is said on standard output after
    // `notSavedText` ("Settings not saved").
    template <typename Model>
    QCoro::Task<bool> save(Model model, QString (*encode)(const Model&),
                           QString notSavedText) const {
        QString text;
        try {
            text = encode(model);
        } catch (const FormatError& error) {
            printDiagnostic(QStringLiteral("%1: %2").arg(notSavedText, error.text()));
            co_return false;
        }
        co_return co_await write(text, notSavedText);
    }

private:
    // The file's JSON; nullopt when there is no file. Throws StoreFileError as load does.
    QCoro::Task<std::optional<nlohmann::ordered_json>> read() const;
    // Replaces the file with the text; false, said as save says it, when that fails.
    QCoro::Task<bool> write(QString text, QString notSavedText) const;

    QString m_path;
    LocalDataService m_files;
};
