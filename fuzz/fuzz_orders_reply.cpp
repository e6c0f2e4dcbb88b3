// One orders reply as it arrives: the first line is the Content-Type value, the rest the body.
// Decodes it by its charset, parses the JSON, reads every order record and everything the cards,
// the details panel and the receipt read from a record: item lines, address, dates, amounts.
#include "fuzz_input.h"

#include "common/date_time.h"
#include "common/errors.h"
#include "data/reply_charset.h"
#include "helpers/money.h"
#include "helpers/pdf_generator.h"
#include "models/order_model.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

template <typename Read> void tolerateMalformed(Read read) {
    try {
        read();
    } catch (const FormatError&) {
        // a missing or malformed value is an ordinary outcome
    }
}

void readOrder(const OrderModel& order) {
    tolerateMalformed([&] {
        for (const OrderItem& item : order.getOrderItems()) {
            (void)item.priceStr();
            (void)item.qtyStr();
        }
    });
    tolerateMalformed([&] { (void)order.addressParts(); });
    tolerateMalformed([&] { (void)order.orderDateTime(); });
    tolerateMalformed([&] { (void)order.orderPlacedAt(); });
    tolerateMalformed([&] { (void)order.orderDate(); });
    tolerateMalformed([&] { (void)order.orderDueTime(); });
    for (const auto& amount : {order.order_total, order.delivery_value, order.discount_value}) {
        if (amount)
            tolerateMalformed([&] { (void)summaryAmount(readAmount(*amount, QString())); });
    }
    (void)order.isNew();
    tolerateMalformed([&] { (void)buildReceiptPdf(order, PrinterSetting{}); });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzinput::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [contentType, body] = fuzzinput::firstLineAndRest(fuzzinput::bytes(data, size));
    const std::optional<QString> text = decodeStrict(body, replyCharset(contentType));
    if (!text)
        return 0;
    // The same parse as the orders request of ApiClient.
    const Json reply = Json::parse(text->toStdString(), nullptr, false);
    if (reply.is_discarded() || !reply.is_array())
        return 0;
    for (const Json& element : reply) {
        std::shared_ptr<OrderModel> order;
        try {
            order = OrderModel::fromJson(element, QStringLiteral("https://shop.test"));
        } catch (const FormatError&) {
            continue;
        }
        readOrder(*order);
    }
    return 0;
}
