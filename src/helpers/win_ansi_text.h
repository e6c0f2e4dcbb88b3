#pragma once

#include <QByteArray>
#include <QString>

// The text in WinAnsi (Windows code page 1252), the encoding of the PDF standard fonts.
// Characters the encoding holds keep their byte ("£" is 0xA3, "é" 0xE9); any other character is
// printed in its closest Latin form (accents and other marks removed: "Ł" -> "L", "ő" -> "o",
// "ﬁ" -> "fi"); only what still has no form becomes "?". Control characters become spaces,
// invisible format characters (zero-width joiners, variation selectors) disappear.
QByteArray toWinAnsi(const QString& text);
