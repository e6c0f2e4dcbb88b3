/*
 * Joins the order intake, the page's state and the views. A change of state runs rebuild(), which
 * reads the intake's orders and the selected order again and brings the list, the waiting notice
 * and the details panel in line with them; smaller signals only refresh the band, the card lights
 * or the receipt marks. The list and the details are not in a layout: applySizes() places them and
 * must run after whatever changes their room or visibility. Intake and printer may both be null,
 * so each use of them is guarded.
 */
#include "pages/orders/orders_page.h"

#include "pages/orders/components/alert_banner.h"
#include "pages/orders/components/health_band.h"
#include "pages/orders/components/new_order_alert.h"
#include "pages/orders/components/online_orders.h"
#include "pages/orders/components/order_details.h"
#include "pages/orders/components/waiting_for_order.h"
#include "services/auto_acceptor.h"
#include "services/order_intake.h"
#include "services/print_tickets.h"
#include "services/printer_service.h"
#include "services/station_health.h"

#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int detailsGap = 50;
constexpr double listWidthShare = 0.45;
constexpr double listHeightShare = 0.90;
constexpr double detailsHeightShare = 0.92;
// The details panel keeps at least this width; the list gives way first.
constexpr int narrowestDetails = 360;
// Each tick turns the light over, so a full on-and-off cycle takes 1000 ms.
constexpr int autoAcceptFlashPeriodMs = 500;

} // namespace

OrdersPage::OrdersPage(OrderIntake* intake, PrinterService* printer, QWidget* parent)
    : QWidget(parent), m_intake(intake), m_printer(printer) {
    // Made before the views: the list takes its handlers from the state, and the rebuild() at the
    // end of the constructor asks it for the selected order.
    m_state = std::make_unique<OrdersPageState>(intake);
    setObjectName(QStringLiteral("ordersPage"));
    m_state->setView(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(AlertBanner::bannerGap);
    m_banner = new AlertBanner(this);
    column->addWidget(m_banner);
    m_alert = new NewOrderAlert(intake, m_banner, this);
    m_band = new HealthBand(this);
    column->addWidget(m_band);
    // The list and the details are placed by applySizes().
    m_row = new QWidget(this);
    m_row->setObjectName(QStringLiteral("ordersRow"));
    // The layout sizes the row on its own, for instance when the band grows or shrinks, so
    // watching the window alone would miss changes of the row's room.
    m_row->installEventFilter(this);
    column->addWidget(m_row, 1);

    m_waiting = new WaitingForOrder(m_row);
    m_list = new OnlineOrders(m_state->selectHandler(), m_state->updateHandler(),
                              intake ? intake->clock() : Clock::system(), m_row);
    m_list->hide();

    m_autoAcceptTimer = new QTimer(this);
    m_autoAcceptTimer->setInterval(autoAcceptFlashPeriodMs);
    connect(m_autoAcceptTimer, &QTimer::timeout, this, &OrdersPage::flashAutoAcceptedCards);

    connect(m_state.get(), &OrdersPageState::changed, this, &OrdersPage::rebuild);
    connect(m_banner, &AlertBanner::flashed, this, &OrdersPage::flashNewOrderCards);
    connect(m_banner, &AlertBanner::tapped, m_state.get(), &OrdersPageState::chooseNewestWaiting);
    connect(m_alert, &NewOrderAlert::bannerShownChanged, this, &OrdersPage::bannerShownChanged);
    connect(m_list, &OnlineOrders::holdChanged, this, &OrdersPage::bannerShownChanged);
    if (intake) {
        connect(intake, &OrderIntake::alertChanged, this, &OrdersPage::updateBand);
        // The alert ended without a rebuild: the cards stop flashing too.
        connect(intake, &OrderIntake::alertChanged, this,
                [this] { flashNewOrderCards(m_banner->isLit()); });
        connect(intake->autoAcceptor(), &AutoAcceptor::accepted, this, &OrdersPage::autoAccepted);
        if (intake->health())
            connect(intake->health(), &StationHealth::changed, this, &OrdersPage::updateBand);
        connect(intake, &OrderIntake::alertChanged, this, &OrdersPage::markCardsWithoutReceipt);
    }
    if (printer)
        connect(&printer->tickets(), &PrintTickets::changed, this,
                &OrdersPage::markCardsWithoutReceipt);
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
    // The top-level window is known for sure only once the page is shown, and it changes if the
    // page is moved into another one. The filter then moves along, as the sizes are shares of the
    // window.
    if (m_watchedWindow != window()) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
        applySizes();
    }
    // Done at the first showing only. The state is the context object of the delayed call, so the
    // call is dropped if the state is destroyed first.
    if (!m_started) {
        m_started = true;
        // After the first frame has been drawn.
        QTimer::singleShot(0, m_state.get(), &OrdersPageState::start);
        m_alert->update();
    }
}

bool OrdersPage::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_watchedWindow || watched == m_row) && event->type() == QEvent::Resize)
        applySizes();
    // Resizes are only observed here; the event still reaches the widget it was meant for.
    return QWidget::eventFilter(watched, event);
}

void OrdersPage::bannerShownChanged() {
    // While a card is held the banner's room stays, shown or not, so that nothing moves under
    // the finger; it goes once the hold ends.
    const bool keepRoom = m_banner->isHidden() && m_list->heldCard();
    QSizePolicy policy = m_banner->sizePolicy();
    if (policy.retainSizeWhenHidden() != keepRoom) {
        policy.setRetainSizeWhenHidden(keepRoom);
        m_banner->setSizePolicy(policy);
    }
    // Stored before applySizes(), which reads it to decide whether a hidden banner still takes
    // room.
    m_bannerRoomKept = keepRoom;
    applySizes();
}

void OrdersPage::applySizes() {
    // Wanted sizes are shares of the whole window, then limited to the row, which is what the
    // banner and the band leave over.
    const QSize window = this->window()->size();
    const QSize room = m_row->size();
    // The banner takes its room from the list and the details while it shows.
    const int bannerRoom = m_banner->isHidden() && !m_bannerRoomKept
                               ? 0
                               : AlertBanner::bannerHeight + AlertBanner::bannerGap;
    // A window and row 1280 wide give the list 576, well under its limit of 1280 - 50 - 360 = 870.
    // At 700 the share is 315 but the limit 290, so the list gets 290. The inner max keeps the
    // upper bound from falling below 0, which std::clamp does not allow.
    const int listWidth = std::clamp(static_cast<int>(window.width() * listWidthShare), 0,
                                     std::max(0, room.width() - detailsGap - narrowestDetails));
    const int listHeight = std::clamp(
        static_cast<int>(window.height() * listHeightShare) - bannerRoom, 0, room.height());
    m_list->setGeometry(0, (room.height() - listHeight) / 2, listWidth, listHeight);
    const QSize waiting = m_waiting->size();
    m_waiting->move(0, (room.height() - waiting.height()) / 2);
    if (m_details) {
        // The details start to the right of whichever view is shown, the list or the waiting
        // notice. isHidden() tells the list's own state even while the page itself is not on
        // screen yet.
        const int left = (m_list->isHidden() ? waiting.width() : listWidth) + detailsGap;
        const int width = std::clamp(room.width() - left, 0, OrderDetails::panelWidth());
        const int height = std::clamp(
            static_cast<int>(window.height() * detailsHeightShare) - bannerRoom, 0, room.height());
        m_details->setGeometry(left, (room.height() - height) / 2, width, height);
    }
}

void OrdersPage::markCardsWithoutReceipt() {
    QSet<QString> without;
    // When receipts are printing, or there is no printer, the set stays empty and is still handed
    // on, so the list learns that no card needs the mark. Reprints are left out of it.
    if (m_intake && m_intake->receiptsNotPrinting() && m_printer) {
        for (const Ticket& ticket : m_printer->tickets().notOnPaper()) {
            if (!ticket.reprint)
                without.insert(ticket.orderKey);
        }
    }
    m_list->setWithoutReceipt(without);
}

void OrdersPage::updateBand() {
    if (!m_intake)
        return;
    // Without a health service there are no problem lines, but the band is still told whether
    // orders are accepted automatically.
    const QStringList problems =
        m_intake->health()
            ? HealthBand::problemLines(*m_intake->health(), m_intake->receiptsNotPrinting())
            : QStringList();
    m_band->setLines(problems, m_intake->autoAcceptor()->isEnabled());
}

void OrdersPage::autoAccepted(const OrderPtr& order) {
    const QDateTime now = m_intake ? m_intake->clock()->now() : QDateTime::currentDateTime();
    // Accepting the same key again replaces its time, so the flash runs its full length from the
    // latest acceptance.
    m_autoAccepted.insert(OrderIntake::orderKey(*order), now);
    // Lit at once (each flash turns the light over), then every period.
    m_autoAcceptLit = false;
    m_autoAcceptTimer->start();
    flashAutoAcceptedCards();
}

// Drops the orders whose flash time is over, turns the one shared light over and applies it to the
// cards. When the last order is dropped the timer stops, but the loop over the cards still runs,
// and that last pass turns the remaining lit cards off.
void OrdersPage::flashAutoAcceptedCards() {
    const QDateTime now = m_intake ? m_intake->clock()->now() : QDateTime::currentDateTime();
    for (auto it = m_autoAccepted.begin(); it != m_autoAccepted.end();) {
        if (it.value().msecsTo(now) >= std::chrono::milliseconds(autoAcceptFlash).count())
            it = m_autoAccepted.erase(it);
        else
            ++it;
    }
    m_autoAcceptLit = !m_autoAcceptLit;
    if (m_autoAccepted.isEmpty())
        m_autoAcceptTimer->stop();
    for (OrderCard* card : m_list->cards()) {
        card->setAutoAcceptLit(m_autoAcceptLit &&
                               m_autoAccepted.contains(OrderIntake::orderKey(*card->order())));
    }
}

// Lights the cards of new orders in step with the banner; runs on each flash, when the alert
// changes and at the end of rebuild().
void OrdersPage::flashNewOrderCards(bool lit) {
    const bool alertOn = m_intake && m_intake->isAlertOn();
    if (m_banner->isFlashing() && !alertOn && !(m_intake && m_intake->receiptsNotPrinting())) {
        // Accepted: the alert ended without a rebuild.
        m_alert->update();
    }
    // The banner can also flash because receipts are not printing. Cards follow it only while the
    // new-order alert is on, so `lit` alone does not decide.
    const bool flashing = m_banner->isFlashing() && alertOn;
    for (OrderCard* card : m_list->cards())
        card->setAlertLit(flashing && lit && card->order()->isNew());
}

// Brings every view in line with the intake and the state. No list at all shows the waiting
// notice, whereas an empty list still counts as a list and shows the list view.
void OrdersPage::rebuild() {
    const std::optional<OrderList> orders =
        m_intake ? m_intake->orders() : std::optional<OrderList>();
    const OrderPtr selected = m_state->selectedOrder();
    if (orders) {
        m_waiting->hide();
        QHash<QString, QDateTime> notCurrent;
        for (const OrderPtr& order : *orders) {
            const QString source = order->url.value_or(QString());
            // A source already noted as not current is not looked up again for its further orders.
            if (notCurrent.contains(source))
                continue;
            if (const std::optional<QDateTime> since = m_intake->notCurrentSince(source))
                notCurrent.insert(source, *since);
        }
        m_list->setNotCurrentSources(notCurrent);
        markCardsWithoutReceipt();
        m_list->setOrders(OrdersPageState::listOrder(*orders),
                          selected ? selected->order_id : std::nullopt,
                          selected ? selected->url : std::nullopt);
        m_list->show();
    } else {
        m_list->hide();
        m_waiting->show();
    }
    // Needs the visibility set just above, since the left edge of the details depends on whether
    // the list is hidden.
    applySizes();

    if (selected && !m_details) {
        m_details = new OrderDetails(selected, m_row);
        m_details->setPrinter(m_printer);
        // The pass above skipped the details because the panel did not exist yet. This one gives
        // it its place before it is first shown.
        applySizes();
        m_details->show();
    } else if (selected) {
        m_details->setOrder(selected);
    } else if (m_details) {
        delete m_details;
        // applySizes() and the next rebuild() test this pointer to tell whether a panel exists.
        m_details = nullptr;
    }
    // Tab goes from the list to the details' "Print" (made anew with each order shown).
    if (m_details)
        setTabOrder(m_list, m_details->printButton());
    // Before the first showing this is left to showEvent(), which updates the alert once itself.
    if (m_started)
        m_alert->update();
    updateBand();
    flashNewOrderCards(m_banner->isLit());
    // The list may hold other cards now, so the current light is applied at once instead of at the
    // next tick, up to 500 ms later.
    for (OrderCard* card : m_list->cards()) {
        card->setAutoAcceptLit(m_autoAcceptLit &&
                               m_autoAccepted.contains(OrderIntake::orderKey(*card->order())));
    }
}
