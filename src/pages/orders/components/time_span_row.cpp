/*
 * Draws a picker row by hand: the background follows the hover flag, the icon and label follow the
 * selected flag, and a selected row gets a tick at its right end. Mouse events and setSelected()
 * only change a flag and ask for an update; painting reads the flags. The two icon helpers give
 * the painter back with the pen and brush it came with.
 */
#include "pages/orders/components/time_span_row.h"

#include "pages/orders/components/orders_style.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int rowHeight = 48;
constexpr int iconSize = 24;
constexpr int sidePadding = 16;

// A clock face open at the top left, with an arrow turning back round it: "history".
void paintHistoryIcon(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QRectF face = box.adjusted(3, 3, -3, -3);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // negative span runs 300 degrees clockwise from 150, which leaves the gap between 150 and 210
    // degrees.
    painter.drawArc(face, 150 * 16, -300 * 16);
    // Arrow head at the open end of the arc (at 150 degrees).
    const QPointF tip(face.center().x() + face.width() / 2 * std::cos(150 * M_PI / 180),
                      face.center().y() - face.height() / 2 * std::sin(150 * M_PI / 180));
    QPainterPath head;
    head.moveTo(tip + QPointF(-3.5, -2.5));
    head.lineTo(tip);
    head.lineTo(tip + QPointF(2.5, -3.5));
    painter.drawPath(head);
    // Hands.
    const QPointF centre = face.center();
    painter.drawLine(centre, centre + QPointF(0, -face.height() * 0.3));
    painter.drawLine(centre, centre + QPointF(face.width() * 0.22, face.height() * 0.16));
    painter.restore();
}

void paintCheckIcon(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(box.left() + box.width() * 0.18, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.40, box.top() + box.height() * 0.74);
    tick.lineTo(box.left() + box.width() * 0.84, box.top() + box.height() * 0.28);
    painter.drawPath(tick);
    painter.restore();
}

} // namespace

TimeSpanRow::TimeSpanRow(TimeSpanModel span, QWidget* parent)
    : QWidget(parent), m_span(std::move(span)) {
    setObjectName(QStringLiteral("timeSpanRow"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(rowHeight);
    setAttribute(Qt::WA_Hover);
}

void TimeSpanRow::setSelected(bool selected) {
    // The picker sets every row after a tap, so rows whose state stays the same skip the repaint.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize TimeSpanRow::sizeHint() const {
    return QSize(280, rowHeight);
}

void TimeSpanRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), m_hovered ? OrdersStyle::lightGreen : QColor(Qt::white));
    const QColor iconColor = m_selected ? OrdersStyle::green : OrdersStyle::grey;
    const QRectF icon(sidePadding, (height() - iconSize) / 2.0, iconSize, iconSize);
    paintHistoryIcon(painter, icon, iconColor);

    // The tick's room is left out of the label's width even when no tick is drawn. In a row 280
    // wide the label starts at 56 and is 280 - 32 - 48 - 32 = 168 wide, so it ends at 224, 16
    // before the tick at 240.
    const QRect text(sidePadding + iconSize + 16, 0, width() - 2 * sidePadding - 2 * iconSize - 32,
                     height());
    painter.setPen(m_selected ? OrdersStyle::green : QColor(Qt::black));
    painter.setFont(OrdersStyle::font(16, m_selected ? 600 : 400));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, m_span.label);

    if (m_selected) {
        const QRectF check(width() - sidePadding - iconSize, (height() - iconSize) / 2.0, iconSize,
                           iconSize);
        paintCheckIcon(painter, check, OrdersStyle::green);
    }
}

void TimeSpanRow::mouseReleaseEvent(QMouseEvent* event) {
    // The release must still lie inside the row, so sliding off before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

void TimeSpanRow::enterEvent(QEnterEvent*) {
    m_hovered = true;
    update();
}

void TimeSpanRow::leaveEvent(QEvent*) {
    m_hovered = false;
    update();
}
