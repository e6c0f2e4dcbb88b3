#pragma once

#include "services/station_health.h"

#include <QColor>
#include <QRectF>

class QPainter;

// The look of a health light, shared by the sidebar lights and the health panel.
namespace HealthDot {

inline const QColor fineGreen{0xFF43A047u};
inline const QColor failingAmber{0xFFFFB300u};
inline const QColor downRed{0xFFE53935u};
// The dark plate the lights sit on, so that amber still stands out on the orange sidebar.
inline const QColor plate{0xFF263238u};

QColor colorOf(HealthLevel level);

// A filled light in `bounds` with a white rim and a sign that does not need colour to be read:
// a tick (fine), "!" (failing) or a cross (down).
void paint(QPainter& painter, const QRectF& bounds, HealthLevel level);

} // namespace HealthDot
