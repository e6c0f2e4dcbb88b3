/*
 * Carries one owner command from its parsed form to an exit status. The steps run in order: the
 * command line, the date, the history, the file's bytes, then the write; the first that fails is
 * told on standard error and ends the run. The content is built whole in memory as CSV or PDF, so
 * the target is not touched until everything it will hold exists.
 */
#include "services/owner_commands.h"

#include "services/day_close_report.h"
#include "services/day_report_pdf.h"
#include "services/history_database.h"
#include "services/orders_csv.h"

#include <QDir>
#include <QSaveFile>
#include <cstdio>

namespace {

void sayError(const QString& text) {
    std::fputs(QStringLiteral("orvak: %1\n").arg(text).toLocal8Bit().constData(), stderr);
}

// Whole or not at all: a failed write leaves any earlier file as it was.
bool writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // QSaveFile collects the bytes in a temporary file and replaces the target at commit(). A
    // short write stops before that call, so half a report cannot take the place of a good one.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        sayError(QStringLiteral("cannot write %1: %2")
                     .arg(QDir::toNativeSeparators(path), file.errorString()));
        return false;
    }
    return true;
}

} // namespace

namespace OwnerCommands {

int run(const OwnerCommand& command, const QString& historyPath) {
    if (!command.error.isEmpty()) {
        sayError(command.error);
        return 2;
    }
    const QDate day = QDate::fromString(command.day, Qt::ISODate);
    // Qt's ISO parsing also accepts a date with more text behind it, such as a time. The length of
    // 10 refuses that instead of quietly dropping the rest.
    if (!day.isValid() || command.day.size() != 10) {
        sayError(QStringLiteral("'%1' is not a date; write it as YYYY-MM-DD").arg(command.day));
        return 2;
    }
    QList<HistoryEntry> orders;
    try {
        const auto history =
            HistoryDatabase::openReadOnly(historyPath, QStringLiteral("owner-command"));
        orders = history->ordersOfDay(day);
    } catch (const HistoryDatabaseError& error) {
        sayError(QStringLiteral("the order history cannot be read: %1").arg(error.text()));
        return 1;
    }
    const bool csv = command.kind == OwnerCommand::Kind::ExportDay;
    QByteArray bytes;
    try {
        bytes = csv ? OrdersCsv::fileBytes(orders)
                    : buildDayReportPdf(DayCloseReport::of(day, orders), ReceiptPaper::A4);
    } catch (const std::exception& error) {
        sayError(QStringLiteral("the day report cannot be made: %1")
                     .arg(QString::fromStdString(error.what())));
        return 1;
    }
    if (!writeWhole(command.target, bytes))
        return 1;
    std::fputs(QStringLiteral("%1 of %2 (%3 orders) written to %4\n")
                   .arg(csv ? QStringLiteral("Orders") : QStringLiteral("Day report"),
                        day.toString(Qt::ISODate))
                   .arg(orders.size())
                   .arg(QDir::toNativeSeparators(command.target))
                   .toLocal8Bit()
                   .constData(),
               stdout);
    return 0;
}

} // namespace OwnerCommands
