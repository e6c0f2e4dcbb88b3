/*
 * Turns the optional texts of an order into strings for display. An absent value gives the
 * placeholder before any parsing; a present one goes through the shared converters, and a
 * FormatError from them is caught here, so that one unreadable value does not keep a view from
 * showing the others.
 */
#include "pages/orders/components/order_texts.h"

#include "common/date_time.h"
#include "common/errors.h"
#include "helpers/money.h"
#include "pages/orders/components/orders_style.h"

namespace OrderTexts {

// Only absence gives the placeholder: a text that is present but empty comes back empty.
QString value(const std::optional<QString>& text) {
    return text ? *text : OrdersStyle::placeholder;
}

QString time(const std::optional<QString>& text) {
    if (!text)
        return OrdersStyle::placeholder;
    try {
        return convertToFormattedTime(*text);
    } catch (const FormatError&) {
        return OrdersStyle::placeholder;
    }
}

QString date(const std::optional<QString>& text) {
    if (!text)
        return OrdersStyle::placeholder;
    try {
        return convertToFormattedDate(*text);
    } catch (const FormatError&) {
        return OrdersStyle::placeholder;
    }
}

QString amount(const std::optional<QString>& text) {
    if (!text)
        return OrdersStyle::placeholder;
    try {
        return summaryAmount(readAmount(*text, QString()));
    } catch (const FormatError&) {
        return OrdersStyle::placeholder;
    }
}

} // namespace OrderTexts
