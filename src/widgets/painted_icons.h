#pragma once

#include <QColor>
#include <QIcon>

// Icons drawn with QPainter at whatever size they are shown.
namespace PaintedIcons {
// A globe: a circle with meridians and parallels.
QIcon globe(const QColor& color);
// A waste bin with a lid.
QIcon deleteBin(const QColor& color);
} // namespace PaintedIcons
