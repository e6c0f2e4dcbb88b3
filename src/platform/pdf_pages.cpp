/*
 * Loads a whole PDF in the constructor, which throws if it is unreadable or has no page, and draws
 * single pages.
 */
#include "platform/pdf_pages.h"

#include "common/errors.h"

#include <QPainter>

PdfPages::PdfPages(const QByteArray& pdf) : m_bytes(pdf), m_buffer(&m_bytes) {
    m_buffer.open(QIODevice::ReadOnly);
    m_document.load(&m_buffer);
    if (m_document.status() != QPdfDocument::Status::Ready || m_document.pageCount() < 1)
        throw PrintError(QStringLiteral("The receipt is not a readable PDF document"));
}

QImage PdfPages::render(int page, QSize size) {
    const QImage rendered = m_document.render(page, size);
    // RGB32 keeps no transparency, so clear areas take the white fill.
    QImage image(rendered.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).drawImage(0, 0, rendered);
    return image;
}
