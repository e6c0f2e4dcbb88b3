#pragma once

#include <QString>

// A JSON string literal for `text`: quotation mark and backslash escaped, control characters as
// \b \t \n \f \r or \u00xx (lower-case hex), lone surrogates as \udxxx, everything else as itself.
QString quoteJson(const QString& text);
