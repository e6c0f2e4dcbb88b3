/*
 * Prints PDFs and follows their jobs by running blocking functions on the service's worker and
 * awaiting the futures. The functions that run there return a PrintOutcome, in which a PrintError
 * travels as text, and the awaiting coroutine turns a non-empty text back into a PrintError. On
 * Windows a submission paints the document first and then looks the job up in the spooler by its
 * name; the later calls reach WinSpooler with the printer id.
 */
#include "platform/qt_printing_service.h"

#include "common/errors.h"
#include "platform/pdf_pages.h"
#include "platform/print_worker.h"
#include "platform/win_spooler.h"

#include <QCoroFuture>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace {

// Pages are rendered as images; this resolution keeps text sharp on paper at a modest size.
constexpr int renderDpi = 300;

// Sets no error, so a system without printers gives an empty list. The id is Qt's printer name,
// which printNow uses to find the printer again; people see the description, or the name when the
// description is empty.
PrintOutcome<QList<PrinterInfo>> listNow() {
    PrintOutcome<QList<PrinterInfo>> outcome;
    const QString defaultName = QPrinterInfo::defaultPrinterName();
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
        const QString id = info.printerName();
        const QString description = info.description();
        // Either sign marks the default printer: the entry's own flag, or a match with the default
        // name fetched before the loop.
        outcome.value.append(PrinterInfo{id, description.isEmpty() ? id : description,
                                         info.isDefault() || id == defaultName});
    }
    return outcome;
}

// Looks the printer up again by id, since it may have gone after it was listed. Only a PrintError
// becomes text here; another kind of exception leaves through the future instead.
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
        // Reached only when printPdfOn returned without throwing, which means that every page was
        // drawn and the painter ended the job.
        outcome.value = true;
    } catch (const PrintError& error) {
        outcome.error = error.text();
    }
    return outcome;
}

QFuture<PrintOutcome<QList<PrinterInfo>>> startListing(QThreadPool* worker) {
    return QtConcurrent::run(worker, listNow);
}

// QtConcurrent::run copies its arguments into the task, so these references need to hold only
// until this function returns.
QFuture<PrintOutcome<bool>> startPrinting(QThreadPool* worker, const QString& printerId,
                                          const QByteArray& pdf, const QString& jobName) {
    return QtConcurrent::run(worker, printNow, printerId, pdf, jobName);
}

} // namespace

// The job name and the layout must be set before painter.begin(), which starts the job. On Windows
// submitNow later finds the job by this name.
void QtPrintingService::printPdfOn(QPrinter& printer, const QByteArray& pdf,
                                   const QString& jobName) {
    PdfPages document(pdf);

    const QSizeF firstPage = document.pointSize(0);
    printer.setDocName(jobName);
    printer.setFullPage(true);
    // The first page alone decides the paper layout of the whole job; later pages of another size
    // are scaled into it. A page of 200 x 600 points gives Portrait, and so does a square one,
    // because the comparison is strict.
    printer.setPageLayout(QPageLayout(
        QPageSize(firstPage, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
        firstPage.width() > firstPage.height() ? QPageLayout::Landscape : QPageLayout::Portrait,
        QMarginsF()));

    QPainter painter;
    if (!painter.begin(&printer))
        throw PrintError(
            QStringLiteral("The printer %1 cannot take the receipt").arg(printer.printerName()));
    for (int page = 0; page < document.count(); ++page) {
        // The painter already stands on a first page after begin(), so only the pages after it ask
        // for a new one; a one-page document makes no newPage() call.
        if (page > 0 && !printer.newPage()) {
            painter.end();
            throw PrintError(QStringLiteral("The printer %1 cannot start a new page")
                                 .arg(printer.printerName()));
        }
        const QSizeF points = document.pointSize(page);
        // A point is 1/72 inch, so a page of 72 x 144 points is rendered as 300 x 600 pixels.
        const QImage image = document.render(page, (points * renderDpi / 72.0).toSize());
        // Fit the page to the paper, keeping its proportions, at the paper's top left.
        const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
        // Device pixels per point. The smaller ratio is taken so that neither side runs off the
        // paper: with paper of 1200 x 3000 pixels and a page of 200 x 600 points the ratios are 6
        // and 5, and the page is drawn 1000 x 3000 pixels large.
        const double scale =
            std::min(paper.width() / points.width(), paper.height() / points.height());
        painter.drawImage(QRectF(QPointF(0, 0), points * scale), image);
    }
    // A failure to finish counts as a failed print, even though all pages were drawn by then.
    if (!painter.end())
        throw PrintError(
            QStringLiteral("The printer %1 did not take the receipt").arg(printer.printerName()));
}

QCoro::Task<QList<PrinterInfo>> QtPrintingService::listPrinters() {
    PrintOutcome<QList<PrinterInfo>> outcome = co_await startListing(m_worker.get());
    if (!outcome.error.isEmpty())
        throw PrintError(outcome.error);
    co_return std::move(outcome.value);
}

QCoro::Task<bool> QtPrintingService::printPdf(PrinterInfo printer, QByteArray pdf,
                                              QString jobName) {
    // The parameters are held by value in the coroutine, so they outlast the caller's own objects
    // while the job waits its turn.
    const PrintOutcome<bool> outcome =
        co_await startPrinting(m_worker.get(), printer.id, pdf, jobName);
    if (!outcome.error.isEmpty())
        throw PrintError(outcome.error);
    co_return outcome.value;
}

#ifdef Q_OS_WIN

namespace {

// Runs a spooler call on the print worker; its PrintError comes back as the outcome's error.
template <typename T, typename Call> PrintOutcome<T> spoolerCall(Call call) {
    PrintOutcome<T> outcome;
    try {
        // When the call throws, the value stays as PrintOutcome initialised it, which for a
        // JobState is Waiting. The error must therefore be looked at before the value.
        outcome.value = call();
    } catch (const PrintError& error) {
        outcome.error = error.text();
    }
    return outcome;
}

// Prints and looks up within one worker task, so no other job on this worker can come between the
// two and be the newest of that name.
PrintOutcome<int> submitNow(const QString& printerId, const QByteArray& pdf,
                            const QString& jobName) {
    PrintOutcome<bool> printed = printNow(printerId, pdf, jobName);
    if (!printed.error.isEmpty())
        return PrintOutcome<int>{0, printed.error};
    return spoolerCall<int>([&] { return WinSpooler::newestJobNamed(printerId, jobName); });
}

// All or nothing: a PrintError for one id ends the loop, and the statuses gathered before it are
// dropped.
PrintOutcome<QList<JobStatus>> statusesNow(const QString& printerId, const QList<int>& jobIds) {
    return spoolerCall<QList<JobStatus>>([&] {
        QList<JobStatus> statuses;
        for (const int id : jobIds)
            statuses.append(WinSpooler::jobStatus(printerId, id));
        return statuses;
    });
}

PrintOutcome<PrinterStatus> printerStatusNow(const QString& printerId) {
    return spoolerCall<PrinterStatus>([&] { return WinSpooler::printerStatus(printerId); });
}

PrintOutcome<QList<UnfinishedJob>> unfinishedNow(const QString& printerId) {
    return spoolerCall<QList<UnfinishedJob>>([&] { return WinSpooler::unfinishedJobs(printerId); });
}

PrintOutcome<JobState> cancelNow(const QString& printerId, int jobId) {
    return spoolerCall<JobState>([&] { return WinSpooler::cancel(printerId, jobId); });
}

// The true carries no information. It is there because PrintOutcome needs a value to hold, which
// void cannot be.
PrintOutcome<bool> resumeNow(const QString& printerId) {
    return spoolerCall<bool>([&] {
        WinSpooler::resume(printerId);
        return true;
    });
}

// The reverse of spoolerCall, run in the coroutine after the await. An empty error is the sole
// mark of success, so a PrintError has to carry some text to arrive here as a failure.
template <typename T> T valueOrThrow(PrintOutcome<T> outcome) {
    if (!outcome.error.isEmpty())
        throw PrintError(outcome.error);
    return std::move(outcome.value);
}

} // namespace

QCoro::Task<int> QtPrintingService::submitPdf(PrinterInfo printer, QByteArray pdf,
                                              QString jobName) {
    co_return valueOrThrow(
        co_await QtConcurrent::run(m_worker.get(), submitNow, printer.id, pdf, jobName));
}

QCoro::Task<QList<JobStatus>> QtPrintingService::jobStatuses(QString printerId, QList<int> jobIds) {
    co_return valueOrThrow(
        co_await QtConcurrent::run(m_worker.get(), statusesNow, printerId, jobIds));
}

QCoro::Task<PrinterStatus> QtPrintingService::printerStatus(QString printerId) {
    co_return valueOrThrow(co_await QtConcurrent::run(m_worker.get(), printerStatusNow, printerId));
}

QCoro::Task<QList<UnfinishedJob>> QtPrintingService::unfinishedJobs(QString printerId) {
    co_return valueOrThrow(co_await QtConcurrent::run(m_worker.get(), unfinishedNow, printerId));
}

// The worker stays occupied until WinSpooler::cancel returns, so prints and status queries queued
// meanwhile on this service wait for it.
QCoro::Task<JobState> QtPrintingService::cancelJob(QString printerId, int jobId) {
    co_return valueOrThrow(co_await QtConcurrent::run(m_worker.get(), cancelNow, printerId, jobId));
}

QCoro::Task<void> QtPrintingService::resumePrinter(QString printerId) {
    // The returned bool is ignored; valueOrThrow is called for its exception.
    valueOrThrow(co_await QtConcurrent::run(m_worker.get(), resumeNow, printerId));
}

#endif
