/*
 * Prints the day report, exports days to files and erases a customer's details, each as a
 * coroutine on the UI thread. An action sets m_busy and emits changed(), waits for the history or
 * the print queue, then ends in finish(), which clears the flag, sets the message and emits
 * changed() again. The object may be deleted during a wait, so each action holds a QPointer to
 * itself and tests it before touching a member again. Failures of printing and export are gathered
 * as text and shown as one notice.
 */
#include "pages/reports/records_actions.h"

#include "common/errors.h"
#include "services/day_close_report.h"
#include "services/day_report_pdf.h"
#include "services/day_report_printing.h"
#include "services/order_history.h"
#include "services/orders_csv.h"
#include "services/print_tickets.h"
#include "widgets/helper_functions.h"
#include "widgets/notice_sink.h"

#include <QCoroFuture>
#include <QDir>
#include <QLocale>
#include <QMap>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

QString longDay(const QDate& day) {
    return QLocale(QLocale::English).toString(day, QStringLiteral("ddd d MMM yyyy"));
}

// One day gives a single ISO date, a range gives both joined by an underscore. Names in this form
// sort by their first day in a folder.
QString daysPart(const QDate& first, const QDate& last) {
    return first == last
               ? first.toString(Qt::ISODate)
               : first.toString(Qt::ISODate) + QLatin1Char('_') + last.toString(Qt::ISODate);
}

// The file whole or not at all; the error's text, empty when written.
QString writeExport(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place only in commit(). A failed open or
    // a short write returns before that, and the destructor drops the temporary file, so an
    // earlier export under this name stays whole.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return QString();
    return QStringLiteral("%1 could not be written: %2")
        .arg(QDir::toNativeSeparators(path), file.errorString());
}

// The orders of each day that has some, and `first` in any case.
QList<DayCloseReport> reportsOf(const QList<HistoryEntry>& entries, const QDate& first) {
    QMap<QDate, QList<HistoryEntry>> byDay;
    byDay[first];
    for (const HistoryEntry& entry : entries) {
        // An order without a valid placing time counts on the day it was first seen. The day is
        // the local one: 23:30 UTC at UTC+1 belongs to the next day.
        const QDateTime when = entry.placedAt.isValid() ? entry.placedAt : entry.firstSeenAt;
        byDay[when.toLocalTime().date()].append(entry);
    }
    QList<DayCloseReport> reports;
    // QMap runs in key order, so the reports come out by date whatever the order of the entries.
    for (auto day = byDay.cbegin(); day != byDay.cend(); ++day)
        reports.append(DayCloseReport::of(day.key(), day.value()));
    return reports;
}

} // namespace

RecordsActions::RecordsActions(OrderHistory* history, PrintTickets* tickets,
                               std::shared_ptr<NoticeSink> notices, QObject* parent)
    : QObject(parent), m_history(history), m_tickets(tickets),
      m_notices(noticesOrOwn(std::move(notices))),
      m_exportFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)) {}

void RecordsActions::setExportFolder(const QString& folder) {
    m_exportFolder = folder;
    emit changed();
}

void RecordsActions::finish(const QString& message) {
    m_busy = false;
    m_message = message;
    emit changed();
}

QString RecordsActions::csvName(QDate first, QDate last) {
    return QStringLiteral("orders-%1.csv").arg(daysPart(first, last));
}

QString RecordsActions::pdfName(QDate first, QDate last) {
    return QStringLiteral("day-report-%1.pdf").arg(daysPart(first, last));
}

QCoro::Task<bool> RecordsActions::printDayReport(QDate day) {
    const QPointer<RecordsActions> guard(this);
    if (!m_history || !m_tickets) {
        m_notices->showError(
            QStringLiteral("The day report cannot be printed: the order history or "
                           "the printer is not available."));
        co_return false;
    }
    m_busy = true;
    emit changed();
    QString failure;
    try {
        // The leading :: picks the free function of the printing service; without it the name
        // would find this method instead.
        co_await ::printDayReport(*m_history, *m_tickets, day);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    // This object went away during the wait: the result is still right, but no member may be
    // touched.
    if (!guard)
        co_return failure.isEmpty();
    if (!failure.isEmpty()) {
        finish(QString());
        m_notices->showError(QStringLiteral("The day report was not printed: %1").arg(failure));
        co_return false;
    }
    finish(QStringLiteral("The day report of %1 was sent to the printer.").arg(longDay(day)));
    co_return true;
}

QCoro::Task<bool> RecordsActions::exportDays(QDate first, QDate last) {
    const QPointer<RecordsActions> guard(this);
    if (!m_history) {
        m_notices->showError(QStringLiteral("Nothing can be exported: the order history is not "
                                            "available."));
        co_return false;
    }
    if (last < first)
        std::swap(first, last);
    m_busy = true;
    emit changed();
    const QList<HistoryEntry> entries = co_await m_history->ordersOfDays(first, last);
    if (!guard)
        co_return false;
    // Read after the wait, and once, so both files and the message use the same folder.
    const QString folder = m_exportFolder;
    QString failure;
    if (!QDir().mkpath(folder)) {
        failure =
            QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(folder));
    } else {
        try {
            failure = writeExport(QDir(folder).filePath(csvName(first, last)),
                                  OrdersCsv::fileBytes(entries));
            // The PDF is tried only once the CSV is in place; if it fails, the CSV stays in the
            // folder and the notice tells of the failure.
            if (failure.isEmpty())
                failure =
                    writeExport(QDir(folder).filePath(pdfName(first, last)),
                                buildDayReportsPdf(reportsOf(entries, first), ReceiptPaper::A4));
        } catch (const std::exception& error) {
            failure = errorText(error);
        }
    }
    if (!failure.isEmpty()) {
        finish(QString());
        m_notices->showError(QStringLiteral("The export was not completed: %1").arg(failure));
        co_return false;
    }
    // The last three values go in by one arg() call, so a folder name holding %3 is left as it is.
    finish(QStringLiteral("%1 orders exported to %2 (%3 and %4).")
               .arg(entries.size())
               .arg(QDir::toNativeSeparators(folder), csvName(first, last), pdfName(first, last)));
    co_return true;
}

QCoro::Task<int> RecordsActions::eraseCustomerOf(OrderPtr order, QPointer<QWidget> screen) {
    const QPointer<RecordsActions> guard(this);
    if (!m_history || !order)
        co_return 0;
    const QString name = order->customer_name.value_or(QString());
    const QString tel = order->customer_tel.value_or(QString());
    // With neither a name nor a phone there is nothing to find the customer by.
    if (name.trimmed().isEmpty() && tel.trimmed().isEmpty())
        co_return 0;
    const int orders = co_await m_history->customerOrderCount(name, tel);
    if (!guard)
        co_return 0;
    QStringList named;
    for (const QString& part : {name.trimmed(), tel.trimmed()}) {
        if (!part.isEmpty())
            named.append(part);
    }
    const QString who = named.join(QStringLiteral(", "));
    const bool confirmed = co_await askToConfirm(
        screen.data(), QStringLiteral("Erase this customer's details"),
        QStringLiteral("The name, phone number, address and note of %1 will be removed from %2 "
                       "order(s) of the history, for good. The orders and their figures stay.")
            .arg(who)
            .arg(orders),
        QStringLiteral("Erase"));
    if (!guard || !confirmed)
        co_return 0;
    m_busy = true;
    emit changed();
    const int cleared = co_await m_history->eraseCustomer(name, tel);
    // The details are erased by now, so the count is returned even when this object is gone.
    if (!guard)
        co_return cleared;
    finish(QStringLiteral("The customer's details were erased from %1 order(s).").arg(cleared));
    emit erased(cleared);
    co_return cleared;
}
