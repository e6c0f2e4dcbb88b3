#include "widgets/touch.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QScrollArea>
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

QScrollArea* verticalScrollArea(const QString& name, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setObjectName(name);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->viewport()->setAutoFillBackground(false);
    area->setFocusPolicy(Qt::NoFocus);
    scrollByDragging(area);
    return area;
}

bool activateOnce(QKeyEvent* event, const std::function<void()>& act) {
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)
        return false;
    event->accept();
    if (!event->isAutoRepeat())
        act();
    return true;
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
