/*
 * Rebuilds an order from its stored wire text on each call, turning JSON and format errors into
 * null.
 */
#include "services/history_entry.h"

#include "common/errors.h"
#include "common/json_text.h"

OrderPtr HistoryEntry::order() const {
    try {
        const auto json = parseJson(wire);
        return OrderModel::fromJson(json, sourceUrl);
    } catch (const nlohmann::json::exception&) {
        return nullptr;
    } catch (const FormatError&) {
        return nullptr;
    }
}
