/*
 * Copies the order's fields one for one into JSON strings, so even the line count goes out as
 * text, "3" and not 3; ordered_json keeps the keys as listed here, where plain json would sort
 * them.
 */
#include "shop_order.h"

nlohmann::ordered_json ShopOrder::toJson() const {
    const auto text = [](const QString& value) { return value.toStdString(); };
    return nlohmann::ordered_json{
        {"order_id", text(orderId)},
        {"customer_name", text(customerName)},
        {"customer_tel", text(customerTel)},
        {"items", text(items)},
        {"CNT", text(cnt)},
        {"order_status", text(status)},
        {"delivery_collection", text(deliveryCollection)},
        {"delivery_value", text(deliveryValue)},
        {"order_total", text(orderTotal)},
        {"payment_method", text(paymentMethod)},
        {"discount_value", text(discountValue)},
        {"order_time", text(orderTime)},
        {"order_for_time", text(orderForTime)},
        {"order_note", text(orderNote)},
        {"delAdd", text(delAdd)},
    };
}
