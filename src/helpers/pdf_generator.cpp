#include "helpers/pdf_generator.h"

#include "common/errors.h"
#include "helpers/money.h"
#include "helpers/receipt_document.h"
#include "helpers/win_ansi_text.h"
#include "platform/printing_service.h"
#include "services/setting_service.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr ReceiptColour black{0, 0, 0};
constexpr ReceiptColour red{244, 67, 54};
constexpr ReceiptColour grey{158, 158, 158};

constexpr double textSize = 18;
constexpr double gapHeight = 10;
constexpr double ruleLength = 500;
constexpr double ruleHeight = 1;
constexpr double noteWidth = 500;
constexpr int noteLines = 2;

const QString jobName = QStringLiteral("Document");

// Widths beyond the content column are reduced to it.
double limited(double width) {
    return std::min(width, ReceiptDocument::contentWidth);
}

const QString& required(const std::optional<QString>& value, const char* key) {
    if (!value)
        throw MissingValueError(QLatin1String(key));
    return *value;
}

double amount(const std::optional<QString>& value, const char* key) {
    const double number = readAmount(required(value, key), QLatin1String(key));
    if (!std::isfinite(number))
        throw FormatError(
            QStringLiteral("\"%1\" is not a number: %2").arg(QLatin1String(key), *value));
    return number;
}

ReceiptBlock gap() {
    return {ReceiptRow::space(gapHeight)};
}

ReceiptBlock rule() {
    return {ReceiptRow::bar(limited(ruleLength), ruleHeight, black)};
}

// Texts wrapped at the content width, one block.
ReceiptBlock wrappedLines(const ReceiptDocument& document, const QStringList& texts,
                          ReceiptFont font, ReceiptColour colour) {
    ReceiptBlock block;
    for (const QString& text : texts) {
        for (QByteArray& line : document.wrap(text, font, textSize, ReceiptDocument::contentWidth))
            block.append(ReceiptRow::text(std::move(line), font, textSize, colour));
    }
    return block;
}

ReceiptBlock header(const ReceiptDocument& document, const OrderModel& order) {
    return wrappedLines(document,
                        {order.orderDate() + QStringLiteral(", ") +
                             required(order.delivery_collection, "delivery_collection"),
                         QStringLiteral("Placed : ") + order.orderPlacedAt(),
                         QStringLiteral("Due : ") + order.orderDueTime()},
                        ReceiptFont::Bold, black);
}

ReceiptBlock customerDetails(const ReceiptDocument& document, const OrderModel& order) {
    // A missing name or telephone number leaves out its part of the line, not the line.
    QStringList nameParts;
    if (order.customer_name)
        nameParts.append(*order.customer_name);
    if (order.customer_tel)
        nameParts.append(*order.customer_tel);
    QStringList lines{nameParts.join(QStringLiteral(" - "))};
    lines.append(order.addressParts());
    return wrappedLines(document, lines, ReceiptFont::Regular, black);
}

// Empty when the order has no note; a note of spaces is still a note.
ReceiptBlock addOrderNote(const ReceiptDocument& document, const OrderModel& order) {
    if (!order.order_note || order.order_note->isEmpty())
        return {};
    ReceiptBlock block;
    const QList<QByteArray> lines =
        document.wrap(*order.order_note, ReceiptFont::Regular, textSize, limited(noteWidth));
    for (qsizetype i = 0; i < lines.size() && i < noteLines; ++i)
        block.append(ReceiptRow::text(lines[i], ReceiptFont::Regular, textSize, black));
    return block;
}

ReceiptBlock itemLine(const OrderItem& item, const PrinterSetting& setting) {
    const double width = limited(setting.pageWidth);
    ReceiptBlock block{ReceiptRow::spread(toWinAnsi(item.qtyStr() + QLatin1Char(' ') + item.name),
                                          toWinAnsi(item.priceStr()), width, ReceiptFont::Regular,
                                          setting.fontSize, black)};
    if (setting.showUnderLine && item.price > 0)
        block.append(ReceiptRow::bar(width, ruleHeight, grey));
    return block;
}

ReceiptRow summaryItem(const QString& label, double value, double width) {
    return ReceiptRow::spread(toWinAnsi(label), toWinAnsi(summaryAmount(value)), width,
                              ReceiptFont::Bold, textSize, red);
}

ReceiptBlock orderSummary(const ReceiptDocument& document, const OrderModel& order, double width) {
    ReceiptBlock block =
        wrappedLines(document, {required(order.delivery_collection, "delivery_collection")},
                     ReceiptFont::Bold, red);
    const double discount = amount(order.discount_value, "discount_value");
    if (discount > 0)
        block.append(summaryItem(QStringLiteral("Discount:"), discount, width));
    const bool cash = required(order.payment_method, "payment_method").trimmed().toLower() ==
                      QLatin1String("cash");
    block.append(
        summaryItem(cash ? QStringLiteral("Total to pay :") : QStringLiteral("Total Paid :"),
                    amount(order.order_total, "order_total"), width));
    return block;
}

} // namespace

QByteArray buildReceiptPdf(const OrderModel& order, const PrinterSetting& setting) {
    ReceiptDocument document;
    // Every block is made before anything is placed, so a bad value fails the whole receipt.
    const ReceiptBlock headerBlock = header(document, order);
    const ReceiptBlock customerBlock = customerDetails(document, order);
    const ReceiptBlock noteBlock = addOrderNote(document, order);
    QList<ReceiptBlock> itemBlocks;
    for (const OrderItem& item : order.getOrderItems())
        itemBlocks.append(itemLine(item, setting));
    const ReceiptBlock summaryBlock = orderSummary(document, order, limited(setting.pageWidth));

    document.addBlock(gap());
    document.addBlock(headerBlock);
    document.addBlock(gap());
    document.addBlock(rule());
    document.addBlock(gap());
    document.addBlock(customerBlock);
    document.addBlock(gap());
    document.addBlock(rule());
    document.addBlock(gap());
    if (!noteBlock.isEmpty()) {
        document.addBlock(noteBlock);
        document.addBlock(gap());
    }
    for (const ReceiptBlock& block : itemBlocks)
        document.addBlock(block);
    document.addBlock(gap());
    document.addBlock(rule());
    document.addBlock(gap());
    document.addBlock(summaryBlock);
    return document.bytes();
}

QCoro::Task<void> generatePDF(OrderPtr order, PrintingService& printing) {
    if (!order)
        throw MissingValueError(QStringLiteral("order"));
    const SettingService settings;
    const PrinterSetting setting = (co_await settings.get()).printerSetting();

    const QList<PrinterInfo> printers = co_await printing.listPrinters();
    const auto chosen = std::find_if(printers.cbegin(), printers.cend(),
                                     [](const PrinterInfo& printer) { return printer.isDefault; });
    if (chosen == printers.cend())
        throw PrintError(QStringLiteral("No printer is set as the default printer"));
    const PrinterInfo printer = *chosen;

    QByteArray pdf;
    for (double n = 0; n < setting.copies; n += 1) {
        if (pdf.isEmpty())
            pdf = buildReceiptPdf(*order, setting);
        if (!co_await printing.printPdf(printer, pdf, jobName))
            throw PrintError(
                QStringLiteral("The printer %1 did not accept the receipt").arg(printer.name));
    }
}
