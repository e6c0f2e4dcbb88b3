/*
 * Builds a receipt as PDF bytes with the hpdf library. Rows are measured with the font's own
 * metrics and drawn downwards from m_top, with m_used as the depth already taken on the current
 * page. On A4 the constructor opens the first page and addBlock draws at once; on a roll addBlock
 * only stores rows, and bytes() sums their heights, opens one page of that size and draws them. On
 * a roll, then, every block must be added before the first bytes() call. Library failures are
 * collected in PdfErrors and thrown by check() as PrintError after each step.
 */
#include "helpers/receipt_document.h"

#include "common/errors.h"
#include "helpers/win_ansi_text.h"

#include <QRegularExpression>
#include <cmath>
#include <hpdf.h>
#include <limits>

namespace {
// The first error the PDF library reported.
struct PdfErrors {
    HPDF_STATUS error = HPDF_OK;
    HPDF_STATUS detail = HPDF_OK;
};
} // namespace

struct ReceiptDocument::Library {
    HPDF_Doc doc = nullptr;
    HPDF_Page page = nullptr;
    HPDF_Font regular = nullptr;
    HPDF_Font bold = nullptr;
    PdfErrors errors;
    // Raised only once a page is fully set up. On a roll, 0 also tells bytes() that the stored
    // rows still have to be drawn.
    int pages = 0;

    // Freeing the document releases its pages and fonts too, so those handles need no cleanup of
    // their own. doc is null when HPDF_New failed. The errors member is still alive here, should
    // the library report through the callback while freeing.
    ~Library() {
        if (doc)
            HPDF_Free(doc);
    }

    HPDF_Font font(ReceiptFont which) const { return which == ReceiptFont::Bold ? bold : regular; }
};

namespace {

// The library reports errors through this callback; they are checked after each step instead of
// unwinding through C code.
void recordError(HPDF_STATUS error, HPDF_STATUS detail, void* user) {
    auto* errors = static_cast<PdfErrors*>(user);
    // Only the first error is kept: later ones are often mere consequences and would hide the
    // cause.
    if (errors->error == HPDF_OK) {
        errors->error = error;
        errors->detail = detail;
    }
}

// PDF colours run from 0 to 1, so 255 becomes 1.0 and 51 becomes 0.2.
HPDF_REAL channel(int value) {
    return static_cast<HPDF_REAL>(value / 255.0);
}

void setFill(HPDF_Page page, ReceiptColour colour) {
    HPDF_Page_SetRGBFill(page, channel(colour.red), channel(colour.green), channel(colour.blue));
}

HPDF_REAL real(double value) {
    return static_cast<HPDF_REAL>(value);
}

// A page length the PDF file states to the hundredth: the library writes a single-precision
// number cut (not rounded) after five decimals, so 164.4 would read 164.39999. The nearest
// single-precision number not below the length is cut back to the length itself.
HPDF_REAL pageLength(double points) {
    const double rounded = std::round(points * 100) / 100;
    HPDF_REAL length = static_cast<HPDF_REAL>(rounded);
    // 164.4 is stored as about 164.399994; one step up gives about 164.400009, which is cut to
    // 164.40000. 226.8 is already stored slightly high and stays as it is.
    if (length < rounded)
        length = std::nextafter(length, std::numeric_limits<HPDF_REAL>::infinity());
    return length;
}

// Zero, negative sizes and NaN all fail here; the library's maximum itself is allowed.
bool isPrintableSize(double size) {
    return size > 0 && size <= HPDF_MAX_FONTSIZE;
}

} // namespace

ReceiptRow ReceiptRow::space(double height) {
    ReceiptRow row;
    row.kind = Kind::Space;
    row.height = height;
    return row;
}

ReceiptRow ReceiptRow::bar(double width, double height, ReceiptColour colour) {
    ReceiptRow row;
    row.kind = Kind::Bar;
    row.width = width;
    row.height = height;
    row.colour = colour;
    return row;
}

// width stays 0 and right stays empty, so placeRow draws the left text alone.
ReceiptRow ReceiptRow::text(QByteArray text, ReceiptFont font, double size, ReceiptColour colour) {
    ReceiptRow row;
    row.kind = Kind::Text;
    row.left = std::move(text);
    row.font = font;
    row.size = size;
    row.colour = colour;
    return row;
}

ReceiptRow ReceiptRow::spread(QByteArray left, QByteArray right, double width, ReceiptFont font,
                              double size, ReceiptColour colour) {
    ReceiptRow row = text(std::move(left), font, size, colour);
    row.right = std::move(right);
    row.width = width;
    return row;
}

double ReceiptDocument::paperWidth(ReceiptPaper paper) {
    switch (paper) {
    case ReceiptPaper::Roll80:
        return roll80Width;
    case ReceiptPaper::Roll58:
        return roll58Width;
    case ReceiptPaper::A4:
        break;
    }
    return pageWidth;
}

// An 80 mm roll leaves 226.8 - 2 * 11.34 = 204.12 points, a 58 mm roll 141.72.
double ReceiptDocument::columnWidth(ReceiptPaper paper) {
    return paper == ReceiptPaper::A4 ? contentWidth : paperWidth(paper) - 2 * rollMargin;
}

ReceiptDocument::ReceiptDocument(ReceiptPaper paper)
    : m_library(std::make_unique<Library>()), m_paper(paper) {
    // The library keeps the address of errors for the callback. It stays valid because Library
    // lives on the heap for as long as the document does.
    m_library->doc = HPDF_New(recordError, &m_library->errors);
    if (!m_library->doc)
        throw PrintError(QStringLiteral("The receipt could not be made: out of memory"));
    HPDF_SetCompressionMode(m_library->doc, HPDF_COMP_ALL);
    HPDF_SetInfoAttr(m_library->doc, HPDF_INFO_CREATOR, "Orvak");
    m_library->regular = HPDF_GetFont(m_library->doc, "Helvetica", "WinAnsiEncoding");
    m_library->bold = HPDF_GetFont(m_library->doc, "Helvetica-Bold", "WinAnsiEncoding");
    // One check covers both fonts and the settings above, since the first error stays recorded.
    check("loading the fonts");
    if (m_paper == ReceiptPaper::A4)
        newPage(pageHeight);
}

// Defined here, where Library is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
ReceiptDocument::~ReceiptDocument() = default;

// The recorded error is not cleared, so after a failure each later check throws again and the
// document cannot be continued. The error code is printed as at least four hex digits, the detail
// as a decimal number.
void ReceiptDocument::check(const char* what) const {
    const PdfErrors& errors = m_library->errors;
    if (errors.error == HPDF_OK)
        return;
    throw PrintError(QStringLiteral("The receipt could not be made (%1: PDF library error 0x%2/%3)")
                         .arg(QLatin1String(what))
                         .arg(errors.error, 4, 16, QLatin1Char('0'))
                         .arg(errors.detail));
}

double ReceiptDocument::textWidth(const QByteArray& text, ReceiptFont font, double size) const {
    if (text.isEmpty())
        return 0;
    const HPDF_TextWidth width =
        HPDF_Font_TextWidth(m_library->font(font), reinterpret_cast<const HPDF_BYTE*>(text.data()),
                            static_cast<HPDF_UINT>(text.size()));
    // Font widths are in thousandths of the font size: 2000 units at size 12 make 24 points.
    return width.width * size / 1000.0;
}

double ReceiptDocument::lineHeight(ReceiptFont font, double size) const {
    const HPDF_Font pdfFont = m_library->font(font);
    // The descent is negative, so subtracting it adds the part below the baseline: 718 and -207 at
    // size 10 give 9.25 points.
    return (HPDF_Font_GetAscent(pdfFont) - HPDF_Font_GetDescent(pdfFont)) * size / 1000.0;
}

QList<QByteArray> ReceiptDocument::wrap(const QString& text, ReceiptFont font, double size,
                                        double width) const {
    // "\r\n" comes first so that the pair counts as one break and leaves no empty line between.
    // The split has to precede toWinAnsi, which turns line breaks into spaces.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QList<QByteArray> lines;
    for (const QString& paragraph : text.split(lineBreak))
        lines.append(wrapLine(toWinAnsi(paragraph), font, size, width));
    return lines;
}

QList<QByteArray> ReceiptDocument::wrapLine(const QByteArray& text, ReceiptFont font, double size,
                                            double width) const {
    QList<QByteArray> lines;
    // A word wider than the whole line is broken where it reaches the edge; the rest stays.
    const auto breakWideWord = [&](QByteArray& word) {
        // Each pass cuts off at least one byte, so the loop ends even when the width is too small
        // for a single character. Every character is one byte here, so a cut never splits one.
        while (word.size() > 1 && textWidth(word, font, size) > width) {
            qsizetype fits = 1;
            // With room for four letters, "ABCDEFGHIJ" gives the lines "ABCD" and "EFGH", and "IJ"
            // stays in word, where following words may still join it.
            while (fits + 1 < word.size() && textWidth(word.left(fits + 1), font, size) <= width)
                ++fits;
            lines.append(word.left(fits));
            word = word.mid(fits);
        }
    };
    // Splitting yields at least one element even for empty text, so first() is valid. Repeated
    // spaces show up as empty words, which the loop below puts back as spaces.
    const QList<QByteArray> words = text.split(' ');
    QByteArray line = words.first();
    breakWideWord(line);
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QByteArray& word = words[i];
        // Spaces may hang past the edge; a word that does not fit starts a new line.
        if (word.isEmpty() || textWidth(line + ' ' + word, font, size) <= width) {
            line += ' ' + word;
            continue;
        }
        lines.append(line);
        line = word;
        breakWideWord(line);
    }
    // The last line is added even when empty, so an empty paragraph still takes up one line.
    lines.append(line);
    return lines;
}

// addBlock, placeRollRows and placeRow all measure through this one function; page breaks and the
// roll's length are right only while they agree on it.
double ReceiptDocument::rowHeight(const ReceiptRow& row) const {
    return row.kind == ReceiptRow::Kind::Text ? lineHeight(row.font, row.size) : row.height;
}

void ReceiptDocument::newPage(double height) {
    Library& lib = *m_library;
    lib.page = HPDF_AddPage(lib.doc);
    check("adding a page");
    if (m_paper == ReceiptPaper::A4) {
        HPDF_Page_SetWidth(lib.page, real(pageWidth));
        HPDF_Page_SetHeight(lib.page, real(height));
    } else {
        HPDF_Page_SetWidth(lib.page, pageLength(paperWidth(m_paper)));
        HPDF_Page_SetHeight(lib.page, pageLength(height));
    }
    check("sizing the page");
    m_used = 0;
    if (m_paper != ReceiptPaper::A4) {
        ++lib.pages;
        m_left = rollMargin;
        // PDF coordinates grow upwards from the bottom edge, so the column starts near the full
        // height. On A4, m_left and m_top keep the values given in the class.
        m_top = height - rollMargin;
        return;
    }

    // The white frame with rounded corners, inside the margins at the top.
    const double left = margin;
    const double right = margin + frameWidth;
    const double top = pageHeight - margin;
    // 841.89 - 56.69 - 630 puts the lower edge at 155.2 points.
    const double bottom = top - frameHeight;
    const double r = frameRadius;
    const double k = r * 0.5523; // control point distance of a quarter circle
    setFill(lib.page, ReceiptColour{255, 255, 255});
    // The outline runs counter-clockwise from the lower left. Each curve ends r further along both
    // axes, and its two control points lie k from its ends towards the corner.
    HPDF_Page_MoveTo(lib.page, real(left + r), real(bottom));
    HPDF_Page_LineTo(lib.page, real(right - r), real(bottom));
    HPDF_Page_CurveTo(lib.page, real(right - r + k), real(bottom), real(right),
                      real(bottom + r - k), real(right), real(bottom + r));
    HPDF_Page_LineTo(lib.page, real(right), real(top - r));
    HPDF_Page_CurveTo(lib.page, real(right), real(top - r + k), real(right - r + k), real(top),
                      real(right - r), real(top));
    HPDF_Page_LineTo(lib.page, real(left + r), real(top));
    HPDF_Page_CurveTo(lib.page, real(left + r - k), real(top), real(left), real(top - r + k),
                      real(left), real(top - r));
    HPDF_Page_LineTo(lib.page, real(left), real(bottom + r));
    HPDF_Page_CurveTo(lib.page, real(left), real(bottom + r - k), real(left + r - k), real(bottom),
                      real(left + r), real(bottom));
    HPDF_Page_ClosePath(lib.page);
    HPDF_Page_Fill(lib.page);
    check("drawing the frame");
    ++lib.pages;
    m_used = 0;
}

// Draws one row at the current depth and moves the depth on. It does not test for room; addBlock
// and placeRollRows have done that beforehand.
void ReceiptDocument::placeRow(const ReceiptRow& row) {
    Library& lib = *m_library;
    const double height = rowHeight(row);
    const double top = m_top - m_used;
    switch (row.kind) {
    case ReceiptRow::Kind::Space:
        break;
    case ReceiptRow::Kind::Bar:
        // A bar without area draws nothing but still takes up its height. The rectangle is given
        // by its lower left corner, hence top minus the height.
        if (row.width > 0 && row.height > 0) {
            setFill(lib.page, row.colour);
            HPDF_Page_Rectangle(lib.page, real(m_left), real(top - row.height), real(row.width),
                                real(row.height));
            HPDF_Page_Fill(lib.page);
        }
        break;
    case ReceiptRow::Kind::Text: {
        const HPDF_Font font = lib.font(row.font);
        // Text is positioned by its baseline, so it sits one ascent below the top of the row.
        const double baseline = top - HPDF_Font_GetAscent(font) * row.size / 1000.0;
        const double leftWidth = textWidth(row.left, row.font, row.size);
        const double rightWidth = textWidth(row.right, row.font, row.size);
        // With a width of 200, texts 120 and 50 wide put the right one at 150 from the left edge;
        // 120 and 90 do not fit, so it starts at 120 and ends at 210.
        const double rightStart = leftWidth + rightWidth > row.width
                                      ? m_left + leftWidth
                                      : m_left + row.width - rightWidth;
        HPDF_Page_BeginText(lib.page);
        setFill(lib.page, row.colour);
        HPDF_Page_SetFontAndSize(lib.page, font, real(row.size));
        if (!row.left.isEmpty())
            HPDF_Page_TextOut(lib.page, real(m_left), real(baseline), row.left.constData());
        if (!row.right.isEmpty())
            HPDF_Page_TextOut(lib.page, real(rightStart), real(baseline), row.right.constData());
        HPDF_Page_EndText(lib.page);
        break;
    }
    }
    check("drawing a line");
    m_used += height;
}

void ReceiptDocument::addBlock(const ReceiptBlock& block) {
    double height = 0;
    // All sizes are tested before anything is drawn or stored, so a refused block leaves the
    // document unchanged.
    for (const ReceiptRow& row : block) {
        if (row.kind == ReceiptRow::Kind::Text && !isPrintableSize(row.size))
            throw FormatError(QStringLiteral("the font size %1 cannot be printed").arg(row.size));
        height += rowHeight(row);
    }
    if (m_paper != ReceiptPaper::A4) {
        // Block borders are dropped here, because a roll has a single page and nothing to keep
        // together.
        m_rollRows.append(block);
        return;
    }
    // A block that fits on a page never straddles two. One taller than a whole page starts
    // where it is and breaks between its rows.
    if (m_used > 0 && m_used + height > contentHeight && height <= contentHeight)
        newPage(pageHeight);
    // With 500 of 598 points used, a block of 120 has moved to a new page by now, while one of 700
    // starts at 500 and breaks in this loop.
    for (const ReceiptRow& row : block) {
        // The test for m_used lets a row taller than the page be drawn at the top of a fresh one;
        // without it an empty page would come first.
        if (m_used > 0 && m_used + rowHeight(row) > contentHeight)
            newPage(pageHeight);
        placeRow(row);
    }
}

int ReceiptDocument::pageCount() const {
    return m_paper == ReceiptPaper::A4 ? m_library->pages : 1;
}

void ReceiptDocument::placeRollRows() {
    double height = 0;
    for (const ReceiptRow& row : m_rollRows)
        height += rowHeight(row);
    // Rows totalling 300 points give a page 322.68 points tall.
    newPage(height + 2 * rollMargin);
    for (const ReceiptRow& row : m_rollRows)
        placeRow(row);
    m_rollRows.clear();
}

QByteArray ReceiptDocument::bytes() {
    Library& lib = *m_library;
    // The page count makes this happen once; a second call writes out the page already drawn.
    if (m_paper != ReceiptPaper::A4 && lib.pages == 0)
        placeRollRows();
    HPDF_SaveToStream(lib.doc);
    check("writing the document");
    QByteArray out(static_cast<qsizetype>(HPDF_GetStreamSize(lib.doc)), Qt::Uninitialized);
    HPDF_UINT32 size = static_cast<HPDF_UINT32>(out.size());
    HPDF_ResetStream(lib.doc);
    // size goes in as the room in the buffer and comes back as the number of bytes read, which the
    // truncate below relies on.
    HPDF_ReadFromStream(lib.doc, reinterpret_cast<HPDF_BYTE*>(out.data()), &size);
    // Reading to the end reports HPDF_STREAM_EOF, which is no failure.
    if (lib.errors.error == HPDF_STREAM_EOF)
        lib.errors = PdfErrors{};
    check("reading the document");
    out.truncate(size);
    return out;
}
