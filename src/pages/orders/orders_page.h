#pragma once

#include "pages/orders/orders_page_state.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class OnlineOrders;
class OrderDetails;
class QHBoxLayout;
class WaitingForOrder;

// The working screen: the orders list (or the waiting view before the first orders) beside the
// details of the selected order. Its state polls the sources while the page lives.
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

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void applySizes();

    std::unique_ptr<OrdersPageState> m_state;
    QHBoxLayout* m_row;
    WaitingForOrder* m_waiting;
    OnlineOrders* m_list;
    OrderDetails* m_details = nullptr;
    QPointer<QWidget> m_watchedWindow;
    bool m_started = false;
};
