/*
 * Drives an alert banner from the state of the order intake. Changes in the intake and in the
 * active flag both end in update(), which works the banner out afresh from the intake. m_alerted
 * carries over between updates, so the window is raised for orders not yet seen and not for each
 * change.
 */
#include "pages/orders/components/new_order_alert.h"

#include "pages/orders/components/alert_banner.h"
#include "services/order_intake.h"
#include "widgets/window_attention.h"

#include <algorithm>

NewOrderAlert::NewOrderAlert(OrderIntake* intake, AlertBanner* banner, QObject* parent)
    : QObject(parent), m_intake(intake), m_banner(banner) {
    if (m_intake)
        connect(m_intake, &OrderIntake::alertChanged, this, &NewOrderAlert::update);
}

void NewOrderAlert::setActive(bool active) {
    if (m_active == active)
        return;
    m_active = active;
    update();
}

void NewOrderAlert::update() {
    const bool alertOn = m_active && m_intake && m_intake->isAlertOn();
    const bool notPrinting = m_active && m_intake && m_intake->receiptsNotPrinting();
    m_banner->setReceiptsNotPrinting(notPrinting);
    if (!alertOn) {
        // Forget the orders only when the intake's own alert is off. After mere inactivity the
        // keys stay, so becoming active again does not raise the window for the same orders.
        if (!m_intake || !m_intake->isAlertOn())
            m_alerted.clear();
        if (notPrinting) {
            m_banner->setNewOrderCount(0);
            if (!m_banner->isFlashing()) {
                m_banner->start();
                emit bannerShownChanged();
            }
            return;
        }
        if (m_banner->isFlashing()) {
            m_banner->stop();
            emit bannerShownChanged();
        }
        return;
    }
    const OrderList newOrders = m_intake->waitingOrders();
    // An empty set counts as a new alert, so the window is raised even if no order is listed as
    // waiting.
    bool anotherOrder = m_alerted.isEmpty();
    for (const OrderPtr& order : newOrders) {
        const QString key = OrderIntake::orderKey(*order);
        if (!m_alerted.contains(key)) {
            anotherOrder = true;
            m_alerted.insert(key);
        }
    }
    // The alert is on, so the banner speaks of at least one order even when the list is empty.
    m_banner->setNewOrderCount(std::max<int>(1, static_cast<int>(newOrders.size())));
    if (!m_banner->isFlashing()) {
        m_banner->start();
        emit bannerShownChanged();
    }
    QWidget* window = m_banner->window();
    // window() returns the banner itself when it sits in no other window; then nothing is raised.
    if (anotherOrder && window != m_banner)
        bringToFront(window);
}
