#include "platform/pdf_pages.h"

#include "common/errors.h"

#include <QPainter>

PdfPages::PdfPages(const QByteArray& pdf) {
    if (!m_file.open() || m_file.write(pdf) != pdf.size() || !m_file.flush())
        throw PrintError(QStringLiteral("The receipt cannot be prepared for printing: %1")
                             .arg(m_file.errorString()));
    if (m_document.load(m_file.fileName()) != QPdfDocument::Error::None ||
        m_document.pageCount() < 1)
        throw PrintError(QStringLiteral("The receipt is not a readable PDF document"));
}

QImage PdfPages::render(int page, QSize size) {
    const QImage rendered = m_document.render(page, size);
    QImage image(rendered.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).drawImage(0, 0, rendered);
    return image;
}
