#pragma once

#include <QString>

// What staff do with an order from its card.
enum class OrderAction {
    Accept,     // "Accept" on a new order: status "accepted", the due time unchanged
    Complete,   // "Ready" in the time dialog: status "completed"
    UpdateTime, // a new due time chosen in the time dialog: status "accepted" with that time
};

// The status an action sends to the order's source.
inline QString statusSentFor(OrderAction action) {
    return action == OrderAction::Complete ? QStringLiteral("completed")
                                           : QStringLiteral("accepted");
}

// For diagnostics.
inline QString actionName(OrderAction action) {
    switch (action) {
    case OrderAction::Accept:
        return QStringLiteral("accept");
    case OrderAction::Complete:
        return QStringLiteral("complete");
    case OrderAction::UpdateTime:
        return QStringLiteral("update");
    }
    return QString();
}
