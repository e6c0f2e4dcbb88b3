#include "widgets/painted_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace {

using Drawing = std::function<void(QPainter&, const QRectF&, const QColor&)>;

class PaintedIconEngine : public QIconEngine {
public:
    PaintedIconEngine(Drawing drawing, QColor color)
        : m_drawing(std::move(drawing)), m_color(std::move(color)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor color = m_color;
        if (mode == QIcon::Disabled)
            color = QColor(0xa0, 0xa0, 0xa0);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        m_drawing(*painter, QRectF(rect), color);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new PaintedIconEngine(m_drawing, m_color); }

private:
    Drawing m_drawing;
    QColor m_color;
};

void drawGlobe(QPainter& painter, const QRectF& box, const QColor& color) {
    const qreal side = qMin(box.width(), box.height());
    const qreal stroke = qMax<qreal>(1.0, side / 14.0);
    const qreal radius = (side - 2 * stroke) / 2;
    const QPointF centre = box.center();
    painter.setPen(QPen(color, stroke));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius);
    // Meridians: the central one and an ellipse around it.
    painter.drawLine(QPointF(centre.x(), centre.y() - radius),
                     QPointF(centre.x(), centre.y() + radius));
    painter.drawEllipse(centre, radius * 0.45, radius);
    // Equator and two parallels, clipped to the globe.
    QPainterPath globe;
    globe.addEllipse(centre, radius, radius);
    painter.save();
    painter.setClipPath(globe);
    painter.drawLine(QPointF(centre.x() - radius, centre.y()),
                     QPointF(centre.x() + radius, centre.y()));
    for (qreal offset : {-radius * 0.5, radius * 0.5})
        painter.drawLine(QPointF(centre.x() - radius, centre.y() + offset),
                         QPointF(centre.x() + radius, centre.y() + offset));
    painter.restore();
}

void drawDeleteBin(QPainter& painter, const QRectF& box, const QColor& color) {
    const qreal side = qMin(box.width(), box.height());
    const QRectF area(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    const qreal unit = side / 24.0;
    auto at = [&](qreal x, qreal y) {
        return QPointF(area.left() + x * unit, area.top() + y * unit);
    };

    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Handle and lid.
    painter.drawRect(QRectF(at(9, 3), at(15, 5)));
    painter.drawRect(QRectF(at(5, 5), at(19, 7)));
    // Body, slightly narrower at the bottom.
    QPainterPath body;
    body.moveTo(at(6, 8));
    body.lineTo(at(18, 8));
    body.lineTo(at(17, 21));
    body.quadTo(at(17, 22), at(16, 22));
    body.lineTo(at(8, 22));
    body.quadTo(at(7, 22), at(7, 21));
    body.closeSubpath();
    painter.drawPath(body);
    // Slots in the body.
    painter.setPen(QPen(Qt::white, qMax<qreal>(1.0, unit * 1.2), Qt::SolidLine, Qt::RoundCap));
    for (qreal x : {9.5, 12.0, 14.5})
        painter.drawLine(at(x, 11), at(x, 19));
}

} // namespace

namespace PaintedIcons {

QIcon globe(const QColor& color) {
    return QIcon(new PaintedIconEngine(drawGlobe, color));
}

QIcon deleteBin(const QColor& color) {
    return QIcon(new PaintedIconEngine(drawDeleteBin, color));
}

} // namespace PaintedIcons
