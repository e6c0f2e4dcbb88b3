#include "widgets/touch.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QScrollerProperties>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <algorithm>

namespace {

// Rows of a drop-down list a finger high.
class FingerRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), Touch::targetHeight));
        return size;
    }
};

// A spin box's arrows side by side, each a finger square: down on the left, up on the right.
void fingerSpinButtons(QAbstractSpinBox* spin) {
    const QString type = QLatin1String(spin->metaObject()->className());
    const int side = Touch::targetHeight;
    spin->setStyleSheet(spin->styleSheet() +
                        QStringLiteral("%1 { padding-right: %2px; }"
                                       "%1::up-button, %1::down-button { subcontrol-origin: border;"
                                       " width: %3px; height: %3px; }"
                                       "%1::up-button { subcontrol-position: center right; }"
                                       "%1::down-button { subcontrol-position: center right;"
                                       " right: %3px; position: relative; }")
                            .arg(type)
                            .arg(2 * side)
                            .arg(side));
}

// The calendar's month arrows and month and year buttons a finger high.
void fingerCalendar(QCalendarWidget* calendar) {
    const QSize square(Touch::targetHeight, Touch::targetHeight);
    for (QToolButton* button : calendar->findChildren<QToolButton*>()) {
        const QString name = button->objectName();
        if (name == QLatin1String("qt_calendar_prevmonth") ||
            name == QLatin1String("qt_calendar_nextmonth")) {
            button->setMinimumSize(square);
            button->setIconSize(QSize(28, 28));
        } else {
            button->setMinimumHeight(Touch::targetHeight);
        }
    }
}

// The application's style with finger-sized scroll bars.
class FingerScrollBarStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_ScrollBarExtent || metric == PM_ScrollBarSliderMin)
            return Touch::targetHeight;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// True when `widget` lies in a scroll area inside `outer` that can scroll itself: that one
// takes the drag.
bool innerAreaScrolls(QWidget* widget, const QWidget* outer) {
    for (QWidget* w = widget; w && w != outer; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
        if (area && area->viewport() == w && area->verticalScrollBar()->maximum() > 0)
            return true;
    }
    return false;
}

// Scrolls an area by pointer drags that start anywhere on its viewport. Watches the
// application's events, since the press goes to the control under the pointer.
class PointerDragScroller : public QObject {
public:
    explicit PointerDragScroller(QAbstractScrollArea* area) : QObject(area), m_area(area) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (m_cancelling || (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
                             type != QEvent::MouseButtonRelease))
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (type == QEvent::MouseButtonPress) {
            m_pressed.clear();
            m_dragging = false;
            auto* widget = qobject_cast<QWidget*>(watched);
            QWidget* viewport = m_area->viewport();
            // Touch comes through the scroller; a synthesized press is a finger's.
            if (mouse->button() != Qt::LeftButton || !widget ||
                mouse->source() != Qt::MouseEventNotSynthesized ||
                m_area->verticalScrollBar()->maximum() <= 0 ||
                (widget != viewport && !viewport->isAncestorOf(widget)) ||
                innerAreaScrolls(widget, viewport))
                return false;
            m_pressed = widget;
            m_pressAt = mouse->globalPosition().toPoint();
            m_pressValue = m_area->verticalScrollBar()->value();
            return false;
        }
        if (!m_pressed || watched != m_pressed)
            return false;
        if (type == QEvent::MouseButtonRelease) {
            const bool dragged = m_dragging;
            m_pressed.clear();
            m_dragging = false;
            // Already told to the control when the drag began.
            return dragged;
        }
        if (!(mouse->buttons() & Qt::LeftButton))
            return false;
        const int moved = qRound(mouse->globalPosition().y()) - m_pressAt.y();
        if (!m_dragging) {
            if (std::abs(moved) < QApplication::startDragDistance())
                return false;
            m_dragging = true;
            // The press became a drag: the control is released away from itself, so it does
            // not act.
            QMouseEvent away(QEvent::MouseButtonRelease, QPointF(-1, -1), mouse->globalPosition(),
                             Qt::LeftButton, Qt::NoButton, mouse->modifiers(),
                             mouse->pointingDevice());
            m_cancelling = true;
            QApplication::sendEvent(m_pressed, &away);
            m_cancelling = false;
        }
        m_area->verticalScrollBar()->setValue(m_pressValue - moved);
        return true;
    }

private:
    QAbstractScrollArea* m_area;
    QPointer<QWidget> m_pressed;
    QPoint m_pressAt;
    int m_pressValue = 0;
    bool m_dragging = false;
    bool m_cancelling = false;
};

// Drops held keys' repeats for one widget and everything in it.
class HeldKeyFilter : public QObject {
public:
    explicit HeldKeyFilter(QWidget* root) : QObject(root), m_root(root) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || (widget != m_root && !m_root->isAncestorOf(widget)))
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!isGuarded(key->key()))
            return false;
        if (type == QEvent::KeyRelease) {
            if (!key->isAutoRepeat())
                m_releasedAt.insert(key->key(), key->timestamp());
            return key->isAutoRepeat();
        }
        // A held key on X comes as release and press pairs with one time stamp; when the
        // pair is read in two batches, neither is marked as a repeat.
        const auto released = m_releasedAt.constFind(key->key());
        const bool repeat =
            key->isAutoRepeat() || (key->timestamp() != 0 && released != m_releasedAt.cend() &&
                                    *released == key->timestamp());
        if (repeat)
            key->accept();
        return repeat;
    }

private:
    static bool isGuarded(int key) {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
            return true;
        default:
            return false;
        }
    }

    QWidget* m_root;
    QHash<int, quint64> m_releasedAt;
};

} // namespace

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
    new PointerDragScroller(area);
}

void ignoreHeldKeys(QWidget* root) {
    new HeldKeyFilter(root);
}

void fingerWideScrollBar(QAbstractScrollArea* area) {
    // Owned by the area and made after its scroll bar, so it outlives the bar it styles.
    auto* style = new FingerScrollBarStyle;
    style->setParent(area);
    area->verticalScrollBar()->setStyle(style);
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
    if (auto* combo = qobject_cast<QComboBox*>(control))
        combo->setItemDelegate(new FingerRowDelegate(combo));
    if (auto* dates = qobject_cast<QDateTimeEdit*>(control); dates && dates->calendarPopup()) {
        dates->setStyleSheet(
            dates->styleSheet() +
            QStringLiteral("QDateTimeEdit::drop-down { width: %1px; }").arg(targetHeight));
        fingerCalendar(dates->calendarWidget());
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(control);
               spin && spin->buttonSymbols() != QAbstractSpinBox::NoButtons) {
        fingerSpinButtons(spin);
    }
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
