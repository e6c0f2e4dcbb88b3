#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// One order of the demo shop's book, in the form its orders endpoint sends: every value a text.
// Amounts are decimal texts in pounds with two decimals; times are "YYYY-MM-DD HH:MM:SS" in
// local time.
struct ShopOrder {
    QString orderId;
    QString customerName;
    QString customerTel;
    // Item lines joined by "<br>": "<qty>x <name> - <line price>", options after a "~".
    QString items;
    // Number of item lines.
    QString cnt;
    QString status;
    // "Delivery" or "Collection".
    QString deliveryCollection;
    QString deliveryValue;
    QString orderTotal;
    // "Cash" or "Card".
    QString paymentMethod;
    QString discountValue;
    QString orderTime;
    QString orderForTime;
    QString orderNote;
    // Address lines joined by "<br>"; empty for a collection.
    QString delAdd;

    // The JSON object with the back-end's keys, in the order the station's records list them.
    nlohmann::ordered_json toJson() const;
};
