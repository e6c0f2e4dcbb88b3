/*
 * Paints a health light in two steps, a coloured disc with a white rim and then the sign for the
 * level. All sizes derive from the given bounds, with lower limits that keep small lights legible.
 */
#include "widgets/health_dot.h"

#include <QPainter>
#include <QPainterPath>

QColor HealthDot::colorOf(HealthLevel level) {
    switch (level) {
    case HealthLevel::Fine:
        return fineGreen;
    case HealthLevel::Failing:
        return failingAmber;
    case HealthLevel::Down:
        return downRed;
    }
    // Reached only by a value outside the enumeration, which is shown as the worst level.
    return downRed;
}

void HealthDot::paint(QPainter& painter, const QRectF& bounds, HealthLevel level) {
    // The painter belongs to the caller, so its pen, brush and hints are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Bounds of 30 give a rim of about 2.1; below 28 it stays at 2.
    const qreal rim = std::max<qreal>(2.0, bounds.width() / 14.0);
    painter.setPen(QPen(Qt::white, rim));
    painter.setBrush(colorOf(level));
    const QRectF disc = bounds.adjusted(rim / 2, rim / 2, -rim / 2, -rim / 2);
    painter.drawEllipse(disc);

    // The sign, in a square of half the light's size.
    const qreal side = disc.width() * 0.5;
    const QRectF sign(disc.center().x() - side / 2, disc.center().y() - side / 2, side, side);
    const QColor ink = level == HealthLevel::Failing ? QColor(0x26, 0x32, 0x38) : Qt::white;
    QPen stroke(ink, std::max<qreal>(2.0, disc.width() / 9.0), Qt::SolidLine, Qt::RoundCap,
                Qt::RoundJoin);
    painter.setPen(stroke);
    // Without this the tick's open path would be filled with the disc's colour.
    painter.setBrush(Qt::NoBrush);
    switch (level) {
    case HealthLevel::Fine: {
        QPainterPath tick;
        // In a sign of 10 x 10 the tick runs from (0, 5.5) through (3.8, 9.2) to (10, 1).
        tick.moveTo(sign.left(), sign.top() + sign.height() * 0.55);
        tick.lineTo(sign.left() + sign.width() * 0.38, sign.bottom() - sign.height() * 0.08);
        tick.lineTo(sign.right(), sign.top() + sign.height() * 0.1);
        painter.drawPath(tick);
        break;
    }
    case HealthLevel::Failing:
        painter.drawLine(QPointF(sign.center().x(), sign.top()),
                         QPointF(sign.center().x(), sign.top() + sign.height() * 0.62));
        // The round cap turns this single point into a dot as wide as the stroke.
        painter.drawPoint(QPointF(sign.center().x(), sign.bottom()));
        break;
    case HealthLevel::Down:
        painter.drawLine(sign.topLeft(), sign.bottomRight());
        painter.drawLine(sign.topRight(), sign.bottomLeft());
        break;
    }
    painter.restore();
}
