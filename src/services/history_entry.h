#pragma once

#include "models/order_model.h"

#include <QDateTime>
#include <QString>

// One order of the history: its wire values and what the station did with it. Times are
// invalid when the event never happened.
struct HistoryEntry {
    QString sourceUrl;
    QString orderId;
    // The JSON object as the source last sent it.
    QString wire;
    // When the order was placed ("order_time"); invalid when unreadable.
    QDateTime placedAt;
    QDateTime firstSeenAt;
    QDateTime updatedAt;
    QDateTime printedAt;
    QDateTime acceptedAt;
    QDateTime completedAt;

    // The order rebuilt from its wire values and source; null when they no longer parse.
    OrderPtr order() const;
    bool operator==(const HistoryEntry&) const = default;
};
