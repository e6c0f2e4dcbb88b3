#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <algorithm>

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
// and fonts differ between systems): the largest size from base's down to 8 at which it fits,
// or 8.
inline QFont fittedFont(QFont base, const QString& text, int width) {
    constexpr int smallest = 8;
    const int largest = base.pixelSize();
    const auto advanceAt = [&base, &text](int size) {
        QFont sized = base;
        sized.setPixelSize(size);
        return QFontMetrics(sized).horizontalAdvance(text);
    };
    const int advance = advanceAt(largest);
    if (largest <= smallest || advance <= width)
        return base;
    // Each size tried is a font engine made; advances grow about in proportion to the size, so
    // start near the answer and step from there.
    int size =
        std::clamp(int(qint64(largest) * width / std::max(advance, 1)), smallest, largest - 1);
    if (advanceAt(size) <= width) {
        while (size + 1 < largest && advanceAt(size + 1) <= width)
            ++size;
    } else {
        while (size > smallest && advanceAt(size) > width)
            --size;
    }
    base.setPixelSize(size);
    return base;
}

} // namespace OrdersStyle
