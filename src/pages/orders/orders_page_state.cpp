#include "pages/orders/orders_page_state.h"

#include "common/async.h"
#include "common/diagnostics.h"
#include "common/errors.h"
#include "helpers/date_time.h"
#include "pages/orders/order_poller.h"
#include "platform/media_alert_player.h"
#include "platform/network_watcher.h"
#include "platform/threaded_alert_player.h"
#include "services/order_service.h"
#include "services/printer_service.h"
#include "services/station_health.h"
#include "services/station_setting_service.h"
#include "services/url_service.h"
#include "widgets/notice_sink.h"
#include "widgets/refresh_dialog.h"

#include <QWidget>
#include <algorithm>

namespace {

QString errorText(const std::exception& error) {
    if (const auto* known = dynamic_cast<const OrvakError*>(&error))
        return known->text();
    return QString::fromUtf8(error.what());
}

} // namespace

OrdersPageState::OrdersPageState(OrdersPageOptions options, QObject* parent)
    : QObject(parent),
      m_source(options.source ? std::move(options.source) : std::make_shared<OrderService>()),
      m_notices(std::move(options.notices)), m_health(options.health),
      m_audioPlayer(options.audioPlayer ? std::move(options.audioPlayer)
                                        : std::make_unique<ThreadedAlertPlayer>(
                                              [] { return std::make_unique<MediaAlertPlayer>(); })),
      m_network(options.network ? std::move(options.network) : createNetworkWatcher()),
      m_clock(options.clock ? std::move(options.clock) : Clock::system()),
      m_poller(new OrderPoller(options.pollInterval, m_clock, this)),
      m_autoAcceptor(new AutoAcceptor(m_source, this)) {
    connect(m_poller, &OrderPoller::pollDue, this,
            [this] { startDetached(fetchOrderData(), QStringLiteral("Fetching orders")); });
    connect(m_network.get(), &NetworkWatcher::reachableAgain, this, [this] {
        // Only a page that has started polls; a fetch under way is superseded by this one.
        if (m_latestFetch > 0)
            startDetached(fetchOrderData(), QStringLiteral("Fetching orders"));
    });
    connect(m_audioPlayer.get(), &AlertPlayer::completed, this, [this] {
        if (m_health) {
            if (const std::optional<QString> problem = m_audioPlayer->whyNotHeard())
                m_health->soundFailed(*problem);
            else
                m_health->soundPlayable();
        }
        if (m_isAlertOn)
            playAudioLoop();
    });
    connect(m_audioPlayer.get(), &AlertPlayer::errorOccurred, this, [this](const QString& text) {
        printDiagnostic(QStringLiteral("Alert sound failed: %1").arg(text));
        if (m_health)
            m_health->soundFailed(text);
    });
    startDetached(applySavedAlertVolume(m_audioPlayer.get()),
                  QStringLiteral("Setting the alert volume"));
    if (options.autoAccept) {
        m_autoAcceptor->setEnabled(*options.autoAccept);
        m_autoAcceptKnown = true;
    } else {
        startDetached(readAutoAcceptSetting(), QStringLiteral("Reading the station settings"));
    }
}

OrdersPageState::~OrdersPageState() {
    m_poller->stop();
    stopAudio();
    // The stand-by dialog belongs to this page: a new page opens its own when it needs one.
    closeStandByDialog();
}

bool OrdersPageState::hasPendingPoll() const {
    return m_poller->hasPendingPoll();
}

void OrdersPageState::start() {
    if (!m_autoAcceptKnown) {
        m_startWhenKnown = true;
        return;
    }
    startDetached(fetchOrderData(true), QStringLiteral("Fetching orders"));
}

QCoro::Task<void> OrdersPageState::readAutoAcceptSetting() {
    const QPointer<OrdersPageState> guard(this);
    bool autoAccept = false;
    try {
        autoAccept = (co_await stationSettingsOrDefaults()).autoAccept;
    } catch (const std::exception& error) {
        printDiagnostic(QStringLiteral("Reading the station settings failed: %1; new orders are "
                                       "not accepted automatically")
                            .arg(errorText(error)));
    }
    if (!guard)
        co_return;
    m_autoAcceptor->setEnabled(autoAccept);
    m_autoAcceptKnown = true;
    if (m_startWhenKnown) {
        m_startWhenKnown = false;
        start();
    }
}

OrderSelectHandler OrdersPageState::selectHandler() {
    return [state = QPointer<OrdersPageState>(this)](OrderPtr order) {
        if (state)
            state->selectOrder(std::move(order));
    };
}

OrderUpdateHandler OrdersPageState::updateHandler() {
    return [state = QPointer<OrdersPageState>(this)](OrderPtr order, OrderAction action,
                                                     std::function<void()> done) {
        if (state)
            state->updateOrder(std::move(order), action, std::move(done));
        else if (done)
            done();
    };
}

QCoro::Task<void> OrdersPageState::fetchOrderData(bool updateUi) {
    const QPointer<OrdersPageState> guard(this);
    const quint64 fetch = m_poller->beginFetch();
    m_latestFetch = fetch;
    const std::shared_ptr<OrderSource> source = m_source;

    SourcesPoll poll;
    std::optional<QString> error;
    bool storeProblem = false;
    try {
        poll = co_await source->pollSources();
    } catch (const StoreFileError& problem) {
        error = problem.text();
        storeProblem = true;
    } catch (const std::exception& problem) {
        error = errorText(problem);
    }
    if (!guard)
        co_return;
    // Only the newest fetch moves the timer, stand-by and health: an older one that ends late,
    // failed or not, changes none of them.
    const bool newest = fetch == m_latestFetch;

    if (error) {
        printDiagnostic(*error);
        if (newest) {
            if (storeProblem)
                reportStoreProblem(*error);
            m_poller->schedule();
        }
        co_return;
    }
    if (poll.isEmpty())
        printDiagnostic(OrderService::noSourceMessage);
    bool answered = false;
    for (const SourceOrders& one : std::as_const(poll)) {
        if (one.success)
            answered = true;
        else
            printDiagnostic(one.message);
    }
    if (answered) {
        printDiagnostic(QStringLiteral("Success"));
        m_shownStoreProblem.reset();
    }
    if (!newest)
        co_return;

    reportSources(poll);
    if (answered && m_poller->isCurrent(fetch) && m_actionsUnderWay == 0) {
        m_poller->markShown(fetch);
        applyPoll(poll, updateUi);
    }
    for (const SourceOrders& one : std::as_const(poll)) {
        if (one.loginRefused) {
            m_refused.insert(one.baseUrl);
            if (!m_loggingIn.contains(one.baseUrl))
                startDetached(loginAgain(one.baseUrl), QStringLiteral("Logging in again"));
        } else if (one.success) {
            m_refused.remove(one.baseUrl);
        }
    }
    if (m_refused.isEmpty())
        closeStandByDialog();
    m_poller->schedule();
}

void OrdersPageState::reportSources(const SourcesPoll& poll) {
    if (!m_health)
        return;
    QList<QString> saved;
    for (const SourceOrders& one : poll) {
        saved.append(one.baseUrl);
        if (one.success)
            m_health->sourceSucceeded(one.baseUrl);
        else if (one.loginRefused)
            m_health->sourceLoginRefused(one.baseUrl);
        else
            m_health->sourceFailed(one.baseUrl, one.problem.isEmpty() ? one.message : one.problem);
    }
    m_health->keepSources(saved);
}

void OrdersPageState::applyPoll(const SourcesPoll& poll, bool updateUi) {
    OrderList orders;
    QSet<QString> failing;
    for (const SourceOrders& one : poll) {
        if (one.success)
            orders.append(one.orders);
        else
            failing.insert(one.baseUrl);
    }
    // A source that does not answer keeps its last orders on the list until it answers again.
    if (m_orders && !failing.isEmpty()) {
        for (const OrderPtr& order : std::as_const(*m_orders)) {
            if (order->url && failing.contains(*order->url))
                orders.append(order);
        }
    }
    applyOrders(std::move(orders), updateUi);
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
    // Keyed by instants, found once per order (and mostly remembered from the reply's
    // conversion): comparing local date-times converts both on every comparison.
    struct Keyed {
        std::optional<qint64> time;
        OrderPtr order;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(static_cast<size_t>(orders.size()));
    for (const OrderPtr& order : orders)
        keyed.push_back({order->order_time ? instantOf(*order->order_time) : std::nullopt, order});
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
    // Accepts sent earlier that did not hold: those orders go to staff.
    autoAcceptFailed(m_autoAcceptor->stillNew(*m_newOrders));
    const OrderList toAccept = m_autoAcceptor->claim(*m_newOrders);
    if (m_autoAcceptor->needsStaff(*m_newOrders))
        playAudioLoop();
    else if (!toAccept.isEmpty())
        playAudioOnce();
    startDetached(printNewOrders(*m_newOrders, toAccept),
                  QStringLiteral("Printing the new orders"));
    m_selectedOrder = m_newOrders->first();
    emit changed();
}

QCoro::Task<void> OrdersPageState::printNewOrders(OrderList orders, OrderList toAccept) {
    const QPointer<OrdersPageState> guard(this);
    const QPointer<StationHealth> health = m_health;
    bool ledgerProblem = false;
    const auto onLedgerProblem = [guard, health, &ledgerProblem](const QString& file,
                                                                 const QString& cause) {
        ledgerProblem = true;
        printDiagnostic(
            QStringLiteral("Recording a printed order in %1 failed: %2").arg(file, cause));
        if (health)
            health->ledgerWriteFailed(cause);
        if (guard)
            guard->notify(QStringLiteral("Printed orders cannot be recorded in %1 (%2). They are "
                                         "not printed again until the station restarts.")
                              .arg(file, cause));
    };
    bool receiptsPrinted = false;
    try {
        const int printed =
            co_await PrinterService::printOrders(std::move(orders), onLedgerProblem);
        receiptsPrinted = true;
        if (health && printed > 0 && !ledgerProblem)
            health->printerSucceeded();
    } catch (const std::exception& error) {
        printDiagnostic(QStringLiteral("Printing the new orders failed: %1").arg(errorText(error)));
        if (health)
            health->printerFailed(errorText(error));
        // Said once while it is open: the notice sink does not repeat an open notice.
        if (guard) {
            guard->notify(printFailedText);
            guard->autoAcceptFailed(
                guard->m_autoAcceptor->printingFailed(toAccept, errorText(error)));
        }
    }
    // Accepted only once their receipts are on paper.
    if (receiptsPrinted && guard && !toAccept.isEmpty())
        co_await guard->acceptPrinted(std::move(toAccept));
}

QCoro::Task<void> OrdersPageState::acceptPrinted(OrderList toAccept) {
    const QPointer<OrdersPageState> guard(this);
    // As the card's "Accept": fetches that started before the request may predate it at the
    // source, and none is shown while it is under way.
    m_poller->markEarlierStale();
    ++m_actionsUnderWay;
    const qsizetype sent = toAccept.size();
    const QList<AutoAcceptor::Failure> failures =
        co_await m_autoAcceptor->acceptPrinted(std::move(toAccept));
    if (!guard)
        co_return;
    --m_actionsUnderWay;
    m_poller->markEarlierStale();
    if (m_health && failures.size() < sent)
        m_health->autoAcceptSucceeded();
    autoAcceptFailed(failures);
    startDetached(fetchOrderData(true), QStringLiteral("Fetching orders"));
}

void OrdersPageState::autoAcceptFailed(const QList<AutoAcceptor::Failure>& failures) {
    if (failures.isEmpty())
        return;
    for (const AutoAcceptor::Failure& failure : failures) {
        printDiagnostic(failure.problem);
        if (m_health)
            m_health->autoAcceptFailed(failure.problem);
    }
    playAudioLoop();
}

void OrdersPageState::playAudioLoop() {
    m_isAlertOn = true;
    if (!m_audioPlayer->isPlaying())
        m_audioPlayer->play(alertSound);
}

void OrdersPageState::playAudioOnce() {
    // A looping alert for another order goes on as it is.
    if (!m_isAlertOn && !m_audioPlayer->isPlaying())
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

void OrdersPageState::updateOrder(OrderPtr order, OrderAction action, std::function<void()> done) {
    if (action == OrderAction::Accept)
        stopAudio();
    m_poller->markEarlierStale();
    ++m_actionsUnderWay;
    startDetached(sendUpdate(std::make_shared<PendingUpdate>(
                      PendingUpdate{std::move(order), action, std::move(done)})),
                  QStringLiteral("Updating the order"));
}

QCoro::Task<void> OrdersPageState::sendUpdate(std::shared_ptr<PendingUpdate> update) {
    const QPointer<OrdersPageState> guard(this);
    const std::shared_ptr<OrderSource> source = m_source;
    try {
        co_await source->sendAction(update->order, update->action);
    } catch (const std::exception& error) {
        printDiagnostic(QStringLiteral("The order cannot be updated (%1): %2")
                            .arg(actionName(update->action), errorText(error)));
    }
    if (guard) {
        --guard->m_actionsUnderWay;
        // Fetches started while the request was under way may predate it at the source.
        guard->m_poller->markEarlierStale();
        startDetached(guard->fetchOrderData(true), QStringLiteral("Fetching orders"));
    }
    if (update->done)
        update->done();
}

QCoro::Task<void> OrdersPageState::loginAgain(QString baseUrl) {
    const QPointer<OrdersPageState> guard(this);
    const std::shared_ptr<OrderSource> source = m_source;
    m_loggingIn.insert(baseUrl);
    Result<QString> login;
    try {
        login = co_await source->loginTo(baseUrl);
    } catch (const std::exception& error) {
        login = Result<QString>::fail(errorText(error));
    }
    if (!guard)
        co_return;
    m_loggingIn.remove(baseUrl);
    if (!login.success) {
        printDiagnostic(QStringLiteral("Logging in again to %1 failed: %2")
                            .arg(baseUrl, login.message.value_or(QString())));
        if (m_refused.contains(baseUrl))
            enterStandBy();
        co_return;
    }
    printDiagnostic(QStringLiteral("Logged in again to %1").arg(baseUrl));
    sourceLoggedIn(baseUrl);
}

void OrdersPageState::sourceLoggedIn(const QString& baseUrl) {
    m_refused.remove(baseUrl);
    if (m_refused.isEmpty())
        closeStandByDialog();
    startDetached(fetchOrderData(), QStringLiteral("Fetching orders"));
}

void OrdersPageState::enterStandBy() {
    // One stand-by dialog at a time.
    if (m_refreshDialog)
        return;
    startDetached(runStandByDialog(), QStringLiteral("Stand-by"));
}

QCoro::Task<void> OrdersPageState::runStandByDialog() {
    auto* dialog = new RefreshDialog(
        standByMessage,
        [state = QPointer<OrdersPageState>(this)] {
            if (state)
                startDetached(state->refreshToken(), QStringLiteral("Refreshing the logins"));
        },
        dialogParent());
    const QPointer<RefreshDialog> opened(dialog);
    m_refreshDialog = dialog;
    connect(dialog, &QDialog::finished, this, [this, opened] {
        if (m_refreshDialog == opened)
            m_refreshDialog.clear();
    });
    dialog->open();
    co_await firstEmission(dialog, &QDialog::finished);
    // Deleted only now that this opener has resumed; `this` may be gone.
    if (opened)
        opened->deleteLater();
}

void OrdersPageState::closeStandByDialog() {
    if (m_refreshDialog)
        m_refreshDialog->reject();
}

QCoro::Task<void> OrdersPageState::refreshToken() {
    const QPointer<OrdersPageState> guard(this);
    const std::shared_ptr<OrderSource> source = m_source;
    Result<QString> refreshed;
    try {
        refreshed = co_await source->loginToAll();
    } catch (const std::exception& error) {
        printDiagnostic(errorText(error));
        refreshed = Result<QString>::fail(errorText(error));
    }
    if (!guard)
        co_return;
    if (!refreshed.success) {
        notify(refreshFailedText);
        co_return;
    }
    m_refused.clear();
    closeStandByDialog();
    co_await fetchOrderData();
}

void OrdersPageState::reportStoreProblem(const QString& text) {
    // Said once, not at every poll, until the file can be used again.
    if (m_shownStoreProblem == text)
        return;
    m_shownStoreProblem = text;
    notify(text);
}

void OrdersPageState::notify(const QString& text) {
    (m_notices ? m_notices : Notices::current())->showError(text);
}

QWidget* OrdersPageState::dialogParent() const {
    return m_view ? m_view->window() : nullptr;
}
