/*
 * Lays out one order in full as three stacked parts: the "Print" button, a scrolling middle with
 * times, customer, note and items, and a footer with discount and total. build() fills the three
 * layouts from m_order, and clear() has to empty them before build() runs again; setOrder() does
 * both only when the values differ from those shown. fitToSize() then gives the middle the height
 * of its content, limited to what header and footer leave. It runs after each build, on a resize
 * and on layout requests, since sizes may settle only later.
 */
#include "pages/orders/components/order_details.h"

#include "common/async.h"
#include "common/diagnostics.h"
#include "common/errors.h"
#include "helpers/money.h"
#include "pages/orders/components/order_texts.h"
#include "pages/orders/components/orders_style.h"
#include "services/printer_service.h"
#include "widgets/touch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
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
    // Names, notes and addresses come from the order; as plain text, a "<b>" in them shows as
    // typed instead of being read as markup.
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
    line->setFixedHeight(1);
    line->setMaximumWidth(OrderDetails::columnWidth);
    // The line is nothing but a filled background one pixel high; the palette built from black
    // supplies the window colour that the fill uses.
    line->setAutoFillBackground(true);
    line->setPalette(QPalette(Qt::black));
    return line;
}

// A text that wraps at the column's width rather than widening the panel.
QLabel* wrappedLabel(const QString& text, int pixelSize, int weight, QWidget* parent,
                     const QColor& color = Qt::black) {
    QLabel* result = label(text, pixelSize, weight, parent, color);
    result->setWordWrap(true);
    return result;
}

// A row as wide as the column with one text at each end; the left one wraps.
QWidget* twoEndedRow(const QString& left, const QString& right, int weight, const QColor& color,
                     const QString& name, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    row->setMaximumWidth(OrderDetails::columnWidth);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* leftLabel = wrappedLabel(left, 18, weight, row, color);
    leftLabel->setObjectName(QStringLiteral("left"));
    auto* rightLabel = label(right, 18, weight, row, color);
    rightLabel->setObjectName(QStringLiteral("right"));
    // The left text takes all the spare width. The right one keeps its natural width and stays
    // level with the first line when the left one wraps.
    layout->addWidget(leftLabel, 1);
    layout->addWidget(rightLabel, 0, Qt::AlignRight | Qt::AlignTop);
    return row;
}

// The note as the column shows it: wrapped at `width` and at its own line breaks, at most two
// lines; what follows the second line is cut. Spaces stay as they are, except those at the end
// of a wrapped line.
QString twoLineNote(const QString& note, const QFont& font, int width) {
    QString text = note;
    // The pair is replaced first; otherwise "\r\n" would turn into two breaks and use up both
    // lines. QTextLayout breaks at LineSeparator, not at '\n'.
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    // A word longer than the line is split inside rather than running past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    // For "a\r\nb\nc" the loop keeps "a" and "b"; a third line is created but fails the size
    // check, so "c" is cut.
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < 2;
         line = layout.createLine()) {
        line.setLineWidth(width);
        QString shown = text.mid(line.textStart(), line.textLength());
        // A line ended by its own break loses just the separator and keeps its spaces; a line
        // ended by wrapping or by the end of the text loses its trailing spaces.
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

// Returns the text and reports through `show` whether the row is wanted. A missing or blank value,
// and an amount of 0 or less, leave it false; "0" still returns a text, which the caller then
// ignores.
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
    return Touch::targetHeight;
}

int OrderDetails::panelWidth() {
    // fitToSize() takes the same bar width and padding off again, so at this width, with no scroll
    // bar showing, the note gets exactly columnWidth.
    return columnWidth + scrollBarWidth() + 2 * panelPadding;
}

OrderDetails::OrderDetails(OrderPtr order, QWidget* parent)
    : QWidget(parent), m_order(std::move(order)) {
    setObjectName(QStringLiteral("orderDetails"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_header = new QVBoxLayout;
    // The column leaves room on the right for the middle's scroll bar, so that the three parts
    // line up.
    const int rightMargin = panelPadding + scrollBarWidth();
    m_header->setContentsMargins(panelPadding, panelPadding, rightMargin, sectionGap);
    outer->addLayout(m_header);

    // The middle is as high as its content and scrolls only when the panel is shorter.
    m_scroll = Touch::verticalScrollArea(QStringLiteral("detailsScroll"), this);
    Touch::fingerWideScrollBar(m_scroll);
    outer->addWidget(m_scroll);
    // Made without a parent; setWidget() below hands it to the scroll area, which owns it from
    // then on.
    m_content = new QWidget;
    // Parts made while the panel shows appear (and count) only a turn of the event loop later:
    // each change of the content's layout fits the middle again.
    m_content->installEventFilter(this);
    m_content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_content);
    m_scroll->setWidget(m_content);
    m_column->setContentsMargins(panelPadding, 0, rightMargin, 0);
    m_column->setSpacing(0);

    m_footer = new QVBoxLayout;
    m_footer->setContentsMargins(panelPadding, 0, rightMargin, panelPadding);
    m_footer->setSpacing(0);
    outer->addLayout(m_footer);
    // Takes up the height left over when the middle needs less than its room, so the footer
    // follows directly below the middle.
    outer->addStretch(1);
    // Comes last because build() fills all three layouts and ends in fitToSize(), which reads them
    // and the scroll area.
    build();
}

void OrderDetails::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitToSize();
}

bool OrderDetails::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // "Print" and the amounts appeared or changed: the room left for the middle did.
    if (event->type() == QEvent::LayoutRequest)
        fitToSize();
    return handled;
}

bool OrderDetails::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        fitToSize();
    // Since autoDefault makes Enter click on the key press, a held key would print again with each
    // repeat. Swallowing the repeated events leaves one print for one stroke.
    if (watched == m_printButton &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        static_cast<QKeyEvent*>(event)->isAutoRepeat())
        return true;
    return QWidget::eventFilter(watched, event);
}

void OrderDetails::fitToSize() {
    const int middleWidth =
        width() - (m_scroll->verticalScrollBar()->isVisibleTo(m_scroll) ? scrollBarWidth() : 0);
    const int noteWidth = std::min(columnWidth, middleWidth - 2 * panelPadding - scrollBarWidth());
    // The note is already broken into lines, so a new width means cutting it again from the full
    // text. The new text can raise a layout request that leads back here; the comparison with
    // m_noteWidth then skips the note.
    if (m_note && noteWidth > 0 && noteWidth != m_noteWidth) {
        m_noteWidth = noteWidth;
        m_note->setText(twoLineNote(m_noteText, m_note->font(), noteWidth));
    }
    // Wrapped labels make the height depend on the width, so the plain size hint serves only when
    // nothing in the column wraps.
    const int contentHeight = m_column->hasHeightForWidth()
                                  ? m_column->totalHeightForWidth(m_scroll->viewport()->width())
                                  : m_column->totalSizeHint().height();
    // What the panel has left between "Print" and the amounts.
    const int room = height() - m_header->totalSizeHint().height() -
                     (m_footer->hasHeightForWidth() ? m_footer->totalHeightForWidth(width())
                                                    : m_footer->totalSizeHint().height());
    // In a panel 800 high with a header of 80 and a footer of 150, the room is 570: content of 700
    // gets 570 and scrolls, content of 400 gets 400. A negative room becomes 0, because
    // std::clamp() needs an upper bound no lower than the lower one.
    m_scroll->setFixedHeight(std::clamp(contentHeight, 0, std::max(room, 0)));
}

void OrderDetails::setOrder(OrderPtr order) {
    // Compared with m_shown, the copy taken by build(), rather than with the old record: a record
    // changed in place would equal itself and leave outdated texts on the panel. With equal values
    // only the pointer is replaced, so that print() uses the newest record.
    if (order && *order == m_shown) {
        m_order = std::move(order);
        return;
    }
    m_order = std::move(order);
    clear();
    build();
}

void OrderDetails::clear() {
    for (QBoxLayout* part : {m_header, m_column, m_footer}) {
        // takeAt() hands over ownership of the item, but an item does not own its widget, so both
        // are deleted. For a gap widget() is null, and deleting null does nothing.
        while (QLayoutItem* item = part->takeAt(0)) {
            // Widgets and gaps alike.
            delete item->widget();
            delete item;
        }
    }
    // These three pointed at widgets just deleted. eventFilter() and fitToSize() still read the
    // button and the note, and an order without a note does not set m_note again.
    m_printButton = nullptr;
    m_itemsArea = nullptr;
    m_note = nullptr;
    // 0 matches no usable width, so the next fitToSize() cuts the new note afresh.
    m_noteWidth = 0;
}

// Expects empty layouts and an order in m_order, which it dereferences at once.
void OrderDetails::build() {
    const OrderModel& order = *m_order;
    m_shown = order;

    // The middle's parts are children of m_content, while "Print" and the footer's parts belong to
    // the panel itself; the loops at the end go through both sets of children.
    QWidget* const panel = m_content;
    m_printButton = new QPushButton(QStringLiteral("Print"), this);
    m_printButton->setObjectName(QStringLiteral("printButton"));
    m_printButton->setFixedHeight(Touch::targetHeight);
    m_printButton->setMaximumWidth(columnWidth);
    // Enter prints too, as Space does, while the button has the focus.
    m_printButton->setAutoDefault(true);
    m_printButton->installEventFilter(this);
    m_printButton->setCursor(Qt::PointingHandCursor);
    m_printButton->setFont(OrdersStyle::font(16, 500));
    m_printButton->setStyleSheet(
        QStringLiteral("QPushButton { background: black; color: white; border: none; }"
                       "QPushButton:pressed { background: #333333; }"));
    connect(m_printButton, &QPushButton::clicked, this, &OrderDetails::print);
    m_header->addWidget(m_printButton);

    // Order times.
    const QString kind = OrderTexts::value(order.delivery_collection);
    for (const auto& [name, text] :
         {std::pair{"dateLine", OrderTexts::date(order.order_time) + QStringLiteral(", ") + kind},
          std::pair{"placedLine", QStringLiteral("Placed: ") + OrderTexts::time(order.order_time)},
          std::pair{"dueLine", QStringLiteral("Due: ") + OrderTexts::time(order.order_for_time)}}) {
        QLabel* line = wrappedLabel(text, 18, 600, panel);
        line->setObjectName(QLatin1String(name));
        m_column->addWidget(line);
    }
    m_column->addSpacing(sectionGap);
    m_column->addWidget(rule(panel));
    m_column->addSpacing(sectionGap);

    // Customer and address.
    QLabel* customer = wrappedLabel(OrderTexts::value(order.customer_name) + QStringLiteral(" - ") +
                                        OrderTexts::value(order.customer_tel),
                                    18, 400, panel);
    customer->setObjectName(QStringLiteral("customerLine"));
    m_column->addWidget(customer);
    const QStringList address =
        order.delAdd ? order.addressParts() : QStringList{OrdersStyle::placeholder};
    // A missing address gives one line with the placeholder, so the section does not look empty.
    for (const QString& part : address) {
        QLabel* line = wrappedLabel(part, 18, 400, panel);
        line->setObjectName(QStringLiteral("addressLine"));
        m_column->addWidget(line);
    }
    m_column->addSpacing(sectionGap);
    m_column->addWidget(rule(panel));
    m_column->addSpacing(sectionGap);

    // Note, only when there is one.
    if (order.order_note && !order.order_note->isEmpty()) {
        // The full text is kept because this first cut assumes the whole column; fitToSize() cuts
        // again once the real width is known. The label itself does not wrap, as further wrapping
        // could exceed two lines.
        m_noteText = *order.order_note;
        m_note =
            label(twoLineNote(m_noteText, OrdersStyle::font(18, 400), columnWidth), 18, 400, panel);
        m_note->setObjectName(QStringLiteral("note"));
        m_note->setMaximumWidth(columnWidth);
        m_column->addWidget(m_note);
        m_column->addSpacing(sectionGap);
    }

    // Items.
    m_itemsArea = Touch::verticalScrollArea(QStringLiteral("itemsArea"), panel);
    auto* items = new QWidget;
    items->setObjectName(QStringLiteral("items"));
    auto* itemRows = new QVBoxLayout(items);
    itemRows->setContentsMargins(0, 0, 0, 0);
    itemRows->setSpacing(0);
    // An order without item data shows a single row with the placeholder as its name, unlike an
    // order whose list is empty, which shows no rows.
    const QList<OrderItem> orderItems =
        order.items ? order.getOrderItems()
                    : QList<OrderItem>{OrderItem{OrdersStyle::placeholder, 0, 0}};
    for (const OrderItem& item : orderItems) {
        itemRows->addWidget(twoEndedRow(item.qtyStr() + QLatin1Char(' ') + item.name,
                                        item.priceStr(), 600, Qt::black, QStringLiteral("itemRow"),
                                        items));
    }
    // Keeps a few rows together at the top instead of spreading them over the area's height.
    itemRows->addStretch(1);
    m_itemsArea->setWidget(items);
    // A fixed height lets a long list scroll within its own area, so the middle does not grow with
    // the number of items.
    m_itemsArea->setFixedHeight(itemsHeight);
    m_column->addWidget(m_itemsArea);

    // Summary, always in sight at the bottom.
    m_footer->addSpacing(sectionGap);
    m_footer->addWidget(rule(this));
    m_footer->addSpacing(sectionGap);
    QLabel* summaryKind = label(kind, 18, 600, this, OrdersStyle::red);
    summaryKind->setObjectName(QStringLiteral("summaryKind"));
    m_footer->addWidget(summaryKind);
    bool showDiscount = false;
    const QString discount = discountText(order.discount_value, &showDiscount);
    if (showDiscount) {
        m_footer->addWidget(twoEndedRow(QStringLiteral("Discount:"), discount, 600,
                                        OrdersStyle::red, QStringLiteral("discountRow"), this));
    }
    // Unless the payment is known not to be cash, the total is to be collected.
    const bool paid =
        order.payment_method && order.payment_method->trimmed().toLower() != QStringLiteral("cash");
    // The method is trimmed and compared in lower case: " Cash " and a missing method both give
    // "Total to pay :", while "card" gives "Total Paid :".
    m_footer->addWidget(
        twoEndedRow(paid ? QStringLiteral("Total Paid :") : QStringLiteral("Total to pay :"),
                    OrderTexts::amount(order.order_total), 600, OrdersStyle::red,
                    QStringLiteral("totalRow"), this));
    // Parts made while the panel shows would appear only a turn of the event loop later, and
    // until then count for nothing in the fit: shown now, the panel is whole at once.
    if (isVisible()) {
        // A new child counts as hidden until it is first shown, so isHidden() alone cannot tell it
        // from one hidden on purpose. The attribute can: new parts are shown, and parts hidden
        // explicitly stay hidden.
        for (QWidget* part : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            part->setVisible(!part->testAttribute(Qt::WA_WState_ExplicitShowHide) ||
                             !part->isHidden());
        for (QWidget* part : m_content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            part->setVisible(!part->testAttribute(Qt::WA_WState_ExplicitShowHide) ||
                             !part->isHidden());
    }
    fitToSize();
}

void OrderDetails::print() {
    // Without a printer service the click leaves a diagnostic and nothing else; the panel itself
    // shows no message.
    if (!m_printer) {
        printDiagnostic(QStringLiteral("Printing the order failed: no printer"));
        return;
    }
    startDetached(m_printer->printOrder(m_order), QStringLiteral("Printing the order"));
}
