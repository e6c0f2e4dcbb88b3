/*
 * Reads the SVG text once, at construction, and keeps one parsed renderer per colour, made on
 * first use from a copy of that text. A file that cannot be opened leaves the text empty, which
 * makes isValid() false.
 */
#include "widgets/svg_icon.h"

#include "common/assets.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

SvgIcon::SvgIcon(QString path) : m_path(std::move(path)) {
    initAssets();
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly))
        m_source = file.readAll();
}

SvgIcon::~SvgIcon() = default;

bool SvgIcon::isValid() const {
    return renderer(Qt::black)->isValid();
}

QSvgRenderer* SvgIcon::renderer(const QColor& colour) const {
    std::shared_ptr<QSvgRenderer>& slot = m_renderers[colour.rgba()];
    if (!slot) {
        QByteArray source = m_source;
        source.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
        slot = std::make_shared<QSvgRenderer>(source);
    }
    return slot.get();
}

void SvgIcon::paint(QPainter& painter, const QRectF& bounds, const QColor& colour) const {
    renderer(colour)->render(&painter, bounds);
}

QPixmap SvgIcon::pixmap(int side, const QColor& colour, qreal devicePixelRatio) const {
    // The pixmap is sized in device pixels but painted in logical ones: side 24 at ratio 2 gives
    // 48 by 48 pixels.
    QPixmap picture(QSize(side, side) * devicePixelRatio);
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(0, 0, side, side), colour);
    return picture;
}
