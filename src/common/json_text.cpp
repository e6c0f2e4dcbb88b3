/*
 * Reads and writes JSON so that lone surrogates survive nlohmann's UTF-8 strings. parseJson() and
 * jsonString() replace each lone surrogate they handle, and the marker itself, with the marker and
 * four hex digits; jsonText() and writeJson() turn that back through unmarked(). Strings and keys
 * inside a tree are therefore in this private form and are not to be read or filled directly.
 * quoteJson() works on plain text and escapes lone surrogates, which parseJson() accepts again.
 */
#include "common/json_text.h"

#include "common/errors.h"

#include <QStringList>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

// Inside parsed strings a lone surrogate, which UTF-8 cannot hold, is kept as this noncharacter
// followed by the four hex digits of the code unit. The noncharacter itself is kept the same way.
constexpr char16_t marker = 0xFDD0;

// Padded to four digits because hexAt() takes exactly four: 10 gives "000a".
QString hex4(char16_t unit) {
    return QStringLiteral("%1").arg(unit, 4, 16, QLatin1Char('0'));
}

// The value of the four hex digits at `at`, if there are four.
std::optional<char16_t> hexAt(const QString& text, qsizetype at) {
    if (at < 0 || at + 4 > text.size())
        return std::nullopt;
    char16_t value = 0;
    for (qsizetype i = at; i < at + 4; ++i) {
        const char16_t c = text.at(i).unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        // "d83d" runs through 13, 216 and 3459 to 55357, which is 0xD83D.
        value = static_cast<char16_t>(value * 16 + digit);
    }
    return value;
}

// The value of a "\uXXXX" escape at `at`, if there is one.
std::optional<char16_t> escapeAt(const QString& text, qsizetype at) {
    // Looks only at the backslash and the "u". The caller must know that the backslash is not
    // itself escaped; parseJson() does, as it steps over other escapes whole.
    if (at + 1 >= text.size() || text.at(at) != QLatin1Char('\\') ||
        text.at(at + 1) != QLatin1Char('u'))
        return std::nullopt;
    return hexAt(text, at + 2);
}

QString marked(char16_t unit) {
    return QChar(marker) + hex4(unit);
}

// Restores the code units that parseJson and jsonString keep behind the marker.
QString unmarked(const QString& decoded) {
    if (!decoded.contains(QChar(marker)))
        return decoded;
    QString text;
    text.reserve(decoded.size());
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        // A marker without four hex digits behind it is copied as it stands. With them, the jump
        // of 4 and the loop's own step pass all five characters.
        const std::optional<char16_t> unit =
            decoded.at(i).unicode() == marker ? hexAt(decoded, i + 1) : std::nullopt;
        if (unit) {
            text += QChar(*unit);
            i += 4;
        } else {
            text += decoded.at(i);
        }
    }
    return text;
}

} // namespace

QString quoteJson(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        const char16_t unit = c.unicode();
        // A proper pair is copied whole, so a surrogate that reaches the check after the switch is
        // a lone one.
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        switch (unit) {
        case u'"':
            out += QLatin1String("\\\"");
            // Here `continue` goes on to the next character of the text; only the default case
            // reaches the check below the switch.
            continue;
        case u'\\':
            out += QLatin1String("\\\\");
            continue;
        case u'\b':
            out += QLatin1String("\\b");
            continue;
        case u'\t':
            out += QLatin1String("\\t");
            continue;
        case u'\n':
            out += QLatin1String("\\n");
            continue;
        case u'\f':
            out += QLatin1String("\\f");
            continue;
        case u'\r':
            out += QLatin1String("\\r");
            continue;
        default:
            break;
        }
        if (unit < 0x20 || c.isSurrogate())
            out += QStringLiteral("\\u") + hex4(unit);
        else
            out += c;
    }
    out += QLatin1Char('"');
    return out;
}

nlohmann::ordered_json parseJson(const QString& text) {
    QString prepared;
    prepared.reserve(text.size());
    // Only the inside of strings, keys included, is rewritten. Everything else is copied
    // unchanged, so bad syntax is still found by nlohmann's parser.
    bool inString = false;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const QChar c = text.at(i);
        if (!inString) {
            inString = c == QLatin1Char('"');
            prepared += c;
            ++i;
            continue;
        }
        if (c == QLatin1Char('"')) {
            inString = false;
            prepared += c;
            ++i;
        } else if (c.unicode() == marker) {
            // A marker in the text itself becomes the marker and "fdd0", so unmarked() gives back
            // one marker and does not mistake digits that follow it for a code unit.
            prepared += marked(marker);
            ++i;
        } else if (c != QLatin1Char('\\')) {
            prepared += c;
            ++i;
        } else if (const std::optional<char16_t> unit = escapeAt(text, i)) {
            // An escape is six characters long, so the low half of a pair starts at i + 6. Both
            // halves, twelve characters, are kept together for nlohmann to decode.
            const std::optional<char16_t> next = escapeAt(text, i + 6);
            if (QChar::isHighSurrogate(*unit) && next && QChar::isLowSurrogate(*next)) {
                prepared += text.mid(i, 12);
                i += 12;
                continue;
            }
            // The escape goes and the marked form takes its place, since nlohmann refuses a lone
            // surrogate's escape.
            if (QChar::isSurrogate(*unit) || *unit == marker)
                prepared += marked(*unit);
            else
                prepared += text.mid(i, 6);
            i += 6;
        } else {
            // Any other escape: copy it whole so that an escaped quotation mark stays inside.
            prepared += text.mid(i, 2);
            // For a backslash that ends the text this steps past the end, and the loop stops with
            // the string still open, which the parser then refuses.
            i += 2;
        }
    }
    return nlohmann::ordered_json::parse(prepared.toStdString());
}

QString jsonText(const nlohmann::ordered_json& value) {
    // A value that is not a string makes get() throw nlohmann's type error.
    return unmarked(QString::fromStdString(value.get<std::string>()));
}

nlohmann::ordered_json jsonString(const QString& text) {
    QString out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (c.isSurrogate() || c.unicode() == marker) {
            out += marked(c.unicode());
        } else {
            out += c;
        }
    }
    return out.toStdString();
}

QString jsonNumber(double value) {
    // Infinity and NaN have no JSON form; to_chars would write them as words.
    if (!std::isfinite(value))
        throw FormatError(QStringLiteral("a number is not finite"));
    // The largest and the smallest doubles need a little over 300 characters.
    char buffer[400];
    // Given no precision, to_chars writes the fewest digits that read back to the same double; the
    // fixed format keeps the exponent out.
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = error == std::errc() ? QString::fromLatin1(buffer, end - buffer)
                                        : QString::number(value, 'f', 17); // not reached
    // A whole number comes out without a point: "18" becomes "18.0" and so reads back as a
    // floating-point value, not an integer.
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString writeJson(const nlohmann::ordered_json& value) {
    using Type = nlohmann::ordered_json::value_t;
    switch (value.type()) {
    case Type::null:
    case Type::discarded:
        return QStringLiteral("null");
    case Type::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    // Signed, unsigned and floating-point values are kept apart, so an integer 18 is written "18"
    // and a double 18 "18.0".
    case Type::number_integer:
        return QString::number(value.get<qint64>());
    case Type::number_unsigned:
        return QString::number(value.get<quint64>());
    case Type::number_float:
        return jsonNumber(value.get<double>());
    case Type::string:
        return quoteJson(jsonText(value));
    case Type::binary:
        throw FormatError(QStringLiteral("binary data has no JSON form"));
    case Type::array: {
        QStringList elements;
        for (const auto& element : value)
            elements.append(writeJson(element));
        return QLatin1Char('[') + elements.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case Type::object: {
        QStringList members;
        for (const auto& [key, member] : value.items()) {
            // Keys are plain std::strings in the private form too, so they are unmarked before
            // being quoted, as jsonText() does for values.
            members.append(quoteJson(unmarked(QString::fromStdString(key))) + QLatin1Char(':') +
                           writeJson(member));
        }
        return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    }
    // Reached only for a type value outside the enumeration, as the cases above return or throw.
    return QStringLiteral("null");
}
