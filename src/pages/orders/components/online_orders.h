#pragma once

#include "common/clock.h"
#include "models/order_model.h"
#include "pages/orders/components/order_card.h"

#include <QList>
#include <QScrollArea>
#include <optional>

// The orders as a one-column list of cards, 10 pixels apart, each one fifth as high as it is
// wide; it scrolls vertically when the cards do not fit. The selected order's card is marked.
// A rebuild keeps the card of an order still listed (same source and id), so a card's busy
// state survives it, and makes cards only for orders it did not show before.
class OnlineOrders : public QScrollArea {
    Q_OBJECT

public:
    OnlineOrders(OrderSelectHandler onSelect, OrderUpdateHandler onUpdate,
                 std::shared_ptr<const Clock> clock, QWidget* parent = nullptr);

    // Shows `orders` in list order; a card is selected when its order's id equals
    // `selectedOrderId` as a whole text (an order without id never is).
    void setOrders(const OrderList& orders, const std::optional<QString>& selectedOrderId);
    const QList<OrderCard*>& cards() const { return m_cards; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeCards();

    OrderSelectHandler m_onSelect;
    OrderUpdateHandler m_onUpdate;
    std::shared_ptr<const Clock> m_clock;
    QWidget* m_content;
    QList<OrderCard*> m_cards;
};
