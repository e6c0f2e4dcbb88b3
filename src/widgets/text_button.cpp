/*
 * Draws the whole button by hand, so its cues for press, hover, focus and disabled come from
 * paintEvent() and not from the widget style.
 */
#include "widgets/text_button.h"

#include "widgets/touch.h"

#include "ui/app_theme.h"

#include <QPainter>
#include <QPainterPath>

TextButton::TextButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
    // Has Qt repaint on pointer enter and leave, which the tint needs.
    setAttribute(Qt::WA_Hover);
    setFlat(true);
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    setFont(bold);
    setMinimumHeight(Touch::targetHeight);
}

QSize TextButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // A text 20 pixels wide gives 52, raised to 64; one 60 wide gives 92.
    return {qMax(64, metrics.horizontalAdvance(text()) + 32),
            qMax(Touch::targetHeight, metrics.height() + 20)};
}

void TextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = isEnabled() ? QColor(0xE6, 0x51, 0x00) : QColor(0, 0, 0, 0x61);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    if (isEnabled() && (isDown() || underMouse() || hasFocus())) {
        QColor tint = AppTheme::primary;
        tint.setAlpha(isDown() ? 0x3D : 0x1F);
        painter.fillPath(shape, tint);
    }
    painter.setPen(ink);
    painter.drawText(rect(), Qt::AlignCenter, text());
}
