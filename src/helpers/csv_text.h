#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// CSV as spreadsheet programs read it (RFC 4180): fields separated by commas, records ended by
// CRLF, a field quoted (its quotes doubled) when it holds a comma, a quote, a line break or
// leading or trailing white space.
namespace CsvText {

// One field. A text that a spreadsheet would take for a formula (it begins with "=", "+", "-",
// "@", a tab or a carriage return) is written after a single quote ("'=1+1"), so it shows as
// the text it is and is never run. Use `number` for a value that is meant to be a number.
QString field(const QString& text);
// A number as it is ("-1.20" stays a negative number).
QString number(const QString& text);
// One record of fields already made with field() or number(), with its CRLF.
QString record(const QStringList& fields);
// The UTF-8 bytes of a whole file, after a byte-order mark.
QByteArray fileBytes(const QString& text);

} // namespace CsvText
