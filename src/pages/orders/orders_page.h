#pragma once

#include "pages/orders/orders_page_state.h"
#include "services/order_intake.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <memory>

class AlertBanner;
class NewOrderAlert;
class OnlineOrders;
class OrderDetails;
class HealthBand;
class PrinterService;
class WaitingForOrder;

// The working screen: the orders list (or the waiting view before the first orders) beside the
// details of the selected order, all of it the station's intake's, which goes on polling when
// the page goes away. Orders of a source that fails say since when they were not updated.
//
// While the alert is on, a banner over the list and the new orders' cards flash, so a new order
// is seen even when it cannot be heard; a new order brings the window back from minimised and
// raises it. A band over the list names the sources that fail and the printer while receipts
// are not printing, and says when orders are accepted automatically; an order accepted
// automatically flashes for autoAcceptFlash. The banner's room stays while a card is held (see
// OnlineOrders::heldCard()), so accepting the last new order moves nothing under the finger.
//
// The list takes listWidthShare of the window's width and the details panel what is left of the
// page beside it (at most its own width), so that no part passes the window's right edge.
class OrdersPage : public QWidget {
    Q_OBJECT

public:
    // `intake` is not owned and must outlive the page; `printer` serves the details' "Print".
    OrdersPage(OrderIntake* intake, PrinterService* printer, QWidget* parent = nullptr);
    ~OrdersPage() override;

    OrdersPageState* state() const { return m_state.get(); }
    WaitingForOrder* waitingView() const { return m_waiting; }
    OnlineOrders* ordersList() const { return m_list; }
    // Null while no order is selected.
    OrderDetails* details() const { return m_details; }
    AlertBanner* alertBanner() const { return m_banner; }
    HealthBand* healthBand() const { return m_band; }

    static constexpr std::chrono::seconds autoAcceptFlash{10};

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void applySizes();
    void bannerShownChanged();
    void flashNewOrderCards(bool lit);
    void updateBand();
    // While receipts are not printing, the cards of orders whose receipt is not on paper say so.
    void markCardsWithoutReceipt();
    void autoAccepted(const OrderPtr& order);
    void flashAutoAcceptedCards();

    std::unique_ptr<OrdersPageState> m_state;
    QPointer<OrderIntake> m_intake;
    PrinterService* m_printer;
    QWidget* m_row;
    AlertBanner* m_banner;
    HealthBand* m_band;
    NewOrderAlert* m_alert;
    WaitingForOrder* m_waiting;
    OnlineOrders* m_list;
    OrderDetails* m_details = nullptr;
    QPointer<QWidget> m_watchedWindow;
    bool m_started = false;
    // Orders accepted automatically (by source and id), with when.
    QHash<QString, QDateTime> m_autoAccepted;
    QTimer* m_autoAcceptTimer;
    bool m_autoAcceptLit = false;
    bool m_bannerRoomKept = false; // the banner is gone but a held card keeps its room
};
