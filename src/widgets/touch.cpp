#include "widgets/touch.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QRadioButton>
#include <QScroller>
#include <QScrollerProperties>

namespace Touch {

void scrollByDragging(QAbstractScrollArea* area) {
    QScroller::grabGesture(area->viewport(), QScroller::TouchGesture);
    QScroller* scroller = QScroller::scroller(area->viewport());
    QScrollerProperties properties = scroller->scrollerProperties();
    // The list ends where it ends: no rubber band past its first or last card.
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    scroller->setScrollerProperties(properties);
}

void fitForFinger(QWidget* control) {
    control->setMinimumHeight(targetHeight);
    const char* box = qobject_cast<QCheckBox*>(control)      ? "QCheckBox"
                      : qobject_cast<QRadioButton*>(control) ? "QRadioButton"
                                                             : nullptr;
    if (box) {
        control->setStyleSheet(
            control->styleSheet() +
            QStringLiteral("%1::indicator { width: 24px; height: 24px; }").arg(QLatin1String(box)));
    }
}

} // namespace Touch
