#include "pages/orders/orders_page.h"

#include "app/stall_probe.h"

#include "pages/orders/components/online_orders.h"
#include "pages/orders/components/order_details.h"
#include "pages/orders/components/waiting_for_order.h"
#include "platform/media_alert_player.h"
#include "platform/threaded_alert_player.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>

namespace {
constexpr int detailsGap = 50;
constexpr double listWidthShare = 0.45;
constexpr double listHeightShare = 0.90;
constexpr double detailsHeightShare = 0.92;

// The station's defaults, with the alert player made on the audio thread; a benchmark run
// (ORVAK_STALL_PROBE) may shorten the poll interval with ORVAK_BENCH_POLL_MS.
OrdersPageOptions stationOptions() {
    OrdersPageOptions options;
    options.audioPlayer =
        std::make_unique<ThreadedAlertPlayer>([] { return std::make_unique<MediaAlertPlayer>(); });
    bool ok = false;
    const int benchPoll = qEnvironmentVariableIntValue("ORVAK_BENCH_POLL_MS", &ok);
    if (StallProbe::isRequested() && ok && benchPoll > 0)
        options.pollInterval = std::chrono::milliseconds(benchPoll);
    return options;
}
} // namespace

OrdersPage::OrdersPage(QWidget* parent) : OrdersPage(stationOptions(), parent) {}

OrdersPage::OrdersPage(OrdersPageOptions options, QWidget* parent)
    : QWidget(parent), m_state(std::make_unique<OrdersPageState>(std::move(options))) {
    setObjectName(QStringLiteral("ordersPage"));
    m_state->setView(this);

    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);

    m_waiting = new WaitingForOrder(this);
    m_list = new OnlineOrders(m_state->selectHandler(), m_state->updateHandler(), m_state->clock(),
                              this);
    m_list->hide();
    m_row->addWidget(m_waiting, 0, Qt::AlignVCenter);
    m_row->addWidget(m_list, 0, Qt::AlignVCenter);
    m_row->addSpacing(detailsGap);
    m_row->addStretch(1);

    connect(m_state.get(), &OrdersPageState::changed, this, &OrdersPage::rebuild);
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
    m_list->setFixedSize(static_cast<int>(window.width() * listWidthShare),
                         static_cast<int>(window.height() * listHeightShare));
    if (m_details)
        m_details->setFixedSize(OrderDetails::panelWidth(),
                                static_cast<int>(window.height() * detailsHeightShare));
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
}
