#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

// One parsed line of an order's items text.
struct OrderItem {
    QString name;
    qint64 qty = 0;
    double price = 0;

    // "£" and the price with two decimals when above 0, else empty.
    QString priceStr() const;
    // Five spaces below 1, else "<qty> x".
    QString qtyStr() const;
};

// One order as a source sends it, plus the base URL of that source. Fields keep their JSON keys.
// Records are shared (the card writes a new due time into the record it shows): OrderPtr.
// The getters throw MissingValueError for an absent field and FormatError for a bad date-time.
struct OrderModel {
    using Text = std::optional<QString>;
    Text order_id;
    Text customer_name;
    Text customer_tel;
    Text items;
    Text CNT;
    Text order_status;
    Text delivery_collection;
    Text delivery_value;
    Text order_total;
    Text payment_method;
    Text discount_value;
    Text order_time;
    Text order_for_time;
    Text order_note;
    Text delAdd;
    Text url;

    // Each of the fifteen keys: absent or null gives an absent field, a string its text; any
    // other JSON type throws FormatError.
    static std::shared_ptr<OrderModel> fromJson(const nlohmann::ordered_json& map,
                                                const QString& url);

    QList<OrderItem> getOrderItems() const;
    QStringList addressParts() const;
    QDateTime orderDateTime() const;
    QString orderPlacedAt() const;
    QString orderDate() const;
    QString orderDueTime() const;

    // True when "order_status" contains "proc" (case-sensitive).
    bool isNew() const;

    // Same values in every field.
    bool operator==(const OrderModel&) const = default;
};

using OrderPtr = std::shared_ptr<OrderModel>;
using OrderList = QList<OrderPtr>;

// Parses one line of the items text (the part before "~" decides).
OrderItem parseOrderItem(const QString& line);
