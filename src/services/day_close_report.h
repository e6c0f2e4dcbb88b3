#pragma once

#include "services/history_entry.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// The closing figures of one shop (or of all shops together) for one day.
//
// Every order of the day counts in `orders`, in `byStatus` and, when the station never accepted
// it, in `notAccepted`. A cancelled order (its "order_status" contains "cancel", any case) takes
// no money: it is left out of the takings, the payment methods, collection and delivery and the
// average. An order whose "order_total" does not read counts as an order but adds no takings
// (`unreadableTotals`). Amounts are whole pence.
struct DayCloseSection {
    struct Count {
        QString name; // as the first order of the day spelt it (trimmed)
        int orders = 0;
        qint64 pence = 0;
    };

    QString shop; // the source URL; empty for the total of several shops
    int orders = 0;
    // By "order_status" (trimmed, any case groups together), in the order first seen.
    QList<Count> byStatus;
    int cancelled = 0;
    // Orders that take money, and what they took.
    int takingsOrders = 0;
    qint64 takingsPence = 0;
    int unreadableTotals = 0;
    // By "payment_method": "Cash", "Card" (any text containing "card"), the method as sent
    // otherwise, "None" when missing; in the order first seen.
    QList<Count> byPayment;
    Count collection{QStringLiteral("Collection")};
    Count delivery{QStringLiteral("Delivery")};
    Count otherFulfilment{QStringLiteral("Other")};
    int notAccepted = 0;
    // The takings over the orders with a readable total that take money, to the nearest penny.
    std::optional<qint64> averagePence;
    // When the first and the last order of the day were placed (first seen when the placing
    // time does not read); invalid without orders.
    QDateTime first;
    QDateTime last;

    // The count of `name` in `counts` (case does not matter); zero when absent.
    static Count find(const QList<Count>& counts, const QString& name);
};

struct DayCloseReport {
    QDate day;
    // One section per shop, in the order of their first order of the day.
    QList<DayCloseSection> shops;
    // All shops together (the only section's figures when there is one shop).
    DayCloseSection total;

    // The report of `entries`, the orders of `day` (HistoryDatabase::ordersOfDay).
    static DayCloseReport of(const QDate& day, const QList<HistoryEntry>& entries);
};

// Whole pence of an amount text ("12.40" -> 1240); none when it does not read.
std::optional<qint64> penceOfAmount(const std::optional<QString>& text);
// "12.40", "-1.05": pence as a decimal with exactly two places, no currency sign.
QString penceDecimal(qint64 pence);
