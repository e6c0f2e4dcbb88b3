#include "pages/orders/orders_page.h"

#include "pages/orders/components/alert_banner.h"
#include "pages/orders/components/online_orders.h"
#include "pages/orders/components/order_details.h"
#include "pages/orders/components/waiting_for_order.h"
#include "services/station_health.h"
#include "widgets/window_attention.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int detailsGap = 50;
constexpr double listWidthShare = 0.45;
constexpr double listHeightShare = 0.90;
constexpr double detailsHeightShare = 0.92;

// An order as the alert knows it: its source and id (the record itself when it has no id).
QString alertKey(const OrderPtr& order) {
    if (!order->order_id)
        return QString::number(reinterpret_cast<quintptr>(order.get()));
    return order->url.value_or(QString()) + QLatin1Char('\n') + *order->order_id;
}

} // namespace

OrdersPage::OrdersPage(QWidget* parent) : OrdersPage(OrdersPageOptions{}, parent) {}

OrdersPage::OrdersPage(OrdersPageOptions options, QWidget* parent)
    : QWidget(parent), m_health(options.health) {
    m_state = std::make_unique<OrdersPageState>(std::move(options));
    setObjectName(QStringLiteral("ordersPage"));
    m_state->setView(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(AlertBanner::bannerGap);
    m_banner = new AlertBanner(this);
    column->addWidget(m_banner);
    m_row = new QHBoxLayout;
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    column->addLayout(m_row, 1);

    m_waiting = new WaitingForOrder(this);
    m_list = new OnlineOrders(m_state->selectHandler(), m_state->updateHandler(), m_state->clock(),
                              this);
    m_list->hide();
    m_row->addWidget(m_waiting, 0, Qt::AlignVCenter);
    m_row->addWidget(m_list, 0, Qt::AlignVCenter);
    m_row->addSpacing(detailsGap);
    m_row->addStretch(1);

    connect(m_state.get(), &OrdersPageState::changed, this, &OrdersPage::rebuild);
    connect(m_banner, &AlertBanner::flashed, this, &OrdersPage::flashNewOrderCards);
    if (m_health) {
        connect(m_state->audioPlayer(), &AlertPlayer::errorOccurred, m_health,
                [health = m_health](const QString& text) {
                    if (health)
                        health->soundFailed(text);
                });
    }
    applySizes();
}

OrdersPage::~OrdersPage() {
    // Timer, sound and stand-by dialog end before the views go.
    m_state.reset();
}

void OrdersPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_watchedWindow != window()) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
        applySizes();
    }
    if (!m_started) {
        m_started = true;
        // After the first frame has been drawn.
        QTimer::singleShot(0, m_state.get(), &OrdersPageState::start);
    }
}

bool OrdersPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        applySizes();
    return QWidget::eventFilter(watched, event);
}

void OrdersPage::applySizes() {
    const QSize window = this->window()->size();
    // The banner takes its room from the list and the details while it shows.
    const int bannerRoom =
        m_banner->isHidden() ? 0 : AlertBanner::bannerHeight + AlertBanner::bannerGap;
    m_list->setFixedSize(static_cast<int>(window.width() * listWidthShare),
                         static_cast<int>(window.height() * listHeightShare) - bannerRoom);
    if (m_details)
        m_details->setFixedSize(OrderDetails::panelWidth(),
                                static_cast<int>(window.height() * detailsHeightShare) -
                                    bannerRoom);
}

void OrdersPage::updateAlert() {
    if (!m_state->isAlertOn()) {
        m_alertedOrders.clear();
        if (m_banner->isFlashing()) {
            m_banner->stop();
            applySizes();
        }
        return;
    }
    const OrderList newOrders = m_state->newOrders().value_or(OrderList());
    QSet<QString> keys;
    for (const OrderPtr& order : newOrders)
        keys.insert(alertKey(order));
    const bool anotherOrder =
        !keys.subtract(m_alertedOrders).isEmpty() || m_alertedOrders.isEmpty();
    for (const OrderPtr& order : newOrders)
        m_alertedOrders.insert(alertKey(order));

    m_banner->setNewOrderCount(std::max<int>(1, static_cast<int>(newOrders.size())));
    if (!m_banner->isFlashing()) {
        m_banner->start();
        applySizes();
    } else {
        flashNewOrderCards(m_banner->isLit());
    }
    if (anotherOrder && window() != this)
        bringToFront(window());
}

void OrdersPage::flashNewOrderCards(bool lit) {
    if (m_banner->isFlashing() && !m_state->isAlertOn()) {
        // Accepted: the alert ended without a rebuild.
        updateAlert();
        return;
    }
    const bool flashing = m_banner->isFlashing();
    for (OrderCard* card : m_list->cards())
        card->setAlertLit(flashing && lit && card->order()->isNew());
}

void OrdersPage::rebuild() {
    const std::optional<OrderList>& orders = m_state->orders();
    const OrderPtr selected = m_state->selectedOrder();
    if (orders) {
        m_waiting->hide();
        m_list->setOrders(*orders, selected ? selected->order_id : std::nullopt);
        m_list->show();
    } else {
        m_list->hide();
        m_waiting->show();
    }

    if (selected && !m_details) {
        m_details = new OrderDetails(selected, this);
        m_row->insertWidget(m_row->count() - 1, m_details, 0, Qt::AlignVCenter);
        applySizes();
    } else if (selected) {
        m_details->setOrder(selected);
    } else if (m_details) {
        delete m_details;
        m_details = nullptr;
    }
    updateAlert();
}
