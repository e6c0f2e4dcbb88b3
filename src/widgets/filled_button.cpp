/*
 * Paints the whole button itself, so the style's own look plays no part; the fill and ink follow
 * the button's state at each paint.
 */
#include "widgets/filled_button.h"

#include "widgets/touch.h"

#include "ui/app_theme.h"

#include <QPainter>
#include <QPainterPath>

FilledButton::FilledButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
    // Hover makes Qt repaint when the pointer enters or leaves, which the underMouse() case in
    // paintEvent() relies on.
    setAttribute(Qt::WA_Hover);
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    setFont(bold);
    setMinimumHeight(Touch::targetHeight);
}

QSize FilledButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // A text 100 pixels wide gives 148; one of 30 gives the minimum of 88.
    return {qMax(88, metrics.horizontalAdvance(text()) + 48),
            qMax(Touch::targetHeight, metrics.height() + 20)};
}

void FilledButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = AppTheme::primary;
    QColor ink(0x1F, 0x1F, 0x1F);
    // The order matters: disabled wins over pressed, and pressed over hovered, as a pressed button
    // is usually under the pointer too.
    if (!isEnabled()) {
        fill = QColor(0, 0, 0, 0x1F);
        ink = QColor(0, 0, 0, 0x61);
    } else if (isDown()) {
        fill = fill.darker(120);
    } else if (underMouse()) {
        fill = fill.darker(108);
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(shape, fill);
    if (hasFocus() && isEnabled()) {
        painter.setPen(QPen(ink, 1.5));
        painter.drawPath(shape);
    }
    painter.setPen(ink);
    painter.drawText(rect(), Qt::AlignCenter, text());
}
