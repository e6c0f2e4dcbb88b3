/*
 * Checks that receipts survive printing through Qt, first onto a QPrinter that writes a PDF file
 * and then through a real CUPS queue. Test receipts come from the program's own PDF generator.
 * Printing redraws the pages into a new document whose bytes differ, so the results are judged by
 * what pdfinfo reports and by rendering pages to images and comparing or measuring their grey
 * levels. printPdfOn covers the drawing alone, while printPdf also has to find the printer and
 * deliver the job.
 */
#include "common/errors.h"
#include "helpers/pdf_generator.h"
#include "platform/qt_printing_service.h"
#include "support/await.h"
#include "support/cups_queue.h"
#include "support/pdf_reader.h"

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The number of items sets the length: the tests below count on two pages for 40 items and one
// page for 3. The order total stays 30 whatever the items add up to.
QByteArray receipt(int items) {
    QStringList lines;
    // arg fills in both places, so item 2 reads "1x Dish 2 - 2.00".
    for (int i = 1; i <= items; ++i)
        lines.append(QStringLiteral("1x Dish %1 - %1.00").arg(i));
    const OrderPtr order =
        OrderModel::fromJson({{"order_id", "7"},
                              {"customer_name", "Qt Printer"},
                              {"customer_tel", "07700 900123"},
                              {"items", lines.join(QStringLiteral("<br>")).toStdString()},
                              {"delivery_collection", "Delivery"},
                              {"order_total", "30"},
                              {"payment_method", "cash"},
                              {"discount_value", "0"},
                              {"order_time", "2024-12-14 19:05:00"},
                              {"order_for_time", "2024-12-14 19:45:00"},
                              {"delAdd", "1 High Street"}},
                             QString());
    return buildReceiptPdf(*order, PrinterSetting{});
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// How far two renderings of a page differ: the mean difference of their grey levels (0..255),
// compared at an eighth of their size so that anti-aliasing and sub-pixel shifts do not count.
double meanDifference(const QImage& a, const QImage& b) {
    // Both images are brought to this one size, taken from the first, so renderings that differ by
    // a pixel or so still line up row by row. An image of 400 by 560 is compared at 50 by 70.
    const QSize size = a.size() / 8;
    // Smooth scaling averages neighbouring pixels, and the grey format then has one byte for each
    // pixel, which the loop below relies on.
    const QImage left = a.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_Grayscale8);
    const QImage right = b.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_Grayscale8);
    double total = 0;
    for (int y = 0; y < left.height(); ++y) {
        const uchar* l = left.constScanLine(y);
        const uchar* r = right.constScanLine(y);
        for (int x = 0; x < left.width(); ++x)
            total += qAbs(int(l[x]) - int(r[x]));
    }
    // An empty first image gives 0.0 divided by 0, a NaN, which fails both the "less than" and the
    // "greater than" checks of the callers.
    return total / (left.width() * left.height());
}

// The share of pixels that are not white.
double inked(const QImage& image) {
    // A pixel counts when its grey level is below 200, so the faint edges left by anti-aliasing
    // are not ink. A share of 0.01 is one pixel in a hundred.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    qint64 dark = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            dark += line[x] < 200 ? 1 : 0;
    }
    return double(dark) / (grey.width() * grey.height());
}

} // namespace

class TestQtPrintingService : public QObject {
    Q_OBJECT

private slots:
    void printsEveryPageUnderTheJobName() {
        const QByteArray pdf = receipt(40); // two pages
        QTemporaryDir dir;
        const QString output = dir.filePath(QStringLiteral("printed.pdf"));
        // Output to a PDF file exercises the drawing without a printer or a queue.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(output);
        QtPrintingService::printPdfOn(printer, pdf, QStringLiteral("Document"));

        const QByteArray printed = readAll(output);
        const QString info = runPdfTool(QStringLiteral("pdfinfo"), {}, printed);
        // pdfinfo pads its columns, hence the \s+, and the line end in the pattern keeps a longer
        // title, or 20 pages instead of 2, from matching.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Document\\n"))),
                 qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))),
                 qPrintable(info));
        QVERIFY2(info.contains(QLatin1String("(A4)")), qPrintable(info));
        // Each printed page looks like the receipt's page.
        for (int page = 1; page <= 2; ++page) {
            const QImage expected = renderPdfPage(pdf, page, 50);
            const QImage actual = renderPdfPage(printed, page, 50);
            // Rules out a blank page, which could otherwise come close to a sparsely filled one in
            // the comparison below.
            QVERIFY(inked(actual) > 0.01);
            // The limits are grey levels out of 255. A page has to stay under 4 from its original,
            // and the check after the loop wants the two pages more than 6 apart, so the limit of
            // 4 can tell one page from the other.
            const double difference = meanDifference(expected, actual);
            QVERIFY2(difference < 4, qPrintable(QString::number(difference)));
        }
        // Not the same page twice: the two pages differ from each other.
        QVERIFY(meanDifference(renderPdfPage(printed, 1, 50), renderPdfPage(printed, 2, 50)) > 6);
    }

    void unreadableDocumentFails() {
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("never.pdf")));
        QVERIFY_THROWS_EXCEPTION(PrintError, QtPrintingService::printPdfOn(
                                                 printer, "not a PDF", QStringLiteral("Document")));
        // The document has to be refused before painting begins, as starting the printer would
        // create this file.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("never.pdf"))));
    }

    void unknownPrinterFails() {
        QtPrintingService printing;
        // The receipt is valid and the printer is marked as the default, so the error has to come
        // from the unknown id, with no falling back to another printer.
        QVERIFY_THROWS_EXCEPTION(PrintError,
                                 await(printing.printPdf(PrinterInfo{"NoSuchPrinter", "None", true},
                                                         receipt(1), QStringLiteral("Document"))));
    }

    void printsThroughTheSystemScheduler() {
#ifdef Q_OS_WIN
        QSKIP("The CUPS queue of the test command exists on Linux only");
#else
        // A missing scheduler fails the test instead of skipping it, so a run cannot pass without
        // trying this path.
        if (!cupsSchedulerAnswers())
            QFAIL("No CUPS scheduler answers on this machine; tools/start-cups.sh (run by "
                  "tools/run-tests.sh) starts one with the default queue PDF");
        const QString queue = QStringLiteral("PDF");
        QtPrintingService printing;
        const QList<PrinterInfo> printers = await(printing.listPrinters(), 60000);
        const auto found = std::find_if(printers.cbegin(), printers.cend(),
                                        [&](const PrinterInfo& p) { return p.id == queue; });
        // This has to come before found is used: QVERIFY leaves the test when the queue is not
        // listed.
        QVERIFY(found != printers.cend());
        QVERIFY(found->isDefault);

        // Job number and time are both taken before printing. They separate this job and its file
        // from earlier ones, which may carry the same title.
        const int lastJob = lastCupsJobId(queue);
        const QDateTime started = QDateTime::currentDateTime();
        QVERIFY(await(printing.printPdf(*found, receipt(3), QStringLiteral("Document")), 60000));
        const std::optional<CupsJob> job =
            waitForCupsJob(queue, lastJob, QStringLiteral("Document"), 60000);
        // A true result from printPdf does not show that the job was finished, so the queue itself
        // is asked for the job and its state.
        QVERIFY2(job, "no job titled Document reached the queue");
        QVERIFY2(job->completed, qPrintable(QStringLiteral("job state %1").arg(job->state)));

        // The queue wrote one page with the receipt on it.
        QByteArray output;
        // The file may turn up after the job is reported as completed. Up to 50 rounds with pauses
        // of 200 ms allow about ten seconds, and a file that still reads as empty is tried again.
        for (int attempt = 0; attempt < 50 && output.isEmpty(); ++attempt) {
            for (const QString& path : cupsPdfOutputsSince(started)) {
                // The job id can stand in the file name in two ways: for job 12, "_12.pdf" or a
                // final "-12.pdf". The separator in front keeps job 2 from matching the file of
                // job 12.
                if (path.contains(QStringLiteral("_%1.pdf").arg(job->id)) ||
                    path.endsWith(QStringLiteral("-%1.pdf").arg(job->id)))
                    output = readAll(path);
            }
            if (output.isEmpty())
                QTest::qWait(200);
        }
        QVERIFY2(!output.isEmpty(), "the printed job was not found in ~/PDF");
        const QString info = runPdfTool(QStringLiteral("pdfinfo"), {}, output);
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))),
                 qPrintable(info));
        QVERIFY(inked(renderPdfPage(output, 1, 50)) > 0.01);
#endif
    }
};

QTEST_MAIN(TestQtPrintingService)
#include "test_qt_printing_service.moc"
