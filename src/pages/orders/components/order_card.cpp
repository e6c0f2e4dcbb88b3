/*
 * Paints one order as a clickable card and turns presses into a selection or an order action. The
 * setters change state and ask for a repaint where the look changes; paintEvent() then derives
 * texts, colours and rectangles afresh from m_order and the flags. layoutRects() serves painting
 * and hit testing alike, so the button reacts exactly where it is drawn. A press is judged twice,
 * on press and on release, and cancelPress() may void it in between. Requests and the time dialog
 * can outlast the card, so their callbacks reach it through a QPointer.
 */
#include "pages/orders/components/order_card.h"

#include "common/date_time.h"

#include "pages/orders/components/choose_time_dialog.h"
#include "pages/orders/components/order_texts.h"
#include "pages/orders/components/orders_style.h"
#include "widgets/focus_ring.h"
#include "widgets/touch.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {
// minimumHeight() and layoutRects() both count on this gap above the row, between row and button,
// and below the button; a change in one has to be matched in the other.
constexpr int padding = 10;
constexpr int alertBorder = 5;
const QColor alertTint{0xFFFFCDD2u};
constexpr int boxHeight = 35;
constexpr int placedWidth = 75;
constexpr int dueWidth = 120;
constexpr int buttonHeight = Touch::targetHeight;
constexpr int focusRingWidth = 4;
const QColor autoAcceptTint{0xFFC8E6C9u};

QFont detailsFont() {
    return OrdersStyle::font(18, 500);
}
QFont customerFont() {
    return OrdersStyle::font(16, 700);
}
QFont staleFont() {
    return OrdersStyle::font(13, 700);
}
constexpr int spinnerFps = 30;
constexpr int spinnerStepsPerTurn = 36;
} // namespace

// An absent status equals neither string, so an order without one gets "Accept", as does an order
// with an unknown status. Complete is not sent straight from the card: pressButton() opens the
// time dialog for it.
OrderActionButton orderActionButton(const std::optional<QString>& status) {
    if (status == QStringLiteral("accepted"))
        return {QStringLiteral("Progress"), OrdersStyle::progressTeal, OrderAction::Complete};
    if (status == QStringLiteral("completed"))
        return {QStringLiteral("Completed"), OrdersStyle::completedGreen, std::nullopt};
    return {QStringLiteral("Accept"), OrdersStyle::acceptGreen, OrderAction::Accept};
}

OrderCard::OrderCard(OrderPtr order, bool isSelected, OrderSelectHandler onSelect,
                     OrderUpdateHandler onUpdate, std::shared_ptr<const Clock> clock,
                     QWidget* parent)
    : QWidget(parent), m_order(std::move(order)), m_selected(isSelected),
      m_onSelect(std::move(onSelect)), m_onUpdate(std::move(onUpdate)), m_clock(std::move(clock)) {
    setObjectName(QStringLiteral("orderCard"));
    setCursor(Qt::PointingHandCursor);
    // Qt then no longer clears the widget before painting, so paintEvent() has to cover every
    // pixel itself, including the corners outside the rounded card.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_spinnerTimer.setInterval(1000 / spinnerFps);
    connect(&m_spinnerTimer, &QTimer::timeout, this, [this] {
        m_spinnerStep = (m_spinnerStep + 1) % spinnerStepsPerTurn;
        // Only the button's area is marked for repainting on a tick, not the whole card.
        update(layoutRects().button);
    });
}

void OrderCard::setOrder(OrderPtr order) {
    if (order == m_order)
        return;
    // A new record with equal values still replaces the old one, so that the handlers and the time
    // dialog receive the latest record; only the repaint is saved.
    const bool sameValues = order && m_order && *order == *m_order;
    m_order = std::move(order);
    if (!sameValues)
        update();
}

void OrderCard::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QString OrderCard::placedText() const {
    return OrderTexts::time(m_order->order_time);
}

QString OrderCard::dueText() const {
    return QStringLiteral("Due : ") + OrderTexts::time(m_order->order_for_time);
}

QString OrderCard::detailsLine() const {
    return OrderTexts::value(m_order->delivery_collection) + QStringLiteral(" £") +
           OrderTexts::value(m_order->order_total) + QLatin1Char(' ') +
           OrderTexts::value(m_order->payment_method);
}

QString OrderCard::customerLine() const {
    return OrderTexts::value(m_order->customer_name) + QStringLiteral(" - ") +
           OrderTexts::value(m_order->customer_tel);
}

OrderActionButton OrderCard::button() const {
    return orderActionButton(m_order->order_status);
}

bool OrderCard::isButtonEnabled() const {
    return !m_updating && button().action.has_value();
}

void OrderCard::setAlertLit(bool lit) {
    if (lit == m_alertLit)
        return;
    m_alertLit = lit;
    update();
}

void OrderCard::setAutoAcceptLit(bool lit) {
    if (lit == m_autoAcceptLit)
        return;
    m_autoAcceptLit = lit;
    update();
}

void OrderCard::setFocusRing(bool shown) {
    if (shown == m_focusRing)
        return;
    m_focusRing = shown;
    update();
}

int OrderCard::minimumHeight() {
    // The details line, the customer line and the line of a source that fails.
    const int lines = QFontMetrics(detailsFont()).height() + QFontMetrics(customerFont()).height() +
                      QFontMetrics(staleFont()).height();
    // The row is as high as the boxes or the three text lines, whichever is taller. The warning's
    // line counts even while there is none, so the card need not grow when one appears.
    return 3 * padding + buttonHeight + std::max(boxHeight, lines);
}

// White merges with the fill of an unlit card, so there only a selected card shows a border. While
// a flash is lit, paintEvent() uses the flash's colour instead.
QColor OrderCard::borderColor() const {
    return m_selected ? OrdersStyle::green : Qt::white;
}

QRect OrderCard::buttonRect() const {
    return layoutRects().button;
}

QRect OrderCard::placedBoxRect() const {
    return layoutRects().placed;
}

QRect OrderCard::dueBoxRect() const {
    return layoutRects().due;
}

// QRect::right() and bottom() name the last pixel inside, hence the + 1 terms. In a card 400 wide,
// the inner area runs from 10 to 389, the placed box from 10 to 84 and the due box from 270 to
// 389; the lines start at 95 and get 270 - 10 - 95 = 165 pixels. A card too small for its texts
// yields a size of 0, not a negative one.
OrderCard::Geometry OrderCard::layoutRects() const {
    const QRect inner = rect().adjusted(padding, padding, -padding, -padding);
    Geometry g;
    g.button = QRect(inner.left(), inner.bottom() - buttonHeight + 1, inner.width(), buttonHeight);
    const int rowTop = inner.top();
    const int rowBottom = g.button.top() - padding;
    const int centreY = (rowTop + rowBottom) / 2;
    g.placed = QRect(inner.left(), centreY - boxHeight / 2, placedWidth, boxHeight);
    g.due = QRect(inner.right() - dueWidth + 1, g.placed.top(), dueWidth, boxHeight);
    const int linesLeft = g.placed.right() + 1 + padding;
    g.lines = QRect(linesLeft, rowTop, std::max(0, g.due.left() - padding - linesLeft),
                    std::max(0, rowBottom - rowTop));
    return g;
}

void OrderCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette().color(backgroundRole()));
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    // When both flashes are lit the alert wins, for the fill and the border alike.
    const bool autoAcceptLit = m_autoAcceptLit && !m_alertLit;
    painter.fillPath(card, m_alertLit      ? alertTint
                           : autoAcceptLit ? autoAcceptTint
                                           : QColor(Qt::white));
    if (m_alertLit || autoAcceptLit) {
        // A pen is centred on its path. Inset by half its width, 2.5 pixels, the border ends at
        // the widget's edge instead of being clipped there.
        const qreal half = alertBorder / 2.0;
        painter.setPen(QPen(m_alertLit ? OrdersStyle::red : OrdersStyle::green, alertBorder));
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 4, 4);
    } else {
        painter.setPen(QPen(borderColor(), 1));
        painter.drawPath(card);
    }

    const Geometry g = layoutRects();

    painter.fillRect(g.placed, Qt::black);
    painter.setPen(Qt::white);
    const QString placed = placedText();
    painter.setFont(
        OrdersStyle::fittedFont(OrdersStyle::font(14, 700), placed, g.placed.width() - 6));
    painter.drawText(g.placed, Qt::AlignCenter, placed);

    painter.fillRect(g.due, OrdersStyle::orange);
    painter.setPen(Qt::black);
    const QString due = dueText();
    painter.setFont(OrdersStyle::fittedFont(OrdersStyle::font(16, 700), due, g.due.width() - 8));
    painter.drawText(g.due, Qt::AlignCenter, due);

    const QFontMetrics detailsMetrics(detailsFont());
    const QFontMetrics customerMetrics(customerFont());
    const int linesHeight = detailsMetrics.height() + customerMetrics.height();
    // Above the red line, when there is one.
    const QString warning = warningLine();
    // With a warning the two lines move up to the top, because the warning is aligned to the
    // bottom of the same rectangle. Without one they are centred in it.
    const int top =
        !warning.isEmpty() ? g.lines.top() : g.lines.top() + (g.lines.height() - linesHeight) / 2;
    painter.setPen(Qt::black);
    painter.setFont(detailsFont());
    painter.drawText(QRect(g.lines.left(), top, g.lines.width(), detailsMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     detailsMetrics.elidedText(detailsLine(), Qt::ElideRight, g.lines.width()));
    painter.setFont(customerFont());
    painter.drawText(QRect(g.lines.left(), top + detailsMetrics.height(), g.lines.width(),
                           customerMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     customerMetrics.elidedText(customerLine(), Qt::ElideRight, g.lines.width()));
    if (!warning.isEmpty()) {
        painter.setFont(staleFont());
        painter.setPen(OrdersStyle::red);
        painter.drawText(
            g.lines, Qt::AlignLeft | Qt::AlignBottom,
            QFontMetrics(staleFont()).elidedText(warning, Qt::ElideRight, g.lines.width()));
    }

    if (m_focusRing) {
        // Drawn after the border and therefore over it; of a flash border, 5 wide, about one pixel
        // stays visible inside the ring.
        const qreal half = focusRingWidth / 2.0;
        painter.setPen(QPen(FocusRing::colour, focusRingWidth));
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 4, 4);
    }

    const OrderActionButton shown = button();
    QPainterPath buttonPath;
    buttonPath.addRoundedRect(QRectF(g.button), 4, 4);
    painter.fillPath(buttonPath, shown.color);
    // A busy button keeps its colour, and the spinner takes the place of the label.
    if (m_updating) {
        paintSpinner(painter, g.button);
    } else {
        painter.setPen(Qt::white);
        painter.setFont(OrdersStyle::font(16, 500));
        painter.drawText(g.button, Qt::AlignCenter, shown.label);
    }
}

void OrderCard::setNotCurrentSince(const std::optional<QDateTime>& since) {
    if (m_notCurrentSince == since)
        return;
    m_notCurrentSince = since;
    update();
}

QString OrderCard::notCurrentText() const {
    if (!m_notCurrentSince)
        return {};
    return QStringLiteral("not updated since %1").arg(formatClockTime(m_notCurrentSince->time()));
}

void OrderCard::setNoReceipt(bool noReceipt) {
    if (m_noReceipt == noReceipt)
        return;
    m_noReceipt = noReceipt;
    update();
}

QString OrderCard::noReceiptText() const {
    return m_noReceipt ? QStringLiteral("No receipt yet") : QString();
}

QString OrderCard::warningLine() const {
    QStringList parts;
    // With both parts the line reads "No receipt yet · not updated since 9:42 PM"; a single part
    // comes without the separator.
    for (const QString& part : {noReceiptText(), notCurrentText()}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QStringLiteral(" · "));
}

void OrderCard::paintSpinner(QPainter& painter, const QRect& area) const {
    constexpr int size = 24;
    // The arc's rectangle is 20 wide; the pen of 4 reaches 2 beyond it on each side, which makes
    // up the 24.
    const QRectF circle(area.center().x() - size / 2.0 + 2, area.center().y() - size / 2.0 + 2,
                        size - 4, size - 4);
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    // drawArc() counts in sixteenths of a degree, counter-clockwise when positive, so the minus
    // sign turns the arc clockwise. Step 9 gives -9 * 10 * 16 = -1440, a quarter turn.
    const int start = -m_spinnerStep * (360 / spinnerStepsPerTurn) * 16;
    painter.drawArc(circle, start, 270 * 16);
}

void OrderCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Where the press began decides what the release may do. A press on a button that does not
    // react counts as a press on the card, so its release selects the order.
    m_pressOnButton = isButtonEnabled() && buttonRect().contains(event->position().toPoint());
    event->accept();
    m_down = true;
    m_pressCancelled = false;
    emit heldChanged();
}

void OrderCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    const QPoint position = event->position().toPoint();
    const bool onButton = m_pressOnButton;
    m_pressOnButton = false;
    // cancelPress() has already cleared m_down and emitted heldChanged(), so this release only
    // uses up the flag.
    if (m_pressCancelled) {
        m_pressCancelled = false;
        return;
    }
    m_down = false;
    emit heldChanged();
    if (!rect().contains(position))
        return;
    if (onButton) {
        // Press and release must both fall on the button, and it must still react: the status may
        // have changed or a request begun since the press. A press that leaves the button does not
        // select the card either.
        if (buttonRect().contains(position) && isButtonEnabled())
            pressButton();
        return;
    }
    if (m_onSelect)
        m_onSelect(m_order);
}

void OrderCard::cancelPress() {
    // Without a press under way there is nothing to void, so repeated calls during one scroll emit
    // heldChanged() only once.
    if (!m_down)
        return;
    m_down = false;
    m_pressOnButton = false;
    m_pressCancelled = true;
    emit heldChanged();
}

void OrderCard::activate() {
    if (isButtonEnabled())
        pressButton();
}

void OrderCard::pressButton() {
    const OrderActionButton shown = button();
    // The panel and any dialog name the same order: this card's.
    if (!m_selected && m_onSelect)
        m_onSelect(m_order);
    if (shown.action == OrderAction::Accept) {
        // Set before the handler runs, so that a `done` called from within the handler clears it
        // afterwards. Without a handler nobody would call `done`, and the spinner would turn for
        // good.
        setUpdating(true);
        if (m_onUpdate)
            m_onUpdate(m_order, *shown.action, makeDone());
        else
            setUpdating(false);
    } else if (shown.action) {
        openTimeDialog();
    }
}

ChooseTimeDialog* OrderCard::openTimeDialog() {
    // The window is the parent, not the card, so the dialog survives when the card is deleted. It
    // deletes itself on closing, and the returned pointer must not be used after that.
    auto* dialog = new ChooseTimeDialog(m_order, m_clock, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The request goes out even if this card is rebuilt away while the dialog is open.
    connect(dialog, &ChooseTimeDialog::actionChosen, dialog,
            [order = m_order, onUpdate = m_onUpdate,
             card = QPointer<OrderCard>(this)](OrderAction action) {
                if (card)
                    card->update();
                if (onUpdate)
                    onUpdate(order, action, [card] {
                        if (card)
                            card->setUpdating(false);
                    });
            });
    dialog->open();
    return dialog;
}

std::function<void()> OrderCard::makeDone() {
    // The request may finish after the card is gone; the QPointer is null by then and the call
    // does nothing.
    return [card = QPointer<OrderCard>(this)] {
        if (card)
            card->setUpdating(false);
    };
}

void OrderCard::setUpdating(bool updating) {
    // The spinner's step is not reset, so the next request continues from the angle where the last
    // one stopped. heldChanged() comes last, when the flag and the timer already agree.
    m_updating = updating;
    if (updating)
        m_spinnerTimer.start();
    else
        m_spinnerTimer.stop();
    update();
    emit heldChanged();
}
