#include "helpers/money.h"

#include "common/errors.h"

#include <charconv>
#include <cmath>

QString shortestDecimal(double value) {
    if (!std::isfinite(value))
        return value > 0 ? QStringLiteral("Infinity")
                         : (value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("NaN"));
    char buffer[64];
    // Plain (not scientific) shortest round-trip form.
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = error == std::errc() ? QString::fromLatin1(buffer, end - buffer)
                                        : QString::number(value, 'g', 17);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString summaryAmount(double value) {
    return QStringLiteral("£") + shortestDecimal(value);
}

double readAmount(const QString& text, const QString& field) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        throw FormatError(QStringLiteral("\"%1\" is not a number: %2").arg(field, text));
    return value;
}
