#pragma once

#include <QByteArray>
#include <QImage>
#include <QPdfDocument>
#include <QSizeF>
#include <QTemporaryFile>

// The pages of a receipt PDF held in memory, drawn with Qt PDF for a printer. Qt PDF reads a
// file synchronously (a device would load asynchronously), so the bytes go to a temporary file
// first. Throws PrintError for bytes that cannot be written or are not a readable PDF.
class PdfPages {
public:
    explicit PdfPages(const QByteArray& pdf);

    int count() const { return m_document.pageCount(); }
    QSizeF pointSize(int page) const { return m_document.pagePointSize(page); }
    // The page drawn at `size` pixels on white paper (Qt PDF leaves unpainted areas clear).
    QImage render(int page, QSize size);

private:
    QTemporaryFile m_file;
    QPdfDocument m_document;
};
