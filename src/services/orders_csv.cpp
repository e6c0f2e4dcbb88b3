/*
 * Builds the accountant's CSV in memory: fileBytes puts the header record first, then has
 * csvRecord turn each history entry into one record, with the times, due times and amounts
 * formatted by the small helpers above it.
 */
#include "services/orders_csv.h"

#include "common/date_time.h"
#include "helpers/csv_text.h"
#include "services/day_close_report.h"

namespace {

QString csvTime(const QDateTime& time) {
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          : QString();
}

// A due time that does not parse must not cost the export its row, so the exception ends here and
// the shop's own words fill the column.
QString dueField(const std::optional<QString>& text) {
    if (!text)
        return QString();
    try {
        return csvTime(parseDateTime(*text));
    } catch (const std::exception&) {
        return CsvText::field(*text);
    }
}

// An amount that reads goes through whole pence, so 1250 pence becomes 12.50 with no
// floating-point rounding.
QString amountField(const std::optional<QString>& text) {
    if (const std::optional<qint64> pence = penceOfAmount(text))
        return CsvText::number(penceDecimal(*pence));
    return CsvText::field(text.value_or(QString()));
}

// An entry whose order() is null still gets its row: shop, id, placed and printed are filled, the
// other six fields are empty.
QString csvRecord(const HistoryEntry& entry) {
    const OrderPtr order = entry.order();
    const auto text = [&order](OrderModel::Text OrderModel::*member) {
        return CsvText::field(order ? (order.get()->*member).value_or(QString()) : QString());
    };
    // Ten fields in the order of header(); a column added, moved or removed here needs the same
    // change there.
    return CsvText::record({
        CsvText::field(entry.sourceUrl),
        CsvText::field(entry.orderId),
        csvTime(entry.placedAt),
        order ? dueField(order->order_for_time) : QString(),
        text(&OrderModel::order_status),
        text(&OrderModel::delivery_collection),
        text(&OrderModel::payment_method),
        order ? amountField(order->order_total) : QString(),
        order ? amountField(order->discount_value) : QString(),
        csvTime(entry.printedAt),
    });
}

} // namespace

namespace OrdersCsv {

QStringList header() {
    return {QStringLiteral("Shop"),     QStringLiteral("Order"),
            QStringLiteral("Placed"),   QStringLiteral("Due"),
            QStringLiteral("Status"),   QStringLiteral("Collection/delivery"),
            QStringLiteral("Payment"),  QStringLiteral("Total"),
            QStringLiteral("Discount"), QStringLiteral("Printed")};
}

QByteArray fileBytes(const QList<HistoryEntry>& entries) {
    QString text = CsvText::record(header());
    // Nothing is put between the records, so each must bring its own line end. With no entries the
    // text is the header record alone.
    for (const HistoryEntry& entry : entries)
        text += csvRecord(entry);
    return CsvText::fileBytes(text);
}

} // namespace OrdersCsv
