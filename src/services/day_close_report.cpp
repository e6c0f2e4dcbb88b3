/*
 * Sums a day's order history into one section per shop and a total. of() feeds each entry that
 * yields an order through addToSection() twice, for its shop and for the total, and
 * settleSection() works out the averages once all entries are in. Money is kept as whole pence:
 * penceOfAmount() reads an amount from text and penceDecimal() writes pence back as text. Entries
 * are not checked against the day, so the caller must pass that day's entries only.
 */
#include "services/day_close_report.h"

#include "common/errors.h"
#include "helpers/money.h"

#include <cmath>

namespace {

bool isCancelled(const OrderModel& order) {
    return order.order_status.value_or(QString()).contains(QLatin1String("cancel"),
                                                           Qt::CaseInsensitive);
}

// Cash must match as a whole but card may be part of the text: "Credit card" becomes "Card", while
// "cash on delivery" keeps its own name.
QString paymentName(const OrderModel& order) {
    const QString method = order.payment_method.value_or(QString()).trimmed();
    if (method.isEmpty())
        return QStringLiteral("None");
    if (method.compare(QLatin1String("cash"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Cash");
    if (method.contains(QLatin1String("card"), Qt::CaseInsensitive))
        return QStringLiteral("Card");
    return method;
}

// The reference points into the list, so it must not be used after a further append to that list.
DayCloseSection::Count& countOf(QList<DayCloseSection::Count>& counts, const QString& name) {
    for (DayCloseSection::Count& count : counts) {
        if (count.name.compare(name, Qt::CaseInsensitive) == 0)
            return count;
    }
    counts.append({name, 0, 0});
    return counts.last();
}

DayCloseSection::Count& fulfilmentOf(DayCloseSection& section, const OrderModel& order) {
    const QString kind = order.delivery_collection.value_or(QString()).trimmed();
    if (kind.compare(QLatin1String("delivery"), Qt::CaseInsensitive) == 0)
        return section.delivery;
    if (kind.compare(QLatin1String("collection"), Qt::CaseInsensitive) == 0)
        return section.collection;
    return section.otherFulfilment;
}

void addToSection(DayCloseSection& section, const HistoryEntry& entry, const OrderModel& order) {
    ++section.orders;
    const QString status = order.order_status.value_or(QString()).trimmed();
    ++countOf(section.byStatus, status.isEmpty() ? QStringLiteral("None") : status).orders;
    if (!entry.acceptedAt.isValid())
        ++section.notAccepted;
    const QDateTime placed = entry.placedAt.isValid() ? entry.placedAt : entry.firstSeenAt;
    if (placed.isValid()) {
        if (!section.first.isValid() || placed < section.first)
            section.first = placed;
        if (!section.last.isValid() || placed > section.last)
            section.last = placed;
    }
    // A cancelled order stays in the order, status, acceptance and time figures above but is left
    // out of takings, payment and fulfilment.
    if (isCancelled(order)) {
        ++section.cancelled;
        return;
    }
    const std::optional<qint64> pence = penceOfAmount(order.order_total);
    if (!pence)
        ++section.unreadableTotals;
    // An unreadable total adds 0 pence but the order still counts under payment and fulfilment;
    // takingsOrders leaves it out, so it does not pull the average down.
    const qint64 takings = pence.value_or(0);
    if (pence) {
        ++section.takingsOrders;
        section.takingsPence += takings;
    }
    for (DayCloseSection::Count* count :
         {&countOf(section.byPayment, paymentName(order)), &fulfilmentOf(section, order)}) {
        ++count->orders;
        count->pence += takings;
    }
}

// Totals of 1000 and 1251 pence give 2251 / 2 = 1125.5, rounded to 1126. Without takings the
// division by zero is skipped and averagePence keeps its value.
void settleSection(DayCloseSection& section) {
    if (section.takingsOrders > 0)
        section.averagePence = std::llround(static_cast<double>(section.takingsPence) /
                                            static_cast<double>(section.takingsOrders));
}

} // namespace

DayCloseSection::Count DayCloseSection::find(const QList<Count>& counts, const QString& name) {
    for (const Count& count : counts) {
        if (count.name.compare(name, Qt::CaseInsensitive) == 0)
            return count;
    }
    return {name, 0, 0};
}

DayCloseReport DayCloseReport::of(const QDate& day, const QList<HistoryEntry>& entries) {
    DayCloseReport report;
    report.day = day;
    for (const HistoryEntry& entry : entries) {
        const OrderPtr order = entry.order();
        if (!order)
            continue;
        DayCloseSection* shop = nullptr;
        for (DayCloseSection& section : report.shops) {
            if (section.shop == entry.sourceUrl)
                shop = &section;
        }
        if (!shop) {
            report.shops.append(DayCloseSection{});
            // Taken after the append, which may move the sections in memory.
            shop = &report.shops.last();
            shop->shop = entry.sourceUrl;
        }
        addToSection(*shop, entry, *order);
        addToSection(report.total, entry, *order);
    }
    for (DayCloseSection& section : report.shops)
        settleSection(section);
    settleSection(report.total);
    if (report.shops.size() == 1)
        report.total.shop = report.shops.first().shop;
    return report;
}

std::optional<qint64> penceOfAmount(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    try {
        const double pounds = readAmount(*text, QStringLiteral("amount"));
        // Up to 1e13 pounds gives 1e15 pence, well within qint64 and still exact to the penny in a
        // double.
        if (!std::isfinite(pounds) || std::fabs(pounds) > 1e13)
            return std::nullopt;
        // Rounded, not cut: 19.99 * 100 comes out just below 1999 in a double and would lose a
        // penny.
        return std::llround(pounds * 100);
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

QString penceDecimal(qint64 pence) {
    // The sign is written apart, since -5 pence gives 0 whole pounds and would lose it: the result
    // is "-0.05".
    const qint64 magnitude = pence < 0 ? -pence : pence;
    return QStringLiteral("%1%2.%3")
        .arg(pence < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}
