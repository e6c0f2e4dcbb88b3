#include "pages/orders/components/online_orders.h"

#include <QElapsedTimer>
#include <QMultiHash>
#include <QResizeEvent>
#include <QScrollBar>

namespace {
constexpr int gap = 10;
constexpr double cellRatio = 5.0;

// Cards are kept per order: the same source and the same id.
std::optional<QString> cardKey(const OrderModel& order) {
    if (!order.order_id)
        return std::nullopt;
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

void OnlineOrders::setOrders(const OrderList& orders, const std::optional<QString>& selectedOrderId,
                             const std::optional<QString>& selectedSource) {
    m_selectedOrderId = selectedOrderId;
    m_selectedSource = selectedSource;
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
                previous.erase(found);
            }
        }
        if (card) {
            card->setOrder(order);
            card->setSelected(isSelected(*order));
            card->setNotCurrentSince(notCurrentSince(*order));
        }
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
    m_nextSlice.stop();
    makeCards(firstSliceBudgetMs);
}

void OnlineOrders::makeCards(int budgetMs) {
    QElapsedTimer slice;
    slice.start();
    bool more = false;
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        if (m_cards.at(i))
            continue;
        if (slice.elapsed() >= budgetMs) {
            more = true;
            break;
        }
        const OrderPtr& order = m_orders.at(i);
        m_cards[i] =
            new OrderCard(order, isSelected(*order), m_onSelect, m_onUpdate, m_clock, m_content);
        m_cards[i]->setNotCurrentSince(notCurrentSince(*order));
    }
    placeCards();
    if (more)
        m_nextSlice.start();
}

void OnlineOrders::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeCards();
}

void OnlineOrders::placeCards() {
    // The scroll bar is shown exactly when the cards at full width do not fit, decided here
    // rather than by the scroll area, so that card widths never flip back and forth.
    const auto contentHeight = [this](int width) {
        const int count = static_cast<int>(m_cards.size());
        const int height = static_cast<int>(width / cellRatio);
        return count == 0 ? 0 : count * height + (count - 1) * gap;
    };
    const QRect area = contentsRect();
    const bool scrolls = contentHeight(area.width()) > area.height();
    setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int width =
        scrolls ? area.width() - verticalScrollBar()->sizeHint().width() : area.width();
    const int height = static_cast<int>(width / cellRatio);
    m_content->resize(width, contentHeight(width));
    int y = 0;
    for (OrderCard* card : std::as_const(m_cards)) {
        if (card)
            card->setGeometry(0, y, width, height);
        y += height + gap;
    }
    showNearViewport();
}

void OnlineOrders::showNearViewport() {
    // The visible part of the list and one view height above and below it.
    const int viewHeight = viewport()->height();
    const int top = verticalScrollBar()->value() - viewHeight;
    const int bottom = verticalScrollBar()->value() + 2 * viewHeight;
    for (OrderCard* card : std::as_const(m_cards)) {
        if (!card)
            continue;
        const bool near = card->geometry().bottom() >= top && card->geometry().top() <= bottom;
        if (near == card->isHidden())
            card->setVisible(near);
    }
}
