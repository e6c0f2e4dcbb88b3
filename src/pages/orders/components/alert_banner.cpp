/*
 * Draws the flashing new-order bar and reports taps on it. A timer flips the lit state, and each
 * flip repaints the bar and emits flashed(), so listeners stay in step with it. The count and the
 * printer state only choose the words; showing and hiding is left to start() and stop().
 */
#include "pages/orders/components/alert_banner.h"

#include "pages/orders/components/orders_style.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor litRed{0xFFD32F2Fu};
const QColor paleRed{0xFFFFEBEEu};
} // namespace

AlertBanner::AlertBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("alertBanner"));
    setFixedHeight(bannerHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    m_flash.setInterval(flashPeriod);
    connect(&m_flash, &QTimer::timeout, this, &AlertBanner::toggle);
    hide();
}

void AlertBanner::setNewOrderCount(int count) {
    if (count == m_count)
        return;
    m_count = count;
    setAccessibleName(text());
    update();
}

void AlertBanner::setReceiptsNotPrinting(bool notPrinting) {
    if (notPrinting == m_notPrinting)
        return;
    m_notPrinting = notPrinting;
    setAccessibleName(text());
    update();
}

QString AlertBanner::text() const {
    // Without new orders the banner speaks of the printer, whatever m_notPrinting says.
    if (m_count < 1)
        return notPrintingText;
    if (m_notPrinting)
        return m_count > 1
                   ? QStringLiteral("%1 NEW ORDERS \u2013 %2").arg(m_count).arg(notPrintingText)
                   : QStringLiteral("NEW ORDER \u2013 %1").arg(notPrintingText);
    if (m_count > 1)
        return QStringLiteral("%1 NEW ORDERS \u2013 accept them to stop the alert").arg(m_count);
    return QStringLiteral("NEW ORDER \u2013 accept it to stop the alert");
}

void AlertBanner::start() {
    m_lit = true;
    setAccessibleName(text());
    show();
    update();
    // Starting a running timer restarts its interval, so the red face gets its full 500 ms.
    m_flash.start();
    emit flashed(m_lit);
}

void AlertBanner::stop() {
    m_flash.stop();
    m_lit = false;
    hide();
    // Tells listeners to drop their lit state too, even if the last flip had left it on.
    emit flashed(m_lit);
}

void AlertBanner::mousePressEvent(QMouseEvent* event) {
    // Accepting the left press makes Qt send the matching release here; other buttons pass on to
    // the parent.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void AlertBanner::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // Sliding off the banner before letting go cancels the tap.
    if (rect().contains(event->position().toPoint()))
        emit tapped();
}

void AlertBanner::toggle() {
    m_lit = !m_lit;
    update();
    emit flashed(m_lit);
}

void AlertBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath face;
    // The inset of 2 is half the 4-wide pen, so the outline is not cut off at the widget's edge.
    face.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 10, 10);
    painter.fillPath(face, m_lit ? litRed : paleRed);
    painter.setPen(QPen(litRed, 4));
    painter.drawPath(face);

    const QString words = text();
    painter.setPen(m_lit ? Qt::white : litRed);
    // The bar repaints at every flash, so the font is fitted again only when the words or the
    // width change. The 40 leaves 20 free on each side of the centred text.
    if (words != m_fittedWords || width() != m_fittedWidth) {
        m_fittedFont = OrdersStyle::fittedFont(OrdersStyle::font(34, 800), words, width() - 40);
        m_fittedWords = words;
        m_fittedWidth = width();
    }
    painter.setFont(m_fittedFont);
    painter.drawText(rect(), Qt::AlignCenter, words);
}
