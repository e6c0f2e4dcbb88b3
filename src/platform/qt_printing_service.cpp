#include "platform/qt_printing_service.h"

#include "common/errors.h"
#include "platform/print_worker.h"

#include <QCoroFuture>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace {

// Pages are rendered as images; this resolution keeps text sharp on paper at a modest size.
constexpr int renderDpi = 300;

PrintOutcome<QList<PrinterInfo>> listNow() {
    PrintOutcome<QList<PrinterInfo>> outcome;
    const QString defaultName = QPrinterInfo::defaultPrinterName();
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
        const QString id = info.printerName();
        const QString description = info.description();
        outcome.value.append(PrinterInfo{id, description.isEmpty() ? id : description,
                                         info.isDefault() || id == defaultName});
    }
    return outcome;
}

PrintOutcome<bool> printNow(const QString& printerId, const QByteArray& pdf,
                            const QString& jobName) {
    PrintOutcome<bool> outcome;
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerId);
    if (info.isNull()) {
        outcome.error = QStringLiteral("The printer %1 is not available").arg(printerId);
        return outcome;
    }
    try {
        QPrinter printer(info, QPrinter::HighResolution);
        QtPrintingService::printPdfOn(printer, pdf, jobName);
        outcome.value = true;
    } catch (const PrintError& error) {
        outcome.error = error.text();
    }
    return outcome;
}

QFuture<PrintOutcome<QList<PrinterInfo>>> startListing() {
    return QtConcurrent::run(printWorker(), listNow);
}

QFuture<PrintOutcome<bool>> startPrinting(const QString& printerId, const QByteArray& pdf,
                                          const QString& jobName) {
    return QtConcurrent::run(printWorker(), printNow, printerId, pdf, jobName);
}

} // namespace

void QtPrintingService::printPdfOn(QPrinter& printer, const QByteArray& pdf,
                                   const QString& jobName) {
    // Qt PDF reads a file synchronously; a device would load asynchronously.
    QTemporaryFile file;
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        throw PrintError(QStringLiteral("The receipt cannot be prepared for printing: %1")
                             .arg(file.errorString()));
    QPdfDocument document;
    if (document.load(file.fileName()) != QPdfDocument::Error::None || document.pageCount() < 1)
        throw PrintError(QStringLiteral("The receipt is not a readable PDF document"));

    const QSizeF firstPage = document.pagePointSize(0);
    printer.setDocName(jobName);
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(
        QPageSize(firstPage, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
        firstPage.width() > firstPage.height() ? QPageLayout::Landscape : QPageLayout::Portrait,
        QMarginsF()));

    QPainter painter;
    if (!painter.begin(&printer))
        throw PrintError(
            QStringLiteral("The printer %1 cannot take the receipt").arg(printer.printerName()));
    for (int page = 0; page < document.pageCount(); ++page) {
        if (page > 0 && !printer.newPage()) {
            painter.end();
            throw PrintError(QStringLiteral("The printer %1 cannot start a new page")
                                 .arg(printer.printerName()));
        }
        const QSizeF points = document.pagePointSize(page);
        const QImage rendered = document.render(page, (points * renderDpi / 72.0).toSize());
        // Qt PDF leaves unpainted areas transparent; paper is white.
        QImage image(rendered.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter(&image).drawImage(0, 0, rendered);
        // Fit the page to the paper, keeping its proportions, at the paper's top left.
        const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
        const double scale =
            std::min(paper.width() / points.width(), paper.height() / points.height());
        painter.drawImage(QRectF(QPointF(0, 0), points * scale), image);
    }
    if (!painter.end())
        throw PrintError(
            QStringLiteral("The printer %1 did not take the receipt").arg(printer.printerName()));
}

QCoro::Task<QList<PrinterInfo>> QtPrintingService::listPrinters() {
    PrintOutcome<QList<PrinterInfo>> outcome = co_await startListing();
    if (!outcome.error.isEmpty())
        throw PrintError(outcome.error);
    co_return std::move(outcome.value);
}

QCoro::Task<bool> QtPrintingService::printPdf(PrinterInfo printer, QByteArray pdf,
                                              QString jobName) {
    const PrintOutcome<bool> outcome = co_await startPrinting(printer.id, pdf, jobName);
    if (!outcome.error.isEmpty())
        throw PrintError(outcome.error);
    co_return outcome.value;
}
