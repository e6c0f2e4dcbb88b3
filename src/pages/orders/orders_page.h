#pragma once

#include "pages/orders/orders_page_state.h"
#include "services/station_health.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>

class AlertBanner;
class OnlineOrders;
class OrderDetails;
class QHBoxLayout;
class WaitingForOrder;

// The working screen: the orders list (or the waiting view before the first orders) beside the
// details of the selected order. Its state polls the sources while the page lives.
//
// While the alert is on, a banner over the list and the new orders' cards flash, so a new order
// is seen even when it cannot be heard; a new order brings the window back from minimised and
// raises it. The alert player's errors turn the sound light of the options' health red.
class OrdersPage : public QWidget {
    Q_OBJECT

public:
    explicit OrdersPage(QWidget* parent = nullptr);
    explicit OrdersPage(OrdersPageOptions options, QWidget* parent = nullptr);
    ~OrdersPage() override;

    OrdersPageState* state() const { return m_state.get(); }
    WaitingForOrder* waitingView() const { return m_waiting; }
    OnlineOrders* ordersList() const { return m_list; }
    // Null while no order is selected.
    OrderDetails* details() const { return m_details; }
    AlertBanner* alertBanner() const { return m_banner; }
    // The station's health this page reports into, or null.
    StationHealth* health() const { return m_health; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void applySizes();
    // Starts or stops the flashing as the alert is on or off; raises the window for an order
    // not alerted before.
    void updateAlert();
    void flashNewOrderCards(bool lit);

    std::unique_ptr<OrdersPageState> m_state;
    QHBoxLayout* m_row;
    AlertBanner* m_banner;
    QPointer<StationHealth> m_health;
    // The new orders the alert has shown (source and id), so that only another one raises the
    // window.
    QSet<QString> m_alertedOrders;
    WaitingForOrder* m_waiting;
    OnlineOrders* m_list;
    OrderDetails* m_details = nullptr;
    QPointer<QWidget> m_watchedWindow;
    bool m_started = false;
};
