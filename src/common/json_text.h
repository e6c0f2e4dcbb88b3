#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// A JSON string literal for `text`: quotation mark and backslash escaped, control characters as
// \b \t \n \f \r or \u00xx (lower-case hex), lone surrogates as \udxxx, everything else as itself.
QString quoteJson(const QString& text);

// Parses JSON text. Unlike nlohmann's own parser it also accepts the escape of a lone surrogate
// (as quoteJson writes it), so everything the station writes reads back. Read string values
// with jsonText(), which restores such code units. Throws nlohmann::json::exception on bad JSON.
nlohmann::ordered_json parseJson(const QString& text);

// The text of a JSON string value (UTF-8 decoded; lone surrogates read by parseJson restored).
QString jsonText(const nlohmann::ordered_json& value);
