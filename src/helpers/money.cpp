#include "helpers/money.h"

#include "common/errors.h"

#include <charconv>
#include <cmath>

QString shortestDecimal(double value) {
    if (!std::isfinite(value))
        return value > 0 ? QStringLiteral("Infinity")
                         : (value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("NaN"));
    // Plain (not scientific) shortest round-trip form; the largest and the smallest doubles need
    // a little over 300 characters.
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc())
        return QString::number(value, 'g', 17); // not reached with this buffer
    QString text = QString::fromLatin1(buffer, end - buffer);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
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
