#pragma once

#include "common/clock.h"
#include "models/order_action.h"
#include "models/order_model.h"

#include <QColor>
#include <QDateTime>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class ChooseTimeDialog;

// The page's handlers, handed to every card: select an order; send an action on an order and
// call `done` once the request has finished, whatever its outcome.
using OrderSelectHandler = std::function<void(OrderPtr)>;
using OrderUpdateHandler =
    std::function<void(OrderPtr, OrderAction action, std::function<void()> done)>;

// The action button of a card for an order status.
struct OrderActionButton {
    QString label;
    QColor color;
    std::optional<OrderAction> action; // none: the button never reacts
};
OrderActionButton orderActionButton(const std::optional<QString>& status);

// One order in the orders list: placed time, kind, amount and payment, customer, due time, and
// the action button. Drawn by itself (no child widgets) so that long lists stay cheap. The
// button is a finger's height; a card is never lower than minimumHeight().
class OrderCard : public QWidget {
    Q_OBJECT

public:
    OrderCard(OrderPtr order, bool isSelected, OrderSelectHandler onSelect,
              OrderUpdateHandler onUpdate, std::shared_ptr<const Clock> clock,
              QWidget* parent = nullptr);

    OrderPtr order() const { return m_order; }
    // Shows `order`; repaints only when its values differ from the record shown so far.
    void setOrder(OrderPtr order);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isUpdating() const { return m_updating; }
    // The alert's flash: while lit the card is tinted red with a thick red border.
    bool isAlertLit() const { return m_alertLit; }
    void setAlertLit(bool lit);
    // The flash of an order accepted automatically: tinted green with a thick green border.
    bool isAutoAcceptLit() const { return m_autoAcceptLit; }
    void setAutoAcceptLit(bool lit);
    // The keyboard's place in the list: a thick blue ring.
    bool hasFocusRing() const { return m_focusRing; }
    void setFocusRing(bool shown);
    // True while a finger or the mouse is down on the card.
    bool isDown() const { return m_down; }
    // The list scrolled under the finger: the press was a drag, and its release does nothing.
    void cancelPress();
    // While its source fails, the card says since when its order has not been updated.
    void setNotCurrentSince(const std::optional<QDateTime>& since);
    // "not updated since 9:42 PM", or empty while the order is current.
    QString notCurrentText() const;
    // While receipts are not printing, the card of an order whose receipt is not on paper says so.
    void setNoReceipt(bool noReceipt);
    // "No receipt yet", or empty.
    QString noReceiptText() const;

    // What the card shows.
    QString placedText() const;
    QString dueText() const;
    QString detailsLine() const;
    QString customerLine() const;
    OrderActionButton button() const;
    // True when a tap on the button belongs to the button (not completed, not busy).
    bool isButtonEnabled() const;
    QColor borderColor() const;
    QRect buttonRect() const;
    QRect placedBoxRect() const;
    QRect dueBoxRect() const;

    // Opens "Choose new time" for this card's order, as a tap on "Progress" does.
    ChooseTimeDialog* openTimeDialog();
    // What a tap on the button does ("Accept", or the time dialog), when the button reacts.
    void activate();

    // The least height at which the texts and the button fit.
    static int minimumHeight();

signals:
    // Pressed, released, or an action started or ended: the list keeps the card in place
    // meanwhile.
    void heldChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Geometry {
        QRect placed;
        QRect due;
        QRect lines;
        QRect button;
    };
    Geometry layoutRects() const;
    void pressButton();
    void setUpdating(bool updating);
    std::function<void()> makeDone();
    void paintSpinner(QPainter& painter, const QRect& area) const;
    // What the red line under the customer says: no receipt, not updated; empty when neither.
    QString warningLine() const;

    OrderPtr m_order;
    bool m_selected;
    OrderSelectHandler m_onSelect;
    OrderUpdateHandler m_onUpdate;
    std::shared_ptr<const Clock> m_clock;
    bool m_updating = false;
    bool m_alertLit = false;
    bool m_autoAcceptLit = false;
    bool m_focusRing = false;
    bool m_down = false;
    bool m_pressCancelled = false;
    std::optional<QDateTime> m_notCurrentSince;
    bool m_noReceipt = false;
    bool m_pressOnButton = false;
    int m_spinnerStep = 0;
    QTimer m_spinnerTimer;
};
