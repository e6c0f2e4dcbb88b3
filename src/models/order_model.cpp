/*
 * Turns a source's JSON order into an OrderModel and works out items, address lines and times from
 * its texts. fromJson checks only that the values are texts, so a badly written time comes to
 * light when a getter reads it, not on loading. The getters parse afresh on each call and
 * therefore follow later changes to the fields.
 */
#include "models/order_model.h"

#include "common/date_time.h"
#include "common/errors.h"
#include "common/json_text.h"

#include <QRegularExpression>
#include <array>

namespace {

using Field = std::optional<QString> OrderModel::*;

// Pairs a JSON key with the member it fills, so one loop in fromJson serves all the fields. A new
// field needs a member, a row in the table and a matching array size.
struct KeyField {
    const char* key;
    Field field;
};

constexpr std::array<KeyField, 15> keyFields{{
    {"order_id", &OrderModel::order_id},
    {"customer_name", &OrderModel::customer_name},
    {"customer_tel", &OrderModel::customer_tel},
    {"items", &OrderModel::items},
    {"CNT", &OrderModel::CNT},
    {"order_status", &OrderModel::order_status},
    {"delivery_collection", &OrderModel::delivery_collection},
    {"delivery_value", &OrderModel::delivery_value},
    {"order_total", &OrderModel::order_total},
    {"payment_method", &OrderModel::payment_method},
    {"discount_value", &OrderModel::discount_value},
    {"order_time", &OrderModel::order_time},
    {"order_for_time", &OrderModel::order_for_time},
    {"order_note", &OrderModel::order_note},
    {"delAdd", &OrderModel::delAdd},
}};

// A decimal integer with optional surrounding white space and sign; nullopt when it does not read.
std::optional<qint64> readInteger(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A decimal number with optional surrounding white space; nullopt when it does not read
// (also "inf" and "nan", which are no decimal numbers).
std::optional<double> readDecimal(const QString& text) {
    // Accepts "5", "5.", ".5" and "1e2", but not "5,00" or an empty text.
    static const QRegularExpression decimal(
        QStringLiteral(R"(^[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?\z)"));
    const QString trimmed = text.trimmed();
    if (!decimal.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // A text of the right shape can still fail, such as "1e999", which is too large for a double.
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

std::shared_ptr<OrderModel> OrderModel::fromJson(const nlohmann::ordered_json& map,
                                                 const QString& url) {
    if (!map.is_object())
        throw FormatError(QStringLiteral("an order is not a JSON object"));
    auto order = std::make_shared<OrderModel>();
    for (const KeyField& entry : keyFields) {
        const auto found = map.find(entry.key);
        if (found == map.end() || found->is_null())
            continue;
        // A JSON number is refused too, not converted, and the exception abandons the whole order.
        if (!found->is_string())
            throw FormatError(
                QStringLiteral("order value \"%1\" is not a text").arg(QLatin1String(entry.key)));
        (*order).*(entry.field) = jsonText(*found);
    }
    // Comes from the caller; the key table has no "url", so such a key in the JSON is ignored.
    order->url = url;
    return order;
}

// Splits a line into quantity, price and name, and never rejects it: a number that does not read
// counts as 0. "2x Burger - 5.00" gives 2, 5.00 and " Burger", where the name keeps the space that
// follows the "x". "Delivery - 2.50" gives 0, 2.50 and "Delivery". When none of the cases below
// fits, the name is the whole part before "~".
OrderItem parseOrderItem(const QString& line) {
    const qsizetype tilde = line.indexOf(QLatin1Char('~'));
    const QString part = tilde < 0 ? line : line.left(tilde);

    // "Box of chips - 3.00" also contains "x ", but "Bo" is no integer, so its quantity is 0.
    const qsizetype marker = part.indexOf(QLatin1String("x "));
    const qint64 qty = marker < 0 ? 0 : readInteger(part.left(marker)).value_or(0);

    const qsizetype dash = part.indexOf(QLatin1Char('-'));
    const std::optional<double> readPrice =
        dash < 0 ? std::optional<double>(0) : readDecimal(part.mid(dash + 1));
    const double price = readPrice.value_or(0);

    QString name = part;
    if (qty > 0 && price == 0) {
        // Without a price above 0 there is nothing to cut off: "2x Burger - free" keeps " Burger -
        // free" as its name.
        name = part.mid(marker + 1);
    } else if (qty > 0 && price > 0) {
        // Neither length below can be negative: the search starts after the marker, and with a
        // quantity above 0 no "-" can stand before it.
        const qsizetype separator = part.indexOf(QLatin1String(" - "), marker + 1);
        // "2x Burger-5.00": no " - ", so the name ends at the first "-".
        name = separator >= 0 ? part.mid(marker + 1, separator - marker - 1)
                              : part.mid(marker + 1, dash - marker - 1);
        if (separator < 0) {
            while (!name.isEmpty() && name.back().isSpace())
                name.chop(1);
        }
    } else if (qty == 0 && price > 0) {
        name = part.left(dash).trimmed();
    }
    return OrderItem{name, qty, price};
}

// Empty pieces are kept, so an empty text or a trailing "<br>" adds an item with an empty name,
// quantity 0 and price 0.
QList<OrderItem> OrderModel::getOrderItems() const {
    QList<OrderItem> result;
    for (const QString& line : requiredValue(items, "items").split(QStringLiteral("<br>")))
        result.append(parseOrderItem(line));
    return result;
}

QStringList OrderModel::addressParts() const {
    return requiredValue(delAdd, "delAdd").split(QStringLiteral("<br>"));
}

QDateTime OrderModel::orderDateTime() const {
    return parseDateTime(requiredValue(order_time, "order_time"));
}

QString OrderModel::orderPlacedAt() const {
    return convertToFormattedTime(requiredValue(order_time, "order_time"));
}

QString OrderModel::orderDate() const {
    return convertToFormattedDate(requiredValue(order_time, "order_time"));
}

QString OrderModel::orderDueTime() const {
    return convertToFormattedTime(requiredValue(order_for_time, "order_for_time"));
}

// An absent status counts as not new, where the getters would throw.
bool OrderModel::isNew() const {
    return order_status && order_status->contains(QLatin1String("proc"));
}

QString OrderItem::priceStr() const {
    // Written as a negation so that NaN gives the empty text as well.
    if (!(price > 0))
        return QString();
    return QStringLiteral("£") + QString::number(price, 'f', 2);
}

QString OrderItem::qtyStr() const {
    if (qty < 1)
        return QStringLiteral("     ");
    return QString::number(qty) + QStringLiteral(" x");
}
