#pragma once

#include "common/clock.h"
#include "models/order_model.h"
#include "pages/orders/components/order_card.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <chrono>
#include <optional>

class QPushButton;

// The orders as a one-column list of cards, 10 pixels apart, each one fifth as high as it is
// wide (never lower than a card's least height); it scrolls vertically when the cards do not
// fit, by a finger's drag too. The selected order's card is marked.
//
// Nothing moves under the finger: while a card is pressed, while its action is under way and
// for holdAfterTap after either ends, that card stays where it was pressed on the window, when
// orders are added above it and when the list itself moves or grows (the list scrolls by the
// difference, with room left below when needed).
//
// A new order is never out of view: while orders waiting for staff lie wholly above the
// visible part, a chip at the top of the list says how many ("1 new order ↑"); a tap on it
// scrolls to the top and selects the newest of them.
//
// Keyboard: Up and Down select the previous and next order; Enter (or Space) does what a tap on
// the selected card's button does, once per key press (held keys do nothing more). Tab into the
// list selects the newest order waiting for staff, if any. While the list has the keyboard's
// focus the selected card has a focus ring.
// A rebuild keeps the card of an order still listed (same source and id), so a card's busy
// state survives it, and makes cards only for orders it did not show before. New cards are made
// in slices of at most sliceBudgetMs, one slice per event-loop turn, in list order (the first
// one, made at once under the page's rebuild, of at most firstSliceBudgetMs): a long list
// appears from the top while the UI stays responsive. Only cards near the visible part of the
// list are shown (a window of widgets, not a thousand), which keeps painting and placing cheap.
class OnlineOrders : public QScrollArea {
    Q_OBJECT

public:
    OnlineOrders(OrderSelectHandler onSelect, OrderUpdateHandler onUpdate,
                 std::shared_ptr<const Clock> clock, QWidget* parent = nullptr);

    // Shows `orders` in list order; a card is selected when its order's id equals
    // `selectedOrderId` as a whole text (an order without id never is) and, when
    // `selectedSource` is given, its source is that one (two sources may use one id).
    void setOrders(const OrderList& orders, const std::optional<QString>& selectedOrderId,
                   const std::optional<QString>& selectedSource = std::nullopt);
    // The sources whose orders are not current, with the time they last were; their cards say
    // so.
    void setNotCurrentSources(const QHash<QString, QDateTime>& since);
    // The orders (OrderIntake::orderKey) whose cards say "No receipt yet".
    void setWithoutReceipt(const QSet<QString>& orderKeys);
    // The cards made so far, in list order.
    QList<OrderCard*> cards() const;
    // True once every order of the last setOrders has its card.
    bool isComplete() const { return !m_cards.contains(nullptr); }

    // The card kept in place on screen, or null.
    OrderCard* heldCard() const;
    // The chip over the list's top (hidden while no waiting order lies above the visible part).
    QPushButton* newAboveChip() const { return m_newAboveChip; }
    // How many orders waiting for staff lie wholly above the visible part.
    int newOrdersAbove() const;

    static constexpr int sliceBudgetMs = 8;
    static constexpr int firstSliceBudgetMs = 4;
    static constexpr std::chrono::milliseconds holdAfterTap{1500};

signals:
    // A card's hold began or ended (heldCard() tells which card, if any).
    void holdChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void cardHeld(OrderCard* card);
    void showFocusRing();
    qsizetype selectedIndex() const;
    bool isSelected(const OrderModel& order) const;
    std::optional<QDateTime> notCurrentSince(const OrderModel& order) const;
    void makeCards(int budgetMs);
    void placeCards();
    void showNearViewport();
    void updateNewAboveChip();
    void showNewestWaiting();

    OrderSelectHandler m_onSelect;
    OrderUpdateHandler m_onUpdate;
    std::shared_ptr<const Clock> m_clock;
    QWidget* m_content;
    OrderList m_orders;
    std::optional<QString> m_selectedOrderId;
    std::optional<QString> m_selectedSource;
    QHash<QString, QDateTime> m_notCurrent;
    QSet<QString> m_withoutReceipt;
    // One entry per order of m_orders; null until its card is made.
    QList<OrderCard*> m_cards;
    QTimer m_nextSlice;
    QPointer<OrderCard> m_held;
    int m_heldAt = 0; // the held card's top on the window
    QTimer m_holdEnd;
    bool m_placing = false;
    QPushButton* m_newAboveChip;
    int m_cardHeight = 0;
    bool m_keyboardFocus = false; // the focus came by the keyboard: the selected card shows it
};
