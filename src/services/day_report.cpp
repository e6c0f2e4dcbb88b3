/*
 * Reduces a day's history entries to order counts and takings in one pass, and formats pence and
 * durations as text. DayReport::of() adds each readable order to the totals and, through
 * references from the two share helpers, to one payment share and one fulfilment share. The orders
 * of either group of three shares therefore add up to the day's orders, and their pence to its
 * takings.
 */
#include "services/day_report.h"

#include "common/errors.h"
#include "helpers/money.h"

#include <cmath>

namespace {

DayReport::Share& paymentShare(DayReport& report, const OrderModel& order) {
    const QString method = order.payment_method.value_or(QString()).trimmed().toLower();
    if (method == QLatin1String("cash"))
        return report.cash;
    // "cash" must be the whole text but "card" may be part of it: "Credit Card" lands in card,
    // "cash on delivery" in otherPayment.
    if (method.contains(QLatin1String("card")))
        return report.card;
    return report.otherPayment;
}

DayReport::Share& fulfilmentShare(DayReport& report, const OrderModel& order) {
    const QString kind = order.delivery_collection.value_or(QString()).trimmed().toLower();
    if (kind == QLatin1String("delivery"))
        return report.delivery;
    if (kind == QLatin1String("collection"))
        return report.collection;
    return report.otherFulfilment;
}

// Rounding is needed because pounds are read as a double: 1.15 * 100 gives 114.99999999999999,
// which truncation would turn into 114 pence instead of 115.
std::optional<qint64> penceOf(const OrderModel& order) {
    if (!order.order_total)
        return std::nullopt;
    try {
        const double pounds = readAmount(*order.order_total, QStringLiteral("order_total"));
        return std::llround(pounds * 100);
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

} // namespace

DayReport DayReport::of(const QDate& day, const QList<HistoryEntry>& entries) {
    DayReport report;
    report.day = day;
    qint64 acceptSeconds = 0;
    for (const HistoryEntry& entry : entries) {
        const OrderPtr order = entry.order();
        // Skipped before any counter moves, so such an entry shows up in no figure, not even
        // unreadableTotals.
        if (!order)
            continue;
        ++report.orders;
        const qint64 pence = penceOf(*order).value_or(0);
        if (!penceOf(*order))
            ++report.unreadableTotals;
        report.totalPence += pence;
        for (Share* share : {&paymentShare(report, *order), &fulfilmentShare(report, *order)}) {
            ++share->orders;
            share->pence += pence;
        }
        const QDateTime placed = entry.placedAt.isValid() ? entry.placedAt : entry.firstSeenAt;
        if (placed.isValid())
            ++report.ordersPerHour[static_cast<size_t>(placed.toLocalTime().time().hour())];
        if (entry.placedAt.isValid() && entry.acceptedAt.isValid()) {
            ++report.accepted;
            acceptSeconds += entry.placedAt.msecsTo(entry.acceptedAt);
        }
    }
    // The sum holds milliseconds until here and is rounded once: 90000 and 61000 over two orders
    // give 75.5, so 76 seconds. Without accepted orders the average stays empty.
    if (report.accepted > 0)
        report.averageAcceptSeconds =
            std::llround(static_cast<double>(acceptSeconds) / 1000.0 / report.accepted);
    return report;
}

QString penceText(qint64 pence) {
    // The sign is split off first, since -5 / 100 is 0 and would lose it: -5 becomes "-£0.05".
    const qint64 magnitude = pence < 0 ? -pence : pence;
    return QStringLiteral("%1£%2.%3")
        .arg(pence < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString durationText(std::optional<qint64> seconds) {
    if (!seconds)
        return QStringLiteral("—");
    const qint64 value = *seconds < 0 ? 0 : *seconds;
    if (value < 60)
        return QStringLiteral("%1 s").arg(value);
    if (value < 3600)
        return QStringLiteral("%1 min %2 s")
            .arg(value / 60)
            .arg(value % 60, 2, 10, QLatin1Char('0'));
    // Leftover seconds are dropped, not rounded: 3779 gives "1 h 02 min".
    return QStringLiteral("%1 h %2 min")
        .arg(value / 3600)
        .arg((value % 3600) / 60, 2, 10, QLatin1Char('0'));
}
