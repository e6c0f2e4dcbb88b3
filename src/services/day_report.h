#pragma once

#include "services/history_entry.h"

#include <QDate>
#include <QList>
#include <array>
#include <optional>

// The figures of one day of the history. Amounts are in pence, read from each order's
// "order_total"; an order whose total does not read counts as an order but adds no takings.
struct DayReport {
    // Takings of one kind of orders.
    struct Share {
        int orders = 0;
        qint64 pence = 0;
        bool operator==(const Share&) const = default;
    };

    QDate day;
    int orders = 0;
    qint64 totalPence = 0;
    int unreadableTotals = 0;
    // "payment_method": "cash" (any case, surrounding white space ignored), a text containing
    // "card" (any case), anything else (also none).
    Share cash, card, otherPayment;
    // "delivery_collection": "delivery" or "collection" (any case, white space ignored), else
    // other.
    Share delivery, collection, otherFulfilment;
    // Orders this station accepted whose placing time reads, and the mean time from placing
    // ("order_time") to the station's accept, in whole seconds; none when no such order.
    int accepted = 0;
    std::optional<qint64> averageAcceptSeconds;
    // Orders by the local hour they were placed (the hour the station first saw them when the
    // placing time does not read).
    std::array<int, 24> ordersPerHour{};

    // The figures of `entries` (the orders of `day`).
    static DayReport of(const QDate& day, const QList<HistoryEntry>& entries);
    bool operator==(const DayReport&) const = default;
};

// "£12.50"; "-£1.20" below zero.
QString penceText(qint64 pence);
// "4 min 05 s", "1 h 02 min", "35 s"; "—" when absent.
QString durationText(std::optional<qint64> seconds);
