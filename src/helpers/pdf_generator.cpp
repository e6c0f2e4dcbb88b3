#include "helpers/pdf_generator.h"

#include "common/errors.h"
#include "helpers/money.h"
#include "helpers/receipt_document.h"
#include "helpers/win_ansi_text.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr ReceiptColour black{0, 0, 0};
constexpr ReceiptColour red{244, 67, 54};
constexpr ReceiptColour grey{158, 158, 158};

constexpr double a4TextSize = 18;
constexpr double a4GapHeight = 10;
constexpr double ruleLength = 500;
constexpr double ruleHeight = 1;
constexpr double noteWidth = 500;
constexpr int noteLines = 2;

// The sizes of one paper. A4 keeps its own; on a roll every width is the A4 width scaled by the
// column's share of the A4 column, and the fixed texts (all but the item lines, which follow
// the font-size setting) are set smaller, with the gaps in proportion.
struct Measures {
    double scale = 1;
    double column = ReceiptDocument::contentWidth;
    double textSize = a4TextSize;
    double gapHeight = a4GapHeight;
    bool wrapItems = false; // a roll wraps long item names and note lines to stay on the paper

    explicit Measures(ReceiptPaper paper) {
        if (paper == ReceiptPaper::A4)
            return;
        column = ReceiptDocument::columnWidth(paper);
        scale = column / ReceiptDocument::contentWidth;
        textSize = paper == ReceiptPaper::Roll80 ? 10 : 8;
        gapHeight = a4GapHeight * textSize / a4TextSize;
        wrapItems = true;
    }

    // An A4 width, reduced to the A4 column, on this paper.
    double width(double a4Width) const {
        return std::min(a4Width, ReceiptDocument::contentWidth) * scale;
    }
};

double amount(const std::optional<QString>& value, const char* key) {
    const double number = readAmount(requiredValue(value, key), QLatin1String(key));
    if (!std::isfinite(number))
        throw FormatError(
            QStringLiteral("\"%1\" is not a number: %2").arg(QLatin1String(key), *value));
    return number;
}

ReceiptBlock gap(const Measures& measures) {
    return {ReceiptRow::space(measures.gapHeight)};
}

ReceiptBlock rule(const Measures& measures) {
    return {ReceiptRow::bar(measures.width(ruleLength), ruleHeight, black)};
}

// Texts wrapped at the content width, one block.
ReceiptBlock wrappedLines(const ReceiptDocument& document, const Measures& measures,
                          const QStringList& texts, ReceiptFont font, ReceiptColour colour) {
    ReceiptBlock block;
    for (const QString& text : texts) {
        for (QByteArray& line : document.wrap(text, font, measures.textSize, measures.column))
            block.append(ReceiptRow::text(std::move(line), font, measures.textSize, colour));
    }
    return block;
}

ReceiptBlock header(const ReceiptDocument& document, const Measures& measures,
                    const OrderModel& order) {
    return wrappedLines(document, measures,
                        {order.orderDate() + QStringLiteral(", ") +
                             requiredValue(order.delivery_collection, "delivery_collection"),
                         QStringLiteral("Placed : ") + order.orderPlacedAt(),
                         QStringLiteral("Due : ") + order.orderDueTime()},
                        ReceiptFont::Bold, black);
}

ReceiptBlock customerDetails(const ReceiptDocument& document, const Measures& measures,
                             const OrderModel& order) {
    // A missing name or telephone number leaves out its part of the line, not the line.
    QStringList nameParts;
    if (order.customer_name)
        nameParts.append(*order.customer_name);
    if (order.customer_tel)
        nameParts.append(*order.customer_tel);
    QStringList lines{nameParts.join(QStringLiteral(" - "))};
    lines.append(order.addressParts());
    return wrappedLines(document, measures, lines, ReceiptFont::Regular, black);
}

// Empty when the order has no note; a note of spaces is still a note.
ReceiptBlock addOrderNote(const ReceiptDocument& document, const Measures& measures,
                          const OrderModel& order) {
    if (!order.order_note || order.order_note->isEmpty())
        return {};
    ReceiptBlock block;
    // The lines the A4 receipt keeps; a roll breaks each of them again at its own width, so
    // that every paper prints the same text of the note.
    const QList<QByteArray> lines =
        document.wrap(*order.order_note, ReceiptFont::Regular, a4TextSize,
                      std::min(noteWidth, ReceiptDocument::contentWidth));
    for (qsizetype i = 0; i < lines.size() && i < noteLines; ++i) {
        const QList<QByteArray> parts =
            measures.wrapItems ? document.wrapLine(lines[i], ReceiptFont::Regular,
                                                   measures.textSize, measures.width(noteWidth))
                               : QList<QByteArray>{lines[i]};
        for (const QByteArray& part : parts)
            block.append(ReceiptRow::text(part, ReceiptFont::Regular, measures.textSize, black));
    }
    return block;
}

ReceiptBlock itemLine(const ReceiptDocument& document, const Measures& measures,
                      const OrderItem& item, const PrinterSetting& setting) {
    const double width = measures.width(setting.pageWidth);
    const QString name = item.qtyStr() + QLatin1Char(' ') + item.name;
    const QByteArray price = toWinAnsi(item.priceStr());
    ReceiptBlock block;
    const double priceWidth = document.textWidth(price, ReceiptFont::Regular, setting.fontSize);
    const double nameWidth =
        document.textWidth(toWinAnsi(name), ReceiptFont::Regular, setting.fontSize);
    const double space = document.textWidth(" ", ReceiptFont::Regular, setting.fontSize);
    if (measures.wrapItems && nameWidth + space + priceWidth > width) {
        // The name wraps beside the price, which stays at the right end of the first line.
        const double nameColumn = std::max(width - priceWidth - space, width / 2);
        const QList<QByteArray> lines =
            document.wrap(name, ReceiptFont::Regular, setting.fontSize, nameColumn);
        block.append(ReceiptRow::spread(lines.first(), price, width, ReceiptFont::Regular,
                                        setting.fontSize, black));
        for (qsizetype i = 1; i < lines.size(); ++i)
            block.append(ReceiptRow::text(lines[i], ReceiptFont::Regular, setting.fontSize, black));
    } else {
        block.append(ReceiptRow::spread(toWinAnsi(name), price, width, ReceiptFont::Regular,
                                        setting.fontSize, black));
    }
    if (setting.showUnderLine && item.price > 0)
        block.append(ReceiptRow::bar(width, ruleHeight, grey));
    return block;
}

ReceiptRow summaryItem(const Measures& measures, const QString& label, double value, double width) {
    return ReceiptRow::spread(toWinAnsi(label), toWinAnsi(summaryAmount(value)), width,
                              ReceiptFont::Bold, measures.textSize, red);
}

ReceiptBlock orderSummary(const ReceiptDocument& document, const Measures& measures,
                          const OrderModel& order, double width) {
    ReceiptBlock block = wrappedLines(
        document, measures, {requiredValue(order.delivery_collection, "delivery_collection")},
        ReceiptFont::Bold, red);
    const double discount = amount(order.discount_value, "discount_value");
    if (discount > 0)
        block.append(summaryItem(measures, QStringLiteral("Discount:"), discount, width));
    const bool cash = requiredValue(order.payment_method, "payment_method").trimmed().toLower() ==
                      QLatin1String("cash");
    block.append(summaryItem(
        measures, cash ? QStringLiteral("Total to pay :") : QStringLiteral("Total Paid :"),
        amount(order.order_total, "order_total"), width));
    return block;
}

} // namespace

QByteArray buildReceiptPdf(const OrderModel& order, const PrinterSetting& setting,
                           ReceiptPaper paper) {
    ReceiptDocument document(paper);
    const Measures measures(paper);
    // Every block is made before anything is placed, so a bad value fails the whole receipt.
    const ReceiptBlock headerBlock = header(document, measures, order);
    const ReceiptBlock customerBlock = customerDetails(document, measures, order);
    const ReceiptBlock noteBlock = addOrderNote(document, measures, order);
    QList<ReceiptBlock> itemBlocks;
    for (const OrderItem& item : order.getOrderItems())
        itemBlocks.append(itemLine(document, measures, item, setting));
    const ReceiptBlock summaryBlock =
        orderSummary(document, measures, order, measures.width(setting.pageWidth));

    document.addBlock(gap(measures));
    document.addBlock(headerBlock);
    document.addBlock(gap(measures));
    document.addBlock(rule(measures));
    document.addBlock(gap(measures));
    document.addBlock(customerBlock);
    document.addBlock(gap(measures));
    document.addBlock(rule(measures));
    document.addBlock(gap(measures));
    if (!noteBlock.isEmpty()) {
        document.addBlock(noteBlock);
        document.addBlock(gap(measures));
    }
    for (const ReceiptBlock& block : itemBlocks)
        document.addBlock(block);
    document.addBlock(gap(measures));
    document.addBlock(rule(measures));
    document.addBlock(gap(measures));
    document.addBlock(summaryBlock);
    return document.bytes();
}
