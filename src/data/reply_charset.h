#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The text encodings an orders reply may name in the "charset" parameter of its content type.
enum class ReplyCharset { Utf8, Latin1, Ascii };

// The charset named by a Content-Type value, compared without regard to case: "utf-8" and
// "csutf8" give UTF-8, the ISO-8859-1 names Latin-1, the US-ASCII names ASCII. No content type,
// no charset parameter or any other name gives Latin-1.
ReplyCharset replyCharset(const QByteArray& contentType);

// Decodes strictly: nullopt when the bytes are not valid in the charset.
std::optional<QString> decodeStrict(const QByteArray& bytes, ReplyCharset charset);
