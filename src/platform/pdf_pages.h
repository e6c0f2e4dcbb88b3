#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPdfDocument>
#include <QSizeF>

// The pages of a receipt PDF held in memory, drawn with Qt PDF for a printer. Read from memory,
// so that a full disk does not stop printing: Qt PDF loads a buffer that holds all the bytes at
// once, also on a thread with no event loop. Throws PrintError for bytes that are not a readable
// PDF.
class PdfPages {
public:
    explicit PdfPages(const QByteArray& pdf);

    int count() const { return m_document.pageCount(); }
    QSizeF pointSize(int page) const { return m_document.pagePointSize(page); }
    // The page drawn at `size` pixels on white paper (Qt PDF leaves unpainted areas clear).
    QImage render(int page, QSize size);

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    QPdfDocument m_document;
};
