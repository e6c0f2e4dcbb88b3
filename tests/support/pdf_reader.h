#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

// Reading produced PDF documents back in tests. Positions are in points from the top-left
// corner of the page (y grows downwards), as a reader of the paper would measure them.

// One text shown by the page content: its font, size, fill colour and where its baseline starts.
struct PdfTextRun {
    int page = 0; // 1-based
    QString font; // base font name, e.g. "Helvetica-Bold"
    double size = 0;
    QColor colour;
    double x = 0;
    double baseline = 0;
    QString text;
};

// One filled rectangle of the page content (rules, underlines).
struct PdfFilledRect {
    int page = 0;
    QColor colour;
    QRectF rect;
};

struct PdfContent {
    int pageCount = 0;
    QList<PdfTextRun> texts;
    QList<PdfFilledRect> rects;
};

// Parses the content streams (plain or Flate-compressed) of a PDF with the text and rectangle
// operators (BT/ET, Tf, Td, Tj, rg, re, f). Throws std::runtime_error (a failed test) when the
// document does not have that form; so do the helpers below when a tool fails.
PdfContent readPdfContent(const QByteArray& pdf);

// One word as poppler's pdftotext -bbox finds it.
struct PdfWord {
    int page = 0;
    QString text;
    QRectF box;
};

// The size of every page in points, through pdftotext -bbox.
QList<QSizeF> pdfPageSizes(const QByteArray& pdf);
// Words of the document through pdftotext -bbox.
QList<PdfWord> pdfWords(const QByteArray& pdf);
// The words of each line, joined by single spaces, page by page (pdftotext -layout is not used:
// words on one baseline form one line).
QStringList pdfLines(const QByteArray& pdf, int page);
// Output of a poppler tool (pdffonts, pdfinfo, pdftotext ...) run on the document.
QString runPdfTool(const QString& program, const QStringList& arguments, const QByteArray& pdf);
// One page rendered by pdftoppm at `dpi`.
QImage renderPdfPage(const QByteArray& pdf, int page, int dpi);
// Saves every page as PNG into <build folder>/receipts/<name>-<page>.png for people to look at.
void saveReviewPages(const QByteArray& pdf, const QString& name);
