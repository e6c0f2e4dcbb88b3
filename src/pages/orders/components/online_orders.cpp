/*
 * Lays out orders as a scrolling column, keeping m_cards index for index with m_orders.
 * setOrders() reuses cards by key and leaves null entries for the rest, which makeCards() fills in
 * timed slices. Each slice ends in placeCards(), which sets geometry and scroll position and then
 * refreshes the visible cards and the chip. Cards report presses and updates to cardHeld(), and
 * heldCard() decides whether placeCards() must scroll to keep one still. Keys, focus and the chip
 * only ask for a selection through m_onSelect; it shows here once setOrders() brings it.
 */
#include "pages/orders/components/online_orders.h"

#include "services/order_intake.h"
#include "widgets/focus_ring.h"
#include "widgets/touch.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMultiHash>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>

namespace {
constexpr int gap = 10;
constexpr double cellRatio = 5.0;

// Cards are kept per order: the same source and the same id.
std::optional<QString> cardKey(const OrderModel& order) {
    // Without an id there is nothing to match on, so such an order gets a new card at each
    // setOrders().
    if (!order.order_id)
        return std::nullopt;
    // The line break keeps source and id apart, so that "a" with "bc" and "ab" with "c" give
    // different keys.
    return order.url.value_or(QString()) + QLatin1Char('\n') + *order.order_id;
}
} // namespace

OnlineOrders::OnlineOrders(OrderSelectHandler onSelect, OrderUpdateHandler onUpdate,
                           std::shared_ptr<const Clock> clock, QWidget* parent)
    : QScrollArea(parent), m_onSelect(std::move(onSelect)), m_onUpdate(std::move(onUpdate)),
      m_clock(std::move(clock)), m_content(new QWidget) {
    setObjectName(QStringLiteral("onlineOrders"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // placeCards() sizes the content itself; a resizable widget would be resized by the scroll
    // area as well.
    setWidgetResizable(false);
    m_content->setObjectName(QStringLiteral("onlineOrdersContent"));
    setWidget(m_content);
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
    m_nextSlice.setSingleShot(true);
    m_nextSlice.setInterval(0);
    connect(&m_nextSlice, &QTimer::timeout, this, [this] { makeCards(sliceBudgetMs); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &OnlineOrders::showNearViewport);
    m_newAboveChip = new QPushButton(this);
    m_newAboveChip->setObjectName(QStringLiteral("newOrdersAboveChip"));
    m_newAboveChip->setFocusPolicy(Qt::NoFocus);
    m_newAboveChip->setCursor(Qt::PointingHandCursor);
    m_newAboveChip->setFixedHeight(Touch::targetHeight);
    m_newAboveChip->setStyleSheet(QStringLiteral(
        "QPushButton { background: #c62828; color: white; border: none; border-radius: 22px;"
        " font-size: 16px; font-weight: 600; padding: 0 20px; }"
        "QPushButton:pressed { background: #8e0000; }"));
    m_newAboveChip->hide();
    connect(m_newAboveChip, &QPushButton::clicked, this, &OnlineOrders::showNewestWaiting);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            &OnlineOrders::updateNewAboveChip);
    // Staff who scroll the list during a hold move the held card themselves; a press that
    // scrolls the list is a drag, not a tap.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        OrderCard* held = heldCard();
        if (!held || m_placing)
            return;
        held->cancelPress();
        // Take the place the scroll left the card at as its new anchor, or the next placeCards()
        // would pull the list back.
        m_heldAt = held->mapTo(window(), QPoint(0, 0)).y();
    });
    Touch::scrollByDragging(this);
    // A held Enter acts once; a held arrow moves one card.
    Touch::ignoreHeldKeys(this);
    setFocusPolicy(Qt::StrongFocus);
    // The selected card shows the focus.
    setProperty(FocusRing::ownFocusRing, true);
    m_holdEnd.setSingleShot(true);
    m_holdEnd.setInterval(holdAfterTap);
    // The room kept below a held card goes once the hold ends.
    connect(&m_holdEnd, &QTimer::timeout, this, [this] {
        placeCards();
        emit holdChanged();
    });
}

OrderCard* OnlineOrders::heldCard() const {
    // A card dropped by setOrders() lives on until its deferred deletion, so a non-null pointer is
    // not enough: it must still be in the list.
    if (!m_held || m_held->isHidden() || !m_cards.contains(m_held.data()))
        return nullptr;
    if (m_held->isDown() || m_held->isUpdating() || m_holdEnd.isActive())
        return m_held;
    return nullptr;
}

void OnlineOrders::cardHeld(OrderCard* card) {
    // A press starts a hold where the finger is now.
    if (card->isDown())
        m_heldAt = card->mapTo(window(), QPoint(0, 0)).y();
    m_held = card;
    // The countdown starts when the card is neither pressed nor updating. If an update ends 3
    // seconds after the tap, the hold ends at 4.5 seconds.
    if (card->isDown() || card->isUpdating())
        m_holdEnd.stop();
    else
        m_holdEnd.start();
    emit holdChanged();
}

QList<OrderCard*> OnlineOrders::cards() const {
    QList<OrderCard*> made;
    made.reserve(m_cards.size());
    for (OrderCard* card : m_cards) {
        if (card)
            made.append(card);
    }
    return made;
}

bool OnlineOrders::isSelected(const OrderModel& order) const {
    return m_selectedOrderId && order.order_id == *m_selectedOrderId &&
           (!m_selectedSource || order.url == *m_selectedSource);
}

std::optional<QDateTime> OnlineOrders::notCurrentSince(const OrderModel& order) const {
    const auto it = m_notCurrent.constFind(order.url.value_or(QString()));
    if (it == m_notCurrent.cend())
        return std::nullopt;
    return *it;
}

void OnlineOrders::setNotCurrentSources(const QHash<QString, QDateTime>& since) {
    m_notCurrent = since;
    for (OrderCard* card : std::as_const(m_cards)) {
        if (card)
            card->setNotCurrentSince(notCurrentSince(*card->order()));
    }
}

void OnlineOrders::setWithoutReceipt(const QSet<QString>& orderKeys) {
    if (orderKeys == m_withoutReceipt)
        return;
    m_withoutReceipt = orderKeys;
    for (OrderCard* card : std::as_const(m_cards)) {
        if (card)
            card->setNoReceipt(m_withoutReceipt.contains(OrderIntake::orderKey(*card->order())));
    }
}

void OnlineOrders::setOrders(const OrderList& orders, const std::optional<QString>& selectedOrderId,
                             const std::optional<QString>& selectedSource) {
    m_selectedOrderId = selectedOrderId;
    m_selectedSource = selectedSource;
    // A multi-hash, so that two listed orders with the same key keep a card each.
    QMultiHash<QString, OrderCard*> previous;
    QList<OrderCard*> unkeyed;
    for (OrderCard* card : std::as_const(m_cards)) {
        if (!card)
            continue;
        if (const auto key = cardKey(*card->order()))
            previous.insert(*key, card);
        else
            unkeyed.append(card);
    }

    QList<OrderCard*> cards;
    cards.reserve(orders.size());
    for (const OrderPtr& order : orders) {
        OrderCard* card = nullptr;
        if (const auto key = cardKey(*order)) {
            const auto found = previous.find(*key);
            if (found != previous.end()) {
                card = found.value();
                // Taken out so that no second order gets the same card; what is left over at the
                // end belongs to orders no longer listed.
                previous.erase(found);
            }
        }
        if (card) {
            card->setOrder(order);
            card->setSelected(isSelected(*order));
            card->setFocusRing(m_keyboardFocus && card->isSelected());
            card->setNotCurrentSince(notCurrentSince(*order));
            card->setNoReceipt(m_withoutReceipt.contains(OrderIntake::orderKey(*order)));
        }
        // A null entry holds the place of a card still to be made, keeping the indexes equal to
        // those of the orders.
        cards.append(card);
    }
    // Cards are dropped later, never under a handler that is still running on them.
    for (OrderCard* card : std::as_const(previous)) {
        card->hide();
        card->deleteLater();
    }
    for (OrderCard* card : std::as_const(unkeyed)) {
        card->hide();
        card->deleteLater();
    }
    m_orders = orders;
    m_cards = std::move(cards);
    // A slice still pending from the last list is cancelled; makeCards() starts the timer again if
    // cards remain.
    m_nextSlice.stop();
    makeCards(firstSliceBudgetMs);
}

void OnlineOrders::makeCards(int budgetMs) {
    QElapsedTimer slice;
    slice.start();
    bool more = false;
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        // Finished cards are passed over, so each slice goes on at the first gap.
        if (m_cards.at(i))
            continue;
        // The time is checked before a card is begun, so a slice may overrun its budget by the
        // card in hand.
        if (slice.elapsed() >= budgetMs) {
            more = true;
            break;
        }
        const OrderPtr& order = m_orders.at(i);
        OrderCard* card =
            new OrderCard(order, isSelected(*order), m_onSelect, m_onUpdate, m_clock, m_content);
        card->setNotCurrentSince(notCurrentSince(*order));
        card->setNoReceipt(m_withoutReceipt.contains(OrderIntake::orderKey(*order)));
        card->setFocusRing(m_keyboardFocus && card->isSelected());
        connect(card, &OrderCard::heldChanged, this, [this, card] { cardHeld(card); });
        m_cards[i] = card;
    }
    placeCards();
    if (more)
        m_nextSlice.start();
}

void OnlineOrders::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeCards();
}

void OnlineOrders::moveEvent(QMoveEvent* event) {
    QScrollArea::moveEvent(event);
    // The anchor is measured on the window, so when the list itself moves it must scroll to make
    // up for it.
    if (heldCard())
        placeCards();
}

void OnlineOrders::placeCards() {
    OrderCard* held = heldCard();
    // Marks the scrolling below as the list's own; otherwise the scroll handler would cancel the
    // press and move the anchor.
    m_placing = true;

    // The scroll bar is shown exactly when the cards at full width do not fit, decided here
    // rather than by the scroll area, so that card widths never flip back and forth.
    const auto cardHeight = [](int width) {
        // A width of 600 gives a height of 120; narrow lists stop at the card's least height.
        return std::max(static_cast<int>(width / cellRatio), OrderCard::minimumHeight());
    };
    const auto contentHeight = [this, &cardHeight](int width) {
        const int count = static_cast<int>(m_cards.size());
        return count == 0 ? 0 : count * cardHeight(width) + (count - 1) * gap;
    };
    const QRect area = contentsRect();
    // Three cards 600 wide, each 120 high, need 3 * 120 + 2 * 10 = 380 pixels: a view 380 high
    // needs no scroll bar, one of 379 does.
    const bool scrolls = contentHeight(area.width()) > area.height();
    setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int width =
        scrolls ? area.width() - verticalScrollBar()->sizeHint().width() : area.width();
    const int height = cardHeight(width);
    int y = 0;
    for (OrderCard* card : std::as_const(m_cards)) {
        if (card)
            card->setGeometry(0, y, width, height);
        // Entries without a card take up their room too, so later slices fill gaps without moving
        // the cards already placed.
        y += height + gap;
    }
    int shownHeight = contentHeight(width);
    if (held) {
        // Room below the last card, so the list can scroll as far as the held card needs.
        const int viewportTop = viewport()->mapTo(window(), QPoint(0, 0)).y();
        // With the view's top at 100 on the window and the card held at 300, a card at 390 in the
        // content needs a scroll of 190. One more order above it moves it to 520, the scroll
        // becomes 320, and it still shows at 300. A negative result becomes 0, so a card too near
        // the top of the content cannot be kept in place.
        const int scroll = std::max(0, held->y() - (m_heldAt - viewportTop));
        shownHeight = std::max(shownHeight, scroll + viewport()->height());
        // The content must grow first: the scroll bar's range follows its size, and setValue()
        // cuts off what lies beyond the range.
        m_content->resize(width, shownHeight);
        verticalScrollBar()->setValue(scroll);
    } else {
        m_content->resize(width, shownHeight);
    }
    m_placing = false;
    m_cardHeight = height;
    showNearViewport();
    updateNewAboveChip();
}

int OnlineOrders::newOrdersAbove() const {
    const int top = verticalScrollBar()->value();
    int above = 0;
    for (qsizetype i = 0; i < m_orders.size(); ++i) {
        // Worked out from the index rather than from widgets, so orders whose card is not made yet
        // count too. With cards 120 high and the list scrolled to 250, the bottoms are 120, 250
        // and 380: the first two lie wholly above, as a bottom equal to the top edge still counts.
        const int bottom = static_cast<int>(i) * (m_cardHeight + gap) + m_cardHeight;
        if (bottom > top)
            break;
        if (m_orders.at(i)->isNew())
            ++above;
    }
    return above;
}

void OnlineOrders::updateNewAboveChip() {
    const int above = newOrdersAbove();
    if (above == 0) {
        m_newAboveChip->hide();
        return;
    }
    m_newAboveChip->setText(above == 1 ? QStringLiteral("1 new order \u2191")
                                       : QStringLiteral("%1 new orders \u2191").arg(above));
    const QRect area = viewport()->geometry();
    // The chip never gets wider than the view it is centred in.
    const int width = std::min(m_newAboveChip->sizeHint().width(), area.width());
    m_newAboveChip->setGeometry(area.left() + (area.width() - width) / 2, area.top() + gap, width,
                                Touch::targetHeight);
    m_newAboveChip->show();
    m_newAboveChip->raise();
}

void OnlineOrders::showNewestWaiting() {
    verticalScrollBar()->setValue(0);
    // The list scrolls up in any case, but selection is asked for only if the first order is new
    // and not already selected.
    if (!m_orders.isEmpty() && m_orders.first()->isNew() && selectedIndex() != 0 && m_onSelect)
        m_onSelect(m_orders.first());
}

void OnlineOrders::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        m_keyboardFocus = true;
        const qsizetype current = selectedIndex();
        // With nothing selected either arrow goes to the first order, and at the ends the index
        // stays put. In an empty list next is 0, which the size checks below turn away.
        const qsizetype next = current < 0
                                   ? 0
                                   : std::clamp<qsizetype>(current + (key == Qt::Key_Down ? 1 : -1),
                                                           0, m_orders.size() - 1);
        if (next < m_orders.size() && next != current && m_onSelect)
            m_onSelect(m_orders.at(next));
        // The card may still be waiting for its slice; then there is nothing to scroll to.
        if (next < m_cards.size() && m_cards.at(next))
            ensureWidgetVisible(m_cards.at(next), 0, gap);
        event->accept();
        return;
    }
    const bool activated = Touch::activateOnce(event, [this] {
        const qsizetype current = selectedIndex();
        // Enter does nothing without a selected order or before its card exists.
        if (current >= 0 && m_cards.at(current))
            m_cards.at(current)->activate();
    });
    if (activated)
        return;
    QScrollArea::keyPressEvent(event);
}

void OnlineOrders::focusInEvent(QFocusEvent* event) {
    QScrollArea::focusInEvent(event);
    // A tap gives the list the focus too, but only the keyboard's focus is shown.
    const Qt::FocusReason reason = event->reason();
    m_keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                      reason == Qt::ShortcutFocusReason;
    // Tab lands on the newest order waiting for staff (they head the list), else on the
    // chosen one.
    if (m_keyboardFocus && !m_orders.isEmpty() && m_orders.first()->isNew() &&
        selectedIndex() != 0 && m_onSelect) {
        m_onSelect(m_orders.first());
        if (!m_cards.isEmpty() && m_cards.first())
            ensureWidgetVisible(m_cards.first(), 0, gap);
    }
    showFocusRing();
}

void OnlineOrders::focusOutEvent(QFocusEvent* event) {
    QScrollArea::focusOutEvent(event);
    // Cleared before the ring is refreshed, since showFocusRing() reads this flag.
    m_keyboardFocus = false;
    showFocusRing();
}

void OnlineOrders::showFocusRing() {
    for (OrderCard* card : std::as_const(m_cards)) {
        if (card)
            card->setFocusRing(m_keyboardFocus && card->isSelected());
    }
}

qsizetype OnlineOrders::selectedIndex() const {
    for (qsizetype i = 0; i < m_orders.size(); ++i) {
        if (isSelected(*m_orders.at(i)))
            return i;
    }
    // Also the result when the selected order has left the list; callers treat it as no selection.
    return -1;
}

void OnlineOrders::showNearViewport() {
    // The visible part of the list and one view height above and below it.
    const int viewHeight = viewport()->height();
    // At scroll position 1000 in a view 500 high, cards touching 500 to 2000 are shown.
    const int top = verticalScrollBar()->value() - viewHeight;
    const int bottom = verticalScrollBar()->value() + 2 * viewHeight;
    for (OrderCard* card : std::as_const(m_cards)) {
        if (!card)
            continue;
        const bool near = card->geometry().bottom() >= top && card->geometry().top() <= bottom;
        // Equal means the state is wrong, either near but hidden or far but shown; cards already
        // right are left alone.
        if (near == card->isHidden())
            card->setVisible(near);
    }
}
