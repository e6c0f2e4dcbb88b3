#pragma once

#include "services/history_entry.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The orders of the history as a CSV file for the accountant: UTF-8 with a byte-order mark, a
// header record, then one record per order: shop, id, placed, due, status,
// collection/delivery, payment method, total, discount, printed. Times are local
// "yyyy-MM-dd HH:mm:ss" (a due time that does not read is written as sent; an event that never
// happened is empty); amounts are decimals with two places, exact to the penny (an amount that
// does not read is written as sent, as text). Every text field is safe from formula injection
// (CsvText::field).
namespace OrdersCsv {

QStringList header();
QByteArray fileBytes(const QList<HistoryEntry>& entries);

} // namespace OrdersCsv
