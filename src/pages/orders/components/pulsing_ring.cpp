/*
 * Draws the beat from elapsed time, not from counted frames: the timer only asks for repaints, and
 * each paint works out both rings from the clock, so a late frame does not slow the beat. Showing
 * and hiding start and stop the timer, while the clock runs on.
 */
#include "pages/orders/components/pulsing_ring.h"

#include <QPainter>

PulsingRing::PulsingRing(QColor color, QWidget* parent) : QWidget(parent), m_color(color) {
    setObjectName(QStringLiteral("pulsingRing"));
    setFixedSize(35, 35);
    m_frames.setInterval(1000 / framesPerSecond);
    m_frames.setTimerType(Qt::CoarseTimer);
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_clock.start();
}

double PulsingRing::phase() const {
    // The remainder keeps the result below 1: 2250 ms gives 250 / 1000 = 0.25.
    return double(m_clock.elapsed() % periodMs) / periodMs;
}

void PulsingRing::showEvent(QShowEvent*) {
    m_frames.start();
}

void PulsingRing::hideEvent(QHideEvent*) {
    m_frames.stop();
}

void PulsingRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = phase();
    const QPointF centre = QRectF(rect()).center();
    // The 2 pixels leave room for the pen, half of which lies outside the radius: 15.5 + 1.5 = 17
    // of the 17.5 available.
    const double maxRadius = width() / 2.0 - 2;
    // Two rings half a beat apart, each growing from the centre and fading as it grows.
    for (const double offset : {0.0, 0.5}) {
        const double p = std::fmod(t + offset, 1.0);
        const double radius = maxRadius * p;
        QColor color = m_color;
        color.setAlphaF(1.0 - p);
        painter.setPen(QPen(color, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, radius, radius);
    }
}
