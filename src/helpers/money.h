#pragma once

#include <QString>

// The shortest decimal form that reads back to the same number, with at least one digit after
// the point: 12 -> "12.0", 8.5 -> "8.5", 7.25 -> "7.25". Also the form of numbers in the
// settings file and the printer settings form.
QString shortestDecimal(double value);

// "£" + shortestDecimal: the form of summary amounts ("£12.0", "£8.5").
QString summaryAmount(double value);

// Reads a decimal amount text (surrounding white space allowed); throws FormatError otherwise,
// also for "inf" and "nan".
double readAmount(const QString& text, const QString& field);
