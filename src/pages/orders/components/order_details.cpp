#include "pages/orders/components/order_details.h"

#include "common/async.h"
#include "common/diagnostics.h"
#include "common/errors.h"
#include "helpers/money.h"
#include "pages/orders/components/order_texts.h"
#include "pages/orders/components/orders_style.h"
#include "services/printer_service.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

constexpr int sectionGap = 10;
constexpr int itemsHeight = 250;
constexpr int panelPadding = 20;

QLabel* label(const QString& text, int pixelSize, int weight, QWidget* parent,
              const QColor& color = Qt::black) {
    auto* result = new QLabel(text, parent);
    result->setTextFormat(Qt::PlainText);
    result->setFont(OrdersStyle::font(pixelSize, weight));
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, color);
    result->setPalette(palette);
    return result;
}

QFrame* rule(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("rule"));
    line->setFixedSize(OrderDetails::columnWidth, 1);
    line->setAutoFillBackground(true);
    line->setPalette(QPalette(Qt::black));
    return line;
}

// A row as wide as the column with one text at each end.
QWidget* twoEndedRow(const QString& left, const QString& right, int weight, const QColor& color,
                     const QString& name, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    row->setFixedWidth(OrderDetails::columnWidth);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* leftLabel = label(left, 18, weight, row, color);
    leftLabel->setObjectName(QStringLiteral("left"));
    auto* rightLabel = label(right, 18, weight, row, color);
    rightLabel->setObjectName(QStringLiteral("right"));
    layout->addWidget(leftLabel, 1);
    layout->addWidget(rightLabel, 0, Qt::AlignRight);
    return row;
}

// The note as the column shows it: wrapped at the column's width and at its own line breaks,
// at most two lines; what follows the second line is cut. Spaces stay as they are, except those
// at the end of a wrapped line.
QString twoLineNote(const QString& note, const QFont& font) {
    QString text = note;
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < 2;
         line = layout.createLine()) {
        line.setLineWidth(OrderDetails::columnWidth);
        QString shown = text.mid(line.textStart(), line.textLength());
        if (shown.endsWith(QChar::LineSeparator)) {
            shown.chop(1);
        } else {
            while (!shown.isEmpty() && shown.back() == QLatin1Char(' '))
                shown.chop(1);
        }
        lines.append(shown);
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

QString discountText(const std::optional<QString>& value, bool* show) {
    *show = false;
    if (!value || value->trimmed().isEmpty())
        return QString();
    try {
        const double amount = readAmount(*value, QStringLiteral("discount_value"));
        *show = amount > 0;
        return summaryAmount(amount);
    } catch (const FormatError&) {
        *show = true; // an unreadable discount is shown, not hidden
        return OrdersStyle::placeholder;
    }
}

} // namespace

int OrderDetails::scrollBarWidth() {
    return QScrollBar(Qt::Vertical).sizeHint().width();
}

int OrderDetails::panelWidth() {
    return columnWidth + scrollBarWidth() + 2 * panelPadding;
}

OrderDetails::OrderDetails(OrderPtr order, QWidget* parent)
    : QWidget(parent), m_order(std::move(order)) {
    setObjectName(QStringLiteral("orderDetails"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    // Only when the sections are together taller than the panel does the panel scroll too.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("detailsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_content);
    scroll->setWidget(m_content);
    m_column->setContentsMargins(panelPadding, panelPadding, panelPadding, panelPadding);
    m_column->setSpacing(0);
    build();
}

void OrderDetails::setOrder(OrderPtr order) {
    if (order && *order == m_shown) {
        m_order = std::move(order);
        return;
    }
    m_order = std::move(order);
    clear();
    build();
}

void OrderDetails::clear() {
    while (QLayoutItem* item = m_column->takeAt(0)) {
        // Widgets, gaps and the closing stretch alike.
        delete item->widget();
        delete item;
    }
    m_printButton = nullptr;
    m_itemsArea = nullptr;
}

void OrderDetails::build() {
    const OrderModel& order = *m_order;
    m_shown = order;

    QWidget* const panel = m_content;
    m_printButton = new QPushButton(QStringLiteral("Print"), panel);
    m_printButton->setObjectName(QStringLiteral("printButton"));
    m_printButton->setFixedSize(columnWidth, 35);
    m_printButton->setCursor(Qt::PointingHandCursor);
    m_printButton->setFont(OrdersStyle::font(16, 500));
    m_printButton->setStyleSheet(
        QStringLiteral("QPushButton { background: black; color: white; border: none; }"
                       "QPushButton:pressed { background: #333333; }"));
    connect(m_printButton, &QPushButton::clicked, this, &OrderDetails::print);
    m_column->addWidget(m_printButton);
    m_column->addSpacing(sectionGap);

    // Order times.
    const QString kind = OrderTexts::value(order.delivery_collection);
    for (const auto& [name, text] :
         {std::pair{"dateLine", OrderTexts::date(order.order_time) + QStringLiteral(", ") + kind},
          std::pair{"placedLine", QStringLiteral("Placed: ") + OrderTexts::time(order.order_time)},
          std::pair{"dueLine", QStringLiteral("Due: ") + OrderTexts::time(order.order_for_time)}}) {
        QLabel* line = label(text, 18, 600, panel);
        line->setObjectName(QLatin1String(name));
        m_column->addWidget(line);
    }
    m_column->addSpacing(sectionGap);
    m_column->addWidget(rule(panel));
    m_column->addSpacing(sectionGap);

    // Customer and address.
    QLabel* customer = label(OrderTexts::value(order.customer_name) + QStringLiteral(" - ") +
                                 OrderTexts::value(order.customer_tel),
                             18, 400, panel);
    customer->setObjectName(QStringLiteral("customerLine"));
    m_column->addWidget(customer);
    const QStringList address =
        order.delAdd ? order.addressParts() : QStringList{OrdersStyle::placeholder};
    for (const QString& part : address) {
        QLabel* line = label(part, 18, 400, panel);
        line->setObjectName(QStringLiteral("addressLine"));
        m_column->addWidget(line);
    }
    m_column->addSpacing(sectionGap);
    m_column->addWidget(rule(panel));
    m_column->addSpacing(sectionGap);

    // Note, only when there is one.
    if (order.order_note && !order.order_note->isEmpty()) {
        const QFont font = OrdersStyle::font(18, 400);
        QLabel* note = label(twoLineNote(*order.order_note, font), 18, 400, panel);
        note->setObjectName(QStringLiteral("note"));
        note->setFixedWidth(columnWidth);
        m_column->addWidget(note);
        m_column->addSpacing(sectionGap);
    }

    // Items.
    m_itemsArea = new QScrollArea(panel);
    m_itemsArea->setObjectName(QStringLiteral("itemsArea"));
    m_itemsArea->setFrameShape(QFrame::NoFrame);
    m_itemsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_itemsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_itemsArea->setWidgetResizable(false);
    m_itemsArea->viewport()->setAutoFillBackground(false);
    auto* items = new QWidget;
    items->setObjectName(QStringLiteral("items"));
    auto* itemRows = new QVBoxLayout(items);
    itemRows->setContentsMargins(0, 0, 0, 0);
    itemRows->setSpacing(0);
    itemRows->setSizeConstraint(QLayout::SetFixedSize);
    const QList<OrderItem> orderItems =
        order.items ? order.getOrderItems()
                    : QList<OrderItem>{OrderItem{OrdersStyle::placeholder, 0, 0}};
    for (const OrderItem& item : orderItems) {
        itemRows->addWidget(twoEndedRow(item.qtyStr() + QLatin1Char(' ') + item.name,
                                        item.priceStr(), 600, Qt::black, QStringLiteral("itemRow"),
                                        items));
    }
    m_itemsArea->setWidget(items);
    m_itemsArea->setFixedSize(columnWidth + scrollBarWidth(), itemsHeight);
    m_column->addWidget(m_itemsArea);
    m_column->addSpacing(sectionGap);
    m_column->addWidget(rule(panel));
    m_column->addSpacing(sectionGap);

    // Summary.
    QLabel* summaryKind = label(kind, 18, 600, panel, OrdersStyle::red);
    summaryKind->setObjectName(QStringLiteral("summaryKind"));
    m_column->addWidget(summaryKind);
    bool showDiscount = false;
    const QString discount = discountText(order.discount_value, &showDiscount);
    if (showDiscount) {
        m_column->addWidget(twoEndedRow(QStringLiteral("Discount:"), discount, 600,
                                        OrdersStyle::red, QStringLiteral("discountRow"), panel));
    }
    // Unless the payment is known not to be cash, the total is to be collected.
    const bool paid =
        order.payment_method && order.payment_method->trimmed().toLower() != QStringLiteral("cash");
    m_column->addWidget(
        twoEndedRow(paid ? QStringLiteral("Total Paid :") : QStringLiteral("Total to pay :"),
                    OrderTexts::amount(order.order_total), 600, OrdersStyle::red,
                    QStringLiteral("totalRow"), panel));
    // The sections keep their own heights at the top of the panel.
    m_column->addStretch(1);
}

void OrderDetails::print() {
    if (!m_printer) {
        printDiagnostic(QStringLiteral("Printing the order failed: no printer"));
        return;
    }
    startDetached(m_printer->printOrder(m_order), QStringLiteral("Printing the order"));
}
