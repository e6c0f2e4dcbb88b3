#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <memory>

class QPainter;
class QSvgRenderer;

// One of our SVG icons, drawn in any colour: the file paints with "currentColor", which is
// replaced by the colour asked for.
class SvgIcon {
public:
    // `path` names the file, usually a resource such as ":/assets/icons/house.svg".
    explicit SvgIcon(QString path);
    ~SvgIcon();
    SvgIcon(const SvgIcon&) = delete;
    SvgIcon& operator=(const SvgIcon&) = delete;

    QString path() const { return m_path; }
    // False when the file is missing or is not SVG.
    bool isValid() const;
    void paint(QPainter& painter, const QRectF& bounds, const QColor& colour) const;
    // The icon drawn in `colour` on a transparent square of `side` logical pixels.
    QPixmap pixmap(int side, const QColor& colour, qreal devicePixelRatio = 1.0) const;

private:
    QSvgRenderer* renderer(const QColor& colour) const;

    QString m_path;
    QByteArray m_source;
    mutable QHash<QRgb, std::shared_ptr<QSvgRenderer>> m_renderers;
};
