#pragma once

#include "models/station_settings_model.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

// Colours of the receipt, 0 to 255 per channel.
struct ReceiptColour {
    int red = 0;
    int green = 0;
    int blue = 0;
};

enum class ReceiptFont { Regular, Bold };

// One row of a block: empty space, a filled bar, or a line of text with an optional second text
// at the right end of `width`. Texts are WinAnsi bytes (see toWinAnsi).
struct ReceiptRow {
    enum class Kind { Space, Bar, Text };

    Kind kind = Kind::Space;
    double height = 0; // Space and Bar
    double width = 0;  // Bar: its length; Text: where the right text ends
    QByteArray left;
    QByteArray right;
    ReceiptFont font = ReceiptFont::Regular;
    double size = 0;
    ReceiptColour colour;

    static ReceiptRow space(double height);
    static ReceiptRow bar(double width, double height, ReceiptColour colour);
    static ReceiptRow text(QByteArray text, ReceiptFont font, double size, ReceiptColour colour);
    // `left` at the left edge and `right` ending at `width`; when the two do not fit, `right`
    // follows `left` directly and runs past `width`.
    static ReceiptRow spread(QByteArray left, QByteArray right, double width, ReceiptFont font,
                             double size, ReceiptColour colour);
};

// Rows that stay together on one page.
using ReceiptBlock = QList<ReceiptRow>;

// A receipt built with the standard fonts Helvetica and Helvetica-Bold (not embedded).
//
// On A4 every page has 2 cm margins and a white rounded frame 630 points high whose 16-point
// inset leaves a content column 449.89 points wide and 598 points high. Blocks are placed top to
// bottom; a block that does not fit on the rest of a page starts the next page, and a block
// taller than a whole page is split between its rows.
//
// On a roll (80 or 58 mm) there is one page exactly as wide as the roll with 4 mm margins all
// round and no frame; it is made as tall as the blocks need once the document is finished.
class ReceiptDocument {
public:
    static constexpr double pageWidth = 595.28;
    static constexpr double pageHeight = 841.89;
    static constexpr double margin = 56.69;
    static constexpr double frameWidth = 481.89;
    static constexpr double frameHeight = 630;
    static constexpr double frameRadius = 10;
    static constexpr double frameInset = 16;
    static constexpr double contentWidth = frameWidth - 2 * frameInset;   // 449.89
    static constexpr double contentHeight = frameHeight - 2 * frameInset; // 598
    static constexpr double contentLeft = margin + frameInset;

    static constexpr double roll80Width = 226.8; // 80 mm
    static constexpr double roll58Width = 164.4; // 58 mm
    static constexpr double rollMargin = 11.34;  // 4 mm

    // The width of the paper in points.
    static double paperWidth(ReceiptPaper paper);
    // The width of the content column on the paper: 449.89 on A4, the roll less its margins.
    static double columnWidth(ReceiptPaper paper);

    explicit ReceiptDocument(ReceiptPaper paper = ReceiptPaper::A4);
    ~ReceiptDocument();
    ReceiptDocument(const ReceiptDocument&) = delete;
    ReceiptDocument& operator=(const ReceiptDocument&) = delete;

    // Width of a text in points.
    double textWidth(const QByteArray& text, ReceiptFont font, double size) const;
    // Height of one line of text in points (the font's ascent to its descent).
    double lineHeight(ReceiptFont font, double size) const;
    // The text broken into lines no wider than `width`: at spaces where possible, inside a word
    // only when the word alone is wider; line breaks in the text always start a new line.
    QList<QByteArray> wrap(const QString& text, ReceiptFont font, double size, double width) const;
    // One line of WinAnsi text (no line breaks) broken as above.
    QList<QByteArray> wrapLine(const QByteArray& text, ReceiptFont font, double size,
                               double width) const;

    void addBlock(const ReceiptBlock& block);
    int pageCount() const;

    // The finished document. Throws FormatError when a row cannot be drawn (a font size
    // outside what PDF allows) and PrintError when the PDF library fails.
    QByteArray bytes();

    ReceiptPaper paper() const { return m_paper; }

private:
    struct Library;
    double rowHeight(const ReceiptRow& row) const;
    void newPage(double height);
    void placeRow(const ReceiptRow& row);
    void placeRollRows();
    void check(const char* what) const;

    std::unique_ptr<Library> m_library;
    ReceiptPaper m_paper;
    double m_left = contentLeft;                     // left edge of the content column
    double m_top = pageHeight - margin - frameInset; // top of the content column
    double m_used = 0;                               // height used on the current page
    QList<ReceiptRow> m_rollRows; // a roll's rows, placed when the document is finished
};
