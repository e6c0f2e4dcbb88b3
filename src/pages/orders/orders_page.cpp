#include "pages/orders/orders_page.h"

#include "pages/orders/components/alert_banner.h"
#include "pages/orders/components/new_order_alert.h"
#include "pages/orders/components/online_orders.h"
#include "pages/orders/components/order_details.h"
#include "pages/orders/components/waiting_for_order.h"
#include "services/order_intake.h"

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

} // namespace

OrdersPage::OrdersPage(OrderIntake* intake, PrinterService* printer, QWidget* parent)
    : QWidget(parent), m_intake(intake), m_printer(printer) {
    m_state = std::make_unique<OrdersPageState>(intake);
    setObjectName(QStringLiteral("ordersPage"));
    m_state->setView(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(AlertBanner::bannerGap);
    m_banner = new AlertBanner(this);
    column->addWidget(m_banner);
    m_alert = new NewOrderAlert(intake, m_banner, this);
    m_row = new QHBoxLayout;
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    column->addLayout(m_row, 1);

    m_waiting = new WaitingForOrder(this);
    m_list = new OnlineOrders(m_state->selectHandler(), m_state->updateHandler(),
                              intake ? intake->clock() : Clock::system(), this);
    m_list->hide();
    m_row->addWidget(m_waiting, 0, Qt::AlignVCenter);
    m_row->addWidget(m_list, 0, Qt::AlignVCenter);
    m_row->addSpacing(detailsGap);
    m_row->addStretch(1);

    connect(m_state.get(), &OrdersPageState::changed, this, &OrdersPage::rebuild);
    connect(m_banner, &AlertBanner::flashed, this, &OrdersPage::flashNewOrderCards);
    connect(m_alert, &NewOrderAlert::bannerShownChanged, this, &OrdersPage::applySizes);
    applySizes();
    // The intake's current list shows at once.
    rebuild();
}

OrdersPage::~OrdersPage() {
    // The stand-by dialog ends before the views go.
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
        m_alert->update();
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

void OrdersPage::flashNewOrderCards(bool lit) {
    const bool alertOn = m_intake && m_intake->isAlertOn();
    if (m_banner->isFlashing() && !alertOn && !(m_intake && m_intake->receiptsNotPrinting())) {
        // Accepted: the alert ended without a rebuild.
        m_alert->update();
        return;
    }
    const bool flashing = m_banner->isFlashing() && alertOn;
    for (OrderCard* card : m_list->cards())
        card->setAlertLit(flashing && lit && card->order()->isNew());
}

void OrdersPage::rebuild() {
    const std::optional<OrderList> orders =
        m_intake ? m_intake->orders() : std::optional<OrderList>();
    const OrderPtr selected = m_state->selectedOrder();
    if (orders) {
        m_waiting->hide();
        QHash<QString, QDateTime> notCurrent;
        for (const OrderPtr& order : *orders) {
            const QString source = order->url.value_or(QString());
            if (notCurrent.contains(source))
                continue;
            if (const std::optional<QDateTime> since = m_intake->notCurrentSince(source))
                notCurrent.insert(source, *since);
        }
        m_list->setNotCurrentSources(notCurrent);
        m_list->setOrders(*orders, selected ? selected->order_id : std::nullopt,
                          selected ? selected->url : std::nullopt);
        m_list->show();
    } else {
        m_list->hide();
        m_waiting->show();
    }

    if (selected && !m_details) {
        m_details = new OrderDetails(selected, this);
        m_details->setPrinter(m_printer);
        m_row->insertWidget(m_row->count() - 1, m_details, 0, Qt::AlignVCenter);
        applySizes();
    } else if (selected) {
        m_details->setOrder(selected);
    } else if (m_details) {
        delete m_details;
        m_details = nullptr;
    }
    if (m_started)
        m_alert->update();
    flashNewOrderCards(m_banner->isLit());
}
