#pragma once

#include <QString>
#include <optional>

// Texts of an order's values for the views, with the placeholder for a missing or unreadable
// value instead of an error.
namespace OrderTexts {

// The value as received, or the placeholder when it is absent.
QString value(const std::optional<QString>& text);
// "h:mm a" of a date-time text, or the placeholder.
QString time(const std::optional<QString>& text);
// "EEE 14th MMM" of a date-time text, or the placeholder.
QString date(const std::optional<QString>& text);
// "£" and the shortest decimal form of an amount text, or the placeholder.
QString amount(const std::optional<QString>& text);

} // namespace OrderTexts
