/*
 * Prints by saving each receipt PDF as a new numbered file in one folder. printPdf() checks the
 * printer id first, then hands the folder, bytes and name to writeJob() on the worker and awaits
 * the outcome. writeJob() returns a failure as text instead of throwing, and printPdf() turns that
 * text into a PrintError. The next number is read from the folder for each job, so the numbering
 * carries on after a restart.
 */
#include "platform/folder_printing_service.h"

#include "common/errors.h"
#include "platform/print_worker.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int numberDigits = 6;
constexpr int maxNameLength = 60;

// The job name as a safe part of a file name: letters, digits, "-", "_" and spaces only.
QString fileNamePart(const QString& jobName) {
    QString part;
    for (const QChar c : jobName) {
        const bool plain = (c.isLetterOrNumber() && c.unicode() < 0x80) || c == QLatin1Char('-') ||
                           c == QLatin1Char('_') || c == QLatin1Char(' ');
        // Each refused character becomes one underscore: "A/B #7" gives "A_B _7".
        part += plain ? c : QLatin1Char('_');
    }
    part = part.trimmed().left(maxNameLength);
    // Only an empty or blank name ends up here as "job"; "##" stays "__".
    return part.isEmpty() ? QStringLiteral("job") : part;
}

// The highest job number among the folder's files.
qint64 lastNumber(const QDir& folder) {
    static const QRegularExpression numbered(QStringLiteral("^(\\d+)-.*\\.pdf$"));
    qint64 last = 0;
    for (const QString& name : folder.entryList(QDir::Files)) {
        const QRegularExpressionMatch match = numbered.match(name);
        // Digits too long for a qint64 convert to 0, so such a file does not raise the highest
        // number.
        if (match.hasMatch())
            last = std::max(last, match.captured(1).toLongLong());
    }
    return last;
}

PrintOutcome<bool> writeJob(const QString& folderPath, const QByteArray& pdf,
                            const QString& jobName) {
    PrintOutcome<bool> outcome;
    QDir folder(folderPath);
    if (!folder.exists() && !folder.mkpath(QStringLiteral("."))) {
        outcome.error = QStringLiteral("The printer folder %1 cannot be created").arg(folderPath);
        return outcome;
    }
    const QString name = fileNamePart(jobName);
    // Gaps are not refilled: files 1 and 5 give 6, and an empty folder gives 1, written as 000001.
    qint64 number = lastNumber(folder) + 1;
    // NewOnly never replaces a file: when another writer took the number, take the next one.
    for (int attempt = 0; attempt < 100; ++attempt, ++number) {
        const QString path = folder.filePath(
            QStringLiteral("%1-%2.pdf").arg(number, numberDigits, 10, QLatin1Char('0')).arg(name));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // The file exists, so only this number is taken; any other failure to open, such as
            // missing rights, ends the job at once.
            if (file.exists())
                continue;
            outcome.error = QStringLiteral("The receipt cannot be written to %1: %2")
                                .arg(path, file.errorString());
            return outcome;
        }
        // The flush hands Qt's buffered bytes to the system, so that a write error shows here and
        // not unnoticed when the file closes. The message is built before close(), which can clear
        // it, and the partial file is removed.
        if (file.write(pdf) != pdf.size() || !file.flush()) {
            outcome.error = QStringLiteral("The receipt cannot be written to %1: %2")
                                .arg(path, file.errorString());
            file.close();
            file.remove();
            return outcome;
        }
        outcome.value = true;
        return outcome;
    }
    outcome.error = QStringLiteral("No free file name for the receipt in %1").arg(folderPath);
    return outcome;
}

QFuture<PrintOutcome<bool>> startWriting(QThreadPool* worker, const QString& folder,
                                         const QByteArray& pdf, const QString& jobName) {
    return QtConcurrent::run(worker, writeJob, folder, pdf, jobName);
}

} // namespace

FolderPrintingService::FolderPrintingService(QString folder) : m_folder(std::move(folder)) {}

QCoro::Task<QList<PrinterInfo>> FolderPrintingService::listPrinters() {
    co_return QList<PrinterInfo>{PrinterInfo{
        m_folder, QStringLiteral("Folder %1").arg(QDir::toNativeSeparators(m_folder)), true}};
}

QCoro::Task<bool> FolderPrintingService::printPdf(PrinterInfo printer, QByteArray pdf,
                                                  QString jobName) {
    if (printer.id != m_folder)
        throw PrintError(QStringLiteral("The printer %1 is not available").arg(printer.name));
    const PrintOutcome<bool> outcome =
        co_await startWriting(m_worker.get(), m_folder, pdf, jobName);
    if (!outcome.error.isEmpty())
        throw PrintError(outcome.error);
    co_return outcome.value;
}
