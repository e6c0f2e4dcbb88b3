// One order value as text (UTF-8): read as an item list, a date-time and an amount, the way the
// order record's readers take them. Amounts that read must print in a form that reads back to
// the same number.
#include "fuzz_input.h"

#include "common/date_time.h"
#include "common/errors.h"
#include "helpers/money.h"
#include "models/order_model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzinput::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzzinput::bytes(data, size));

    OrderModel order;
    order.items = text;
    order.order_time = text;
    order.order_for_time = text;
    order.delAdd = text;
    for (const OrderItem& item : order.getOrderItems()) {
        (void)item.priceStr();
        (void)item.qtyStr();
    }
    (void)order.addressParts();

    try {
        (void)parseDateTimeFields(text);
        (void)order.orderDateTime();
        (void)order.orderPlacedAt();
        (void)order.orderDate();
        (void)order.orderDueTime();
    } catch (const FormatError&) {
    }

    try {
        const double amount = readAmount(text, QStringLiteral("order_total"));
        const QString printed = shortestDecimal(amount);
        if (std::isfinite(amount) && printed.toDouble() != amount) {
            std::fprintf(stderr, "amount %s printed as %s\n", qPrintable(text),
                         qPrintable(printed));
            std::abort();
        }
        (void)summaryAmount(amount);
    } catch (const FormatError&) {
    }
    return 0;
}
