#include "pages/orders/orders_page_state.h"

#include "app/navigator.h"
#include "common/async.h"
#include "common/diagnostics.h"
#include "common/errors.h"
#include "data/api_client.h"
#include "helpers/date_time.h"
#include "helpers/helper_functions.h"
#include "platform/media_alert_player.h"
#include "services/auth_service.h"
#include "services/order_service.h"
#include "services/printer_service.h"
#include "services/station_setting_service.h"
#include "services/url_service.h"
#include "widgets/refresh_dialog.h"

#include <QCoroSignal>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace {

QString errorText(const std::exception& error) {
    if (const auto* known = dynamic_cast<const OrvakError*>(&error))
        return known->text();
    return QString::fromUtf8(error.what());
}

// Prints the new orders (each once, by the ledger); a failure is shown to staff.
QCoro::Task<void> printNewOrders(OrderList orders) {
    try {
        co_await PrinterService::printOrders(std::move(orders));
    } catch (const std::exception& error) {
        printDiagnostic(QStringLiteral("Printing the new orders failed: %1").arg(errorText(error)));
        showErrorDialog(OrdersPageState::printFailedText);
    }
}

} // namespace

OrdersPageState::OrdersPageState(OrdersPageOptions options, QObject* parent)
    : QObject(parent), m_orderService(std::make_shared<OrderService>()),
      m_audioPlayer(options.audioPlayer ? std::move(options.audioPlayer)
                                        : std::make_unique<MediaAlertPlayer>()),
      m_pollInterval(options.pollInterval),
      m_clock(options.clock ? std::move(options.clock) : Clock::system()) {
    connect(m_audioPlayer.get(), &AlertPlayer::completed, this, [this] {
        if (m_isAlertOn)
            playAudioLoop();
    });
    connect(m_audioPlayer.get(), &AlertPlayer::errorOccurred, this, [](const QString& text) {
        printDiagnostic(QStringLiteral("Alert sound failed: %1").arg(text));
    });
    startDetached(applySavedAlertVolume(m_audioPlayer.get()),
                  QStringLiteral("Setting the alert volume"));
}

OrdersPageState::~OrdersPageState() {
    stopTimer();
    stopAudio();
    // The stand-by dialog belongs to this page: a new page opens its own when it needs one.
    if (m_refreshDialog)
        m_refreshDialog->reject();
}

void OrdersPageState::start() {
    startDetached(fetchOrderData(true), QStringLiteral("Fetching orders"));
}

OrderSelectHandler OrdersPageState::selectHandler() {
    return [state = QPointer<OrdersPageState>(this)](OrderPtr order) {
        if (state)
            state->selectOrder(std::move(order));
    };
}

OrderUpdateHandler OrdersPageState::updateHandler() {
    return [state = QPointer<OrdersPageState>(this)](OrderPtr order, QString action,
                                                     std::function<void()> done) {
        if (state)
            state->updateOrder(std::move(order), std::move(action), std::move(done));
        else if (done)
            done();
    };
}

QCoro::Task<void> OrdersPageState::fetchOrderData(bool updateUi) {
    const QPointer<OrdersPageState> guard(this);
    stopTimer();
    const quint64 fetch = ++m_fetchesStarted;
    const std::shared_ptr<OrderService> service = m_orderService;

    Result<OrderList> result;
    std::optional<QString> error;
    bool storeProblem = false;
    try {
        result = co_await service->getOrders();
    } catch (const StoreFileError& problem) {
        error = problem.text();
        storeProblem = true;
    } catch (const std::exception& problem) {
        // A reply of the wrong shape: a failed fetch like any other.
        error = errorText(problem);
    }
    if (!guard)
        co_return;

    if (error) {
        printDiagnostic(*error);
        if (storeProblem)
            reportStoreProblem(*error);
        startTimer();
        co_return;
    }
    if (!result.success) {
        printDiagnostic(result.message.value_or(QStringLiteral("Data fetching failed")));
        co_await handleFailure(std::move(result));
        co_return;
    }

    printDiagnostic(QStringLiteral("Success"));
    m_shownStoreProblem.reset();
    if (fetch >= m_firstCurrentFetch) {
        m_firstCurrentFetch = fetch + 1;
        applyOrders(result.data.value_or(OrderList()), updateUi);
    }
    startTimer();
}

void OrdersPageState::applyOrders(OrderList orders, bool updateUi) {
    if (orders.isEmpty())
        return;
    const bool firstOrders = !m_orders;
    sortNewestFirst(orders);
    m_orders = std::move(orders);
    if (hasNewOrder()) {
        handleNewOrder();
    } else if (updateUi || firstOrders) {
        m_selectedOrder = m_orders->first();
        emit changed();
    }
}

void OrdersPageState::sortNewestFirst(OrderList& orders) {
    struct Keyed {
        std::optional<QDateTime> time;
        OrderPtr order;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(static_cast<size_t>(orders.size()));
    for (const OrderPtr& order : orders) {
        std::optional<QDateTime> time;
        if (order->order_time) {
            try {
                time = parseDateTime(*order->order_time);
            } catch (const FormatError&) {
            }
        }
        keyed.push_back({time, order});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.time && b.time)
            return *a.time > *b.time;
        return a.time.has_value() && !b.time.has_value();
    });
    for (qsizetype i = 0; i < orders.size(); ++i)
        orders[i] = keyed[static_cast<size_t>(i)].order;
}

bool OrdersPageState::hasNewOrder() {
    if (!m_orders)
        return false;
    OrderList found;
    for (const OrderPtr& order : std::as_const(*m_orders)) {
        if (order->isNew())
            found.append(order);
    }
    if (found.isEmpty())
        return false;
    m_newOrders = std::move(found);
    return true;
}

void OrdersPageState::handleNewOrder() {
    playAudioLoop();
    startDetached(printNewOrders(*m_newOrders), QStringLiteral("Printing the new orders"));
    m_selectedOrder = m_newOrders->first();
    emit changed();
}

QCoro::Task<void> OrdersPageState::handleFailure(Result<OrderList> result) {
    stopTimer();
    if (result.message != ApiClient::authenticationFailed) {
        startTimer();
        co_return;
    }
    // Stand-by: no timer until a fetch succeeds. One stand-by dialog at a time.
    if (m_refreshDialog)
        co_return;
    const QPointer<RefreshDialog> dialog = openStandByDialog();
    co_await qCoro(dialog.data(), &QDialog::finished);
}

RefreshDialog* OrdersPageState::openStandByDialog() {
    auto* dialog = new RefreshDialog(
        standByMessage,
        [state = QPointer<OrdersPageState>(this)] {
            if (state)
                startDetached(state->refreshToken(), QStringLiteral("Refreshing the logins"));
        },
        dialogParent());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_refreshDialog = dialog;
    dialog->open();
    return dialog;
}

void OrdersPageState::startTimer() {
    stopTimer();
    m_timer = new QTimer(this);
    m_timer->setInterval(m_pollInterval);
    connect(m_timer, &QTimer::timeout, this,
            [this] { startDetached(fetchOrderData(), QStringLiteral("Fetching orders")); });
    m_timer->start();
}

void OrdersPageState::stopTimer() {
    if (!m_timer)
        return;
    m_timer->stop();
    // It may be the timer whose tick is running now.
    m_timer->deleteLater();
    m_timer = nullptr;
}

void OrdersPageState::playAudioLoop() {
    m_isAlertOn = true;
    if (!m_audioPlayer->isPlaying())
        m_audioPlayer->play(alertSound);
}

void OrdersPageState::stopAudio() {
    m_audioPlayer->stop();
    m_isAlertOn = false;
}

void OrdersPageState::selectOrder(OrderPtr order) {
    m_selectedOrder = std::move(order);
    emit changed();
}

void OrdersPageState::updateOrder(OrderPtr order, QString action, std::function<void()> done) {
    if (action == QStringLiteral("accept"))
        stopAudio();
    markEarlierFetchesStale();
    startDetached(sendUpdate(std::make_shared<PendingUpdate>(
                      PendingUpdate{std::move(order), std::move(action), std::move(done)})),
                  QStringLiteral("Updating the order"));
}

QCoro::Task<void> OrdersPageState::sendUpdate(std::shared_ptr<PendingUpdate> update) {
    const QPointer<OrdersPageState> guard(this);
    const std::shared_ptr<OrderService> service = m_orderService;
    try {
        if (update->action == QStringLiteral("complete"))
            co_await service->completeOrder(update->order);
        else
            co_await service->acceptOrder(update->order);
    } catch (const std::exception& error) {
        printDiagnostic(QStringLiteral("The order cannot be updated (%1): %2")
                            .arg(update->action, errorText(error)));
    }
    if (guard) {
        guard->markEarlierFetchesStale();
        startDetached(guard->fetchOrderData(true), QStringLiteral("Fetching orders"));
    }
    if (update->done)
        update->done();
}

void OrdersPageState::markEarlierFetchesStale() {
    m_firstCurrentFetch = m_fetchesStarted + 1;
}

QCoro::Task<void> OrdersPageState::refreshToken() {
    const QPointer<OrdersPageState> guard(this);
    Result<RemoteSourceList> sources;
    try {
        const UrlService urls;
        sources = co_await urls.get();
    } catch (const std::exception& error) {
        printDiagnostic(errorText(error));
        sources = Result<RemoteSourceList>::fail(errorText(error));
    }
    if (!guard)
        co_return;
    if (!sources.success) {
        showErrorDialog(refreshFailedText);
        co_return;
    }

    Result<QString> refreshed;
    try {
        const AuthService auth;
        refreshed = co_await auth.refreshToken(sources.data.value_or(RemoteSourceList()));
    } catch (const std::exception& error) {
        printDiagnostic(errorText(error));
        refreshed = Result<QString>::fail(errorText(error));
    }
    if (!guard)
        co_return;
    if (!refreshed.success) {
        showErrorDialog(refreshFailedText);
        co_return;
    }
    co_await fetchOrderData();
}

void OrdersPageState::reportStoreProblem(const QString& text) {
    // Said once, not at every poll, until the file can be used again.
    if (m_shownStoreProblem == text)
        return;
    m_shownStoreProblem = text;
    showErrorDialog(text);
}

QWidget* OrdersPageState::dialogParent() const {
    if (Navigator* navigator = Navigator::instance()) {
        if (QWidget* parent = navigator->dialogParent())
            return parent;
    }
    return m_view ? m_view->window() : nullptr;
}
