#pragma once

#include "models/order_model.h"
#include "models/settings_model.h"
#include "models/station_settings_model.h"

#include <QByteArray>

// The receipt of an order as PDF bytes: the header, customer, note, item lines and summary
// blocks, shaped by the printer settings, on the paper. On A4 a receipt too long for one page
// continues on the next; on a roll it is one page as tall as the receipt, its widths scaled to
// the roll and its fixed texts smaller (the item lines keep the font-size setting; a long item
// name wraps beside its price). Throws MissingValueError / FormatError for a value the receipt
// needs that is missing or malformed ("order_time", "order_for_time", "delAdd", "items",
// "delivery_collection", "payment_method", "discount_value", "order_total") and for a font size PDF
// cannot print.
QByteArray buildReceiptPdf(const OrderModel& order, const PrinterSetting& setting,
                           ReceiptPaper paper = ReceiptPaper::A4);
