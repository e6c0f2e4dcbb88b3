/*
 * Converts amounts between numbers and text, treating infinities and NaN apart from ordinary
 * values.
 */
#include "helpers/money.h"

#include "common/errors.h"
#include "common/json_text.h"

#include <cmath>

QString shortestDecimal(double value) {
    // JSON has no form for these values; NaN fails both comparisons and so reaches the last
    // branch.
    if (!std::isfinite(value))
        return value > 0 ? QStringLiteral("Infinity")
                         : (value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("NaN"));
    return jsonNumber(value);
}

QString summaryAmount(double value) {
    return QStringLiteral("£") + shortestDecimal(value);
}

double readAmount(const QString& text, const QString& field) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw FormatError(QStringLiteral("\"%1\" is not a number: %2").arg(field, text));
    return value;
}
