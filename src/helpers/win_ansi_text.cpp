/*
 * Converts Unicode text to code page 1252, one character at a time, going from exact to ever
 * rougher matches. toWinAnsi first composes the text, then tries the character's own byte, a space
 * for controls, nothing for marks, a fixed list of near letters, the decomposition, and finally
 * "?". The first step that applies wins, so a character the encoding holds is never replaced by a
 * lookalike. The result can be shorter or longer than the input.
 */
#include "helpers/win_ansi_text.h"

#include <QChar>
#include <QList>
#include <array>
#include <optional>

namespace {

// Code page 1252 between 0x80 and 0x9F; 0 marks the five unused bytes.
constexpr std::array<char32_t, 32> upperControlRange{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// In the two ranges tested first the code point equals the byte. The rest is looked up by
// position: 0x201A stands at index 2 and becomes 0x82.
std::optional<char> winAnsiByte(char32_t c) {
    if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (std::size_t i = 0; i < upperControlRange.size(); ++i) {
        // Without the test for 0, the character U+0000 would match an unused slot and come out as
        // 0x81.
        if (upperControlRange[i] != 0 && upperControlRange[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

// Latin letters and marks that have no decomposition to a plain letter.
std::optional<char> closeLatin(char32_t c) {
    switch (c) {
    case U'Ł':
        return 'L';
    case U'ł':
        return 'l';
    case U'Đ':
        return 'D';
    case U'đ':
        return 'd';
    case U'Ħ':
        return 'H';
    case U'ħ':
        return 'h';
    case U'ı':
        return 'i';
    case U'Ŧ':
        return 'T';
    case U'ŧ':
        return 't';
    case U'ƀ':
        return 'b';
    case U'Ɨ':
        return 'I';
    case U'ɨ':
        return 'i';
    case U'ĸ':
        return 'k';
    case U'ʼ':
    case U'‛':
    case U'′':
        return '\'';
    case U'‟':
    case U'″':
        return '"';
    case U'‐':
    case U'‑':
    case U'‒':
    case U'−':
        return '-';
    default:
        return std::nullopt;
    }
}

// Format characters count as marks because they, too, have no shape of their own to print.
bool isMark(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

// The code points 0x80 to 0x9F are controls in Unicode, although the bytes of the same value are
// mostly printable in code page 1252.
bool isControl(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

// The compatibility decomposition of one character without its marks, when every remaining
// character can be printed ("ő" -> "o", "ﬁ" -> "fi", "①" -> "1").
std::optional<QByteArray> decomposed(char32_t c) {
    const QString parts = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
    QByteArray out;
    for (const char32_t part : parts.toUcs4()) {
        if (isMark(part))
            continue;
        std::optional<char> byte = winAnsiByte(part);
        // Parts get the near-letter list as well: "‴" decomposes into three primes, and each
        // becomes an apostrophe.
        if (!byte)
            byte = closeLatin(part);
        // One unprintable part rejects the whole character, so no half-converted remains are
        // printed.
        if (!byte)
            return std::nullopt;
        out += *byte;
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

} // namespace

QByteArray toWinAnsi(const QString& text) {
    // Composed first, so that "e" followed by a combining accent is the one byte of "é".
    const QList<uint> codePoints = text.normalized(QString::NormalizationForm_C).toUcs4();
    QByteArray out;
    // Only a starting size, as "ﬁ" adds two bytes and a mark none.
    out.reserve(codePoints.size());
    for (const uint value : codePoints) {
        const auto c = static_cast<char32_t>(value);
        if (const std::optional<char> byte = winAnsiByte(c)) {
            out += *byte;
        } else if (isControl(c)) {
            // Line breaks end up here too, so a caller that needs them must split the text first.
            out += ' ';
        } else if (isMark(c)) {
            continue;
        } else if (const std::optional<char> latin = closeLatin(c)) {
            out += *latin;
        } else if (const std::optional<QByteArray> plain = decomposed(c)) {
            out += *plain;
        } else {
            // One "?" per code point: a character stored as a surrogate pair was already joined by
            // toUcs4.
            out += '?';
        }
    }
    return out;
}
