/*
 * Draws a turning three-quarter arc in a fixed square, with a colour that can be changed while it
 * turns. Each timer tick moves the angle and asks for a repaint; showing and hiding the widget
 * start and stop the timer.
 */
#include "widgets/circular_progress.h"

#include <QPainter>
#include <QPen>

namespace {
constexpr int frameMs = 30;
// 360 / 12 = 30 frames of 30 ms make one turn in about 0.9 seconds.
constexpr int stepDegrees = 12;
} // namespace

CircularProgress::CircularProgress(int diameter, QWidget* parent)
    : QWidget(parent), m_diameter(diameter), m_color(QColor(0x1e, 0x88, 0xe5)) {
    setObjectName(QStringLiteral("circularProgress"));
    setFixedSize(diameter, diameter);
    m_timer.setInterval(frameMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + stepDegrees) % 360;
        update();
    });
}

void CircularProgress::setColor(const QColor& color) {
    m_color = color;
    update();
}

QSize CircularProgress::sizeHint() const {
    return {m_diameter, m_diameter};
}

void CircularProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the widget: a diameter of 36 gives 4 and leaves a ring of 32, while
    // below 18 it stays at 2.
    const qreal stroke = qMax<qreal>(2.0, qMin(width(), height()) / 9.0);
    const qreal side = qMin(width(), height()) - stroke;
    const QRectF ring((width() - side) / 2, (height() - side) / 2, side, side);
    QPen pen(m_color, stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // Qt angles are in sixteenths of a degree, counter-clockwise: turn clockwise.
    painter.drawArc(ring, -m_angle * 16, 270 * 16);
}

void CircularProgress::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer.start();
}

void CircularProgress::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer.stop();
}
