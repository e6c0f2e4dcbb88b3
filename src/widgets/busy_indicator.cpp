/*
 * Draws a three-quarter arc whose start angle a timer moves on. The timer runs between showEvent()
 * and hideEvent(), so a hidden indicator costs no repaints.
 */
#include "widgets/busy_indicator.h"

#include "ui/app_theme.h"

#include <QPainter>

namespace {
constexpr int frameMs = 16;
// 360 / 6 = 60 frames of 16 ms make one turn in about 0.96 seconds.
constexpr int degreesPerFrame = 6;
constexpr qreal strokeWidth = 4.0;
} // namespace

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent) {
    m_timer.setInterval(frameMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + degreesPerFrame) % 360;
        update();
    });
}

QSize BusyIndicator::sizeHint() const {
    return {40, 40};
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the circle, so half the stroke lies outside it: at 40 x 40 the side is
    // 36, starting at 2.
    const qreal side = qMin(width(), height()) - strokeWidth;
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    QPen pen(AppTheme::primary, strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt measures arcs in 1/16 degree, counter-clockwise; the arc turns clockwise.
    painter.drawArc(circle, -m_angle * 16, 270 * 16);
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer.start();
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    m_timer.stop();
    QWidget::hideEvent(event);
}
