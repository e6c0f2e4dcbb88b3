#pragma once

#include "models/order_model.h"
#include "pages/orders/components/order_card.h"
#include "services/order_intake.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <optional>

class QWidget;
class RefreshDialog;

// The state of the orders page: what the page shows of the station's intake. It keeps the
// selected order and the stand-by dialog; the orders, polling, the alert and printing are the
// intake's, which lives as long as the application. Emits changed() whenever the page is to be
// rebuilt.
//
// Selection: made at once from the intake's current list (the newest new order, else the first
// order); then a poll that brings new orders selects the newest of them, a fetch asked by staff
// (or the first orders) selects the first order, and a plain timer poll keeps the selection.
// An order chosen by hand stays selected when new orders arrive within handChoiceHold of the
// choice (the banner and the new card's flash still show them).
// The selection follows its order's current record; once the order leaves the list (made
// ready, or gone from the reply) nothing is selected and the details panel goes.
// While the intake stands by (a refused source it could not log in to again), the stand-by
// dialog is open; it closes when the intake answers again or the page goes away.
class OrdersPageState : public QObject {
    Q_OBJECT

public:
    static inline const QString standByMessage =
        QStringLiteral("On stand by mode press to login again");

    static constexpr std::chrono::seconds handChoiceHold{60};

    explicit OrdersPageState(OrderIntake* intake, QObject* parent = nullptr);

    // The orders as the list shows them: those waiting to be accepted first, then the others,
    // each group in the order of `orders` (newest first).
    static OrderList listOrder(const OrderList& orders);
    ~OrdersPageState() override;

    OrderIntake* intake() const { return m_intake; }
    OrderPtr selectedOrder() const { return m_selectedOrder; }
    // True while the stand-by dialog is open.
    bool isStandByDialogOpen() const { return !m_refreshDialog.isNull(); }

    // The view whose window dialogs cover.
    void setView(QWidget* view) { m_view = view; }

    // The page has been drawn: the intake starts polling (if it has not yet).
    void start();

    // Selects the newest order waiting for staff, if any (a tap on the banner).
    void chooseNewestWaiting();

    // The handlers of the orders list; they do nothing once this state is gone.
    OrderSelectHandler selectHandler();
    OrderUpdateHandler updateHandler();

signals:
    void changed();

private:
    void ordersChanged(const OrdersChange& change);
    void selectCurrent();
    // The selection shows the current record of its order, or nothing once the order has left
    // the list.
    void followSelectedOrder();
    void selectOrder(OrderPtr order);
    void standByChanged(bool standingBy);
    QCoro::Task<void> runStandByDialog();
    void closeStandByDialog();
    QWidget* dialogParent() const;
    bool choseByHandRecently() const;

    QPointer<OrderIntake> m_intake;
    OrderPtr m_selectedOrder;
    std::optional<QDateTime> m_choseByHandAt;
    QPointer<QWidget> m_view;
    QPointer<RefreshDialog> m_refreshDialog;
    bool m_started = false;
};
