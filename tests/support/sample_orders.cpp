/*
 * Builds one fixed order as JSON, with the id, status and time given by the caller, and then
 * applies the caller's overrides. order() passes the same JSON through OrderModel::fromJson, so
 * both forms describe the same order.
 */
#include "sample_orders.h"

namespace SampleOrders {

nlohmann::ordered_json json(const QString& id, const QString& status, const QString& orderTime,
                            const nlohmann::ordered_json& overrides) {
    nlohmann::ordered_json order = {
        {"order_id", id.toStdString()},
        {"customer_name", "Amelia Hart"},
        {"customer_tel", "07700 900123"},
        {"items", "2x Chicken Burger - 5.50<br>1x Large Chips - 2.50<br>1x Coca-Cola 330ml - 1.20"},
        {"CNT", "3"},
        {"order_status", status.toStdString()},
        {"delivery_collection", "Delivery"},
        {"delivery_value", "2.00"},
        {"order_total", "16.70"},
        {"payment_method", "Card"},
        {"discount_value", "0.00"},
        {"order_time", orderTime.toStdString()},
        {"order_for_time", "2024-12-14 19:45:00"},
        {"order_note", "Please ring the bell twice"},
        {"delAdd", "12 Mill Lane<br>Flat 3<br>Leeds LS1 4AB"},
    };
    // A default-constructed override is JSON null, not an object, and leaves the order as it is.
    // {"CNT": null} removes that member, {"CNT": "4"} replaces it in place, and an unknown key is
    // added at the end.
    if (overrides.is_object()) {
        for (const auto& [key, value] : overrides.items()) {
            if (value.is_null())
                order.erase(key);
            else
                order[key] = value;
        }
    }
    return order;
}

OrderPtr order(const QString& id, const QString& status, const QString& orderTime,
               const nlohmann::ordered_json& overrides, const QString& url) {
    return OrderModel::fromJson(json(id, status, orderTime, overrides), url);
}

} // namespace SampleOrders
