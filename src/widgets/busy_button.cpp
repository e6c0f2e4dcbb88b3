/*
 * Swaps the label for a spinning child widget while busy. The label is kept in m_label because the
 * button's own text is emptied during that time, and each resize centres the indicator again.
 */
#include "widgets/busy_button.h"

#include "widgets/touch.h"

#include "widgets/busy_indicator.h"

BusyButton::BusyButton(const QString& label, QWidget* parent)
    : QPushButton(label, parent), m_label(label), m_indicator(new BusyIndicator(this)) {
    m_indicator->setObjectName(QStringLiteral("busyIndicator"));
    m_indicator->hide();
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(Touch::targetHeight);
}

void BusyButton::setLabel(const QString& label) {
    m_label = label;
    // While busy only m_label changes; setBusy(false) then shows the new text.
    if (!m_busy)
        setText(label);
}

void BusyButton::setBusy(bool busy) {
    m_busy = busy;
    setText(busy ? QString() : m_label);
    setEnabled(!busy);
    m_indicator->setVisible(busy);
    placeIndicator();
}

void BusyButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    placeIndicator();
}

void BusyButton::placeIndicator() {
    // An 80 x 50 button gets a 20 pixel indicator, one 20 high gets 16, and the next line keeps at
    // least 8.
    const int side = qMin(20, qMin(width(), height()) - 4);
    m_indicator->setFixedSize(qMax(side, 8), qMax(side, 8));
    m_indicator->move((width() - m_indicator->width()) / 2, (height() - m_indicator->height()) / 2);
}
