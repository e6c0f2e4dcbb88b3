#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QString>

// Colours, fonts and placeholders shared by the views of the orders screen.
namespace OrdersStyle {

inline const QColor green{0xFF4CAF50u};
inline const QColor lightGreen{0xFFA1F6B5u};
inline const QColor accentGreen{0xFF00E676u};
inline const QColor grey{0xFF8C938Cu};
inline const QColor orange{0xFFFF9800u};
inline const QColor red{0xFFF44336u};
inline const QColor blue{0xFF2196F3u};
inline const QColor acceptGreen{0xFF3CD441u};
inline const QColor progressTeal{0xFF17A2B8u};
inline const QColor completedGreen{0xFF0B8047u};

// What a view shows for a value that is missing or cannot be read.
inline const QString placeholder = QStringLiteral("\u2014");

// A font of the given size in logical pixels and weight (400 normal, 500 medium, 600 semi-bold,
// 700 bold).
inline QFont font(int pixelSize, int weight = 400) {
    QFont result;
    result.setPixelSize(pixelSize);
    result.setWeight(QFont::Weight(weight));
    return result;
}

// `base`, made smaller where needed so that `text` fits in `width` (the boxes have fixed sizes
// and fonts differ between systems).
inline QFont fittedFont(QFont base, const QString& text, int width) {
    while (base.pixelSize() > 8 && QFontMetrics(base).horizontalAdvance(text) > width)
        base.setPixelSize(base.pixelSize() - 1);
    return base;
}

} // namespace OrdersStyle
