/*
 * Picks one of three encodings from a Content-Type value and decodes bytes under it, refusing
 * malformed input instead of patching it. The choice itself cannot fail, because an absent or
 * unknown name falls through to Latin-1.
 */
#include "data/reply_charset.h"

#include <QList>
#include <QStringDecoder>
#include <array>

namespace {

// The tables hold lower-case names only: contains() compares exactly, and charsetParameter() has
// already lowered the name.
constexpr std::array utf8Names = {"utf-8", "csutf8"};
constexpr std::array latin1Names = {"iso-8859-1", "iso_8859-1", "iso_8859-1:1987",
                                    "iso-ir-100", "latin1",     "l1",
                                    "ibm819",     "cp819",      "csisolatin1"};
constexpr std::array asciiNames = {"us-ascii",       "us",
                                   "ascii",          "csascii",
                                   "iso-ir-6",       "ansi_x3.4-1968",
                                   "ansi_x3.4-1986", "iso_646.irv:1991",
                                   "iso646-us",      "ibm367",
                                   "cp367"};

template <typename Names> bool contains(const Names& names, const QByteArray& name) {
    for (const char* candidate : names) {
        if (name == candidate)
            return true;
    }
    return false;
}

// The value of the "charset" parameter (unquoted, lower case); empty when there is none.
QByteArray charsetParameter(const QByteArray& contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    // Part 0 is the media type, so the search starts at 1. In text/plain; Charset="UTF-8" part 1
    // gives the value utf-8; the first charset parameter decides.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals <= 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        // The size check leaves a lone quote mark alone, which both starts and ends the value.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value.toLower();
    }
    return {};
}

} // namespace

ReplyCharset replyCharset(const QByteArray& contentType) {
    const QByteArray name = charsetParameter(contentType);
    if (contains(utf8Names, name))
        return ReplyCharset::Utf8;
    if (contains(asciiNames, name))
        return ReplyCharset::Ascii;
    if (contains(latin1Names, name))
        return ReplyCharset::Latin1;
    return ReplyCharset::Latin1; // the default for every other name
}

std::optional<QString> decodeStrict(const QByteArray& bytes, ReplyCharset charset) {
    switch (charset) {
    case ReplyCharset::Latin1:
        return QString::fromLatin1(bytes);
    case ReplyCharset::Ascii:
        for (const char byte : bytes) {
            if (static_cast<unsigned char>(byte) > 0x7f)
                return std::nullopt;
        }
        return QString::fromLatin1(bytes);
    case ReplyCharset::Utf8: {
        // Stateless makes a sequence cut off at the end an error instead of saving it for a next
        // call; ConvertInitialBom keeps a leading byte-order mark in the text as U+FEFF.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                         QStringDecoder::Flag::ConvertInitialBom);
        QString text = decoder.decode(bytes);
        // The conversion happens when the result becomes a QString, so the error can only be asked
        // for afterwards.
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }
    }
    return std::nullopt;
}
