#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// A JSON string literal for `text`: quotation mark and backslash escaped, control characters as
// \b \t \n \f \r or \u00xx (lower-case hex), lone surrogates as \udxxx, everything else as itself.
QString quoteJson(const QString& text);

// The station's one JSON codec. Every JSON text it reads (the sources and settings files, the
// replies of the shop back-ends) goes through parseJson, and every file it writes through
// writeJson. Texts travel inside the parsed tree in a private form that can hold what UTF-8
// cannot (a lone surrogate): put them in with jsonString() and take them out with jsonText().

// Parses JSON text. Unlike nlohmann's own parser it also accepts the escape of a lone surrogate
// (as quoteJson writes it), so everything the station writes reads back.
// Throws nlohmann::json::exception on bad JSON; its message quotes the text, so callers name
// the problem in their own words.
nlohmann::ordered_json parseJson(const QString& text);

// The text of a string value of a tree made by parseJson or jsonString.
QString jsonText(const nlohmann::ordered_json& value);

// A string value holding `text` exactly, lone surrogates included.
nlohmann::ordered_json jsonString(const QString& text);

// Compact JSON text of a tree made by parseJson or jsonString: members in their order, strings
// as quoteJson writes them, integers as they are and other numbers by jsonNumber().
// Throws FormatError for a number that is not finite.
QString writeJson(const nlohmann::ordered_json& value);

// The shortest decimal form that reads back to the same finite number, never with an exponent,
// and with at least one digit after the point: 18 -> "18.0", 1e15 -> "1000000000000000.0",
// 0.00001 -> "0.00001".
QString jsonNumber(double value);
