/*
 * Watches the events of the whole application and moves one overlay widget to whichever widget got
 * the focus by keyboard. eventFilter() decides between follow(), place() and hide(); m_target is
 * the widget being ringed and m_ring the overlay, made at the first need. Both are guarded
 * pointers, because windows may destroy them at any time.
 */
#include "widgets/focus_ring.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

namespace {

// The ring, drawn over its window and never in the way of a click.
class RingOverlay : public QWidget {
public:
    explicit RingOverlay(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its line, so the rectangle is drawn half a ring width inside to keep
        // the stroke from being cut off.
        const qreal half = FocusRing::ringWidth / 2.0;
        painter.setPen(QPen(FocusRing::colour, FocusRing::ringWidth));
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 4, 4);
    }
};

bool byKeyboard(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

} // namespace

FocusRing::FocusRing(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
}

FocusRing::~FocusRing() {
    // The overlay is a child of the window it was last shown in. If that window went first, m_ring
    // is null here and the delete does nothing.
    delete m_ring;
}

QWidget* FocusRing::target() const {
    return m_ring && m_ring->isVisible() ? m_target.data() : nullptr;
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusIn:
        // The filter also sees objects that are not widgets, such as window handles; the cast
        // leaves them out.
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            if (byKeyboard(static_cast<QFocusEvent*>(event)->reason()) &&
                !widget->property(ownFocusRing).toBool())
                follow(widget);
            else
                hide();
        }
        break;
    case QEvent::FocusOut:
        if (watched == m_target)
            hide();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        hide();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
        if (watched == m_target) {
            if (event->type() == QEvent::Hide)
                hide();
            else
                place();
        }
        break;
    default:
        break;
    }
    // Events are only observed, so they go on to their receivers.
    return QObject::eventFilter(watched, event);
}

void FocusRing::follow(QWidget* target) {
    m_target = target;
    QWidget* window = target->window();
    // One overlay serves all windows. setParent() hides a widget, so place() must follow to show
    // it again.
    if (!m_ring)
        m_ring = new RingOverlay(window);
    else if (m_ring->parentWidget() != window)
        m_ring->setParent(window);
    place();
}

void FocusRing::place() {
    if (!m_ring || !m_target)
        return;
    // With a ring width of 3 the outset is 4, leaving a gap of one pixel: a 100 x 40 widget gets a
    // 108 x 48 overlay.
    const int outset = ringWidth + 1;
    const QPoint topLeft = m_target->mapTo(m_ring->parentWidget(), QPoint(0, 0));
    m_ring->setGeometry(
        QRect(topLeft, m_target->size()).adjusted(-outset, -outset, outset, outset));
    m_ring->raise();
    m_ring->show();
}

void FocusRing::hide() {
    // Without a target, later moves or resizes of the widget do not bring the ring back.
    m_target = nullptr;
    if (m_ring)
        m_ring->hide();
}
