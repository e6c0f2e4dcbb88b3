#pragma once

#include "models/order_model.h"

#include <nlohmann/json.hpp>

// Orders as a source would send them, for tests.
namespace SampleOrders {

// A complete, realistic order; `overrides` replaces or adds members (a null member removes it).
nlohmann::ordered_json json(const QString& id, const QString& status, const QString& orderTime,
                            const nlohmann::ordered_json& overrides = nlohmann::ordered_json());
OrderPtr order(const QString& id, const QString& status, const QString& orderTime,
               const nlohmann::ordered_json& overrides = nlohmann::ordered_json(),
               const QString& url = QStringLiteral("https://shop.test"));

} // namespace SampleOrders
