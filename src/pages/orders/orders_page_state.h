#pragma once

#include "common/clock.h"
#include "data/result.h"
#include "models/order_action.h"
#include "models/order_model.h"
#include "pages/orders/components/order_card.h"
#include "platform/alert_player.h"
#include "platform/network_watcher.h"
#include "services/auto_acceptor.h"
#include "services/order_source.h"
#include "services/station_health.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class NoticeSink;
class OrderPoller;
class QWidget;
class RefreshDialog;
class StationHealth;

// What an orders page is made with; every part has the station's default.
struct OrdersPageOptions {
    std::unique_ptr<AlertPlayer> audioPlayer;       // default: Qt Multimedia, audio thread
    std::chrono::milliseconds pollInterval{30'000}; // after each completed fetch
    std::shared_ptr<const Clock> clock;             // default: the system clock
    std::shared_ptr<OrderSource> source;            // default: OrderService over the data folder
    std::shared_ptr<NoticeSink> notices;            // default: the installed notice sink
    StationHealth* health = nullptr;                // told how sources, printer and sound do
    std::unique_ptr<NetworkWatcher> network;        // default: the system's reachability
    std::optional<bool> autoAccept;                 // default: "autoAccept" of station.json
};

// The state of the orders page: the orders and the selected one, polling, the new-order alert,
// printing the new orders, and what staff do with an order. Emits changed() whenever the page is
// to be rebuilt.
//
// Polling (OrderPoller): a fetch at start, then one each poll interval after the previous fetch
// completed; at once when the network comes back or the machine wakes. Every source is asked at
// every poll; the orders of the sources that answered are shown, and a failing source keeps its
// last orders on the list. A source that refuses its token is logged in to again by the station
// at once, and again after each poll it still refuses; the stand-by dialog opens only when such a
// login failed, and closes when every refused source has been logged in to again (by the station
// or by its "Refresh" button). Other sources are polled and printed meanwhile.
//
// With automatic accept on, each new order is printed and then accepted by the station itself
// (AutoAcceptor), and the alert plays once instead of looping; an order that cannot be accepted
// so (printing or the accept failed, or it is still new at a later poll) rings the looping alert
// and goes to staff as any new order does. The setting is read before the first fetch.
//
// Results of a fetch are dropped when a later fetch has started, or when staff acted on an order
// after it started (the fetch that follows the action brings the state after it); such a stale
// failure changes neither the timer nor stand-by. The page going away (destruction) ends timer,
// sound and dialog; work still under way then changes nothing when it ends.
class OrdersPageState : public QObject {
    Q_OBJECT

public:
    explicit OrdersPageState(OrdersPageOptions options = {}, QObject* parent = nullptr);
    ~OrdersPageState() override;

    static inline const QString alertSound = QStringLiteral("sounds/spn.mp3");
    static inline const QString standByMessage =
        QStringLiteral("On stand by mode press to login again");
    static inline const QString refreshFailedText =
        QStringLiteral("Problem with refreshing. please try again");
    static inline const QString printFailedText = QStringLiteral("This order has formating issue");

    // Absent until the first non-empty reply; then the last non-empty list, newest first.
    const std::optional<OrderList>& orders() const { return m_orders; }
    const std::optional<OrderList>& newOrders() const { return m_newOrders; }
    OrderPtr selectedOrder() const { return m_selectedOrder; }
    bool isAlertOn() const { return m_isAlertOn; }
    bool hasPendingPoll() const;
    OrderPoller* poller() const { return m_poller; }
    // True while the stand-by dialog is open.
    bool isStandByDialogOpen() const { return !m_refreshDialog.isNull(); }
    // The sources that refused their token and have not been logged in to again since.
    QSet<QString> refusedSources() const { return m_refused; }
    AlertPlayer* audioPlayer() const { return m_audioPlayer.get(); }
    AutoAcceptor* autoAcceptor() const { return m_autoAcceptor; }
    std::shared_ptr<const Clock> clock() const { return m_clock; }

    // The view whose window dialogs cover.
    void setView(QWidget* view) { m_view = view; }

    // The first fetch, once the page has been drawn (and the automatic accept setting read).
    void start();

    // The handlers of the orders list; they do nothing once this state is gone.
    OrderSelectHandler selectHandler();
    OrderUpdateHandler updateHandler();

    // The new orders of `orders` (status containing "proc"), newest first, become newOrders.
    bool hasNewOrder();
    // Alert, print the new orders, select the newest of them.
    void handleNewOrder();
    void playAudioLoop();
    // The alert once, not looping (a new order the station accepts by itself).
    void playAudioOnce();
    void stopAudio();
    // The stand-by dialog's "Refresh": logs in again to every saved source (all or nothing),
    // then fetches; a failure shows an error notice.
    QCoro::Task<void> refreshToken();

    // Newest "order_time" first; orders whose time is missing or unreadable last, in the order
    // they came. Stable.
    static void sortNewestFirst(OrderList& orders);

signals:
    void changed();

private:
    struct PendingUpdate {
        OrderPtr order;
        OrderAction action;
        std::function<void()> done;
    };

    QCoro::Task<void> fetchOrderData(bool updateUi = false);
    void applyPoll(const SourcesPoll& poll, bool updateUi);
    void applyOrders(OrderList orders, bool updateUi);
    void reportSources(const SourcesPoll& poll);
    void selectOrder(OrderPtr order);
    void updateOrder(OrderPtr order, OrderAction action, std::function<void()> done);
    QCoro::Task<void> sendUpdate(std::shared_ptr<PendingUpdate> update);
    QCoro::Task<void> printNewOrders(OrderList orders, OrderList toAccept);
    QCoro::Task<void> readAutoAcceptSetting();
    QCoro::Task<void> acceptPrinted(OrderList toAccept);
    // Orders the station could not accept by itself: looping alert, health, diagnostics.
    void autoAcceptFailed(const QList<AutoAcceptor::Failure>& failures);
    // The station's own login to one refused source; stand-by when it fails.
    QCoro::Task<void> loginAgain(QString baseUrl);
    void sourceLoggedIn(const QString& baseUrl);
    void enterStandBy();
    QCoro::Task<void> runStandByDialog();
    void closeStandByDialog();
    void reportStoreProblem(const QString& text);
    void notify(const QString& text);
    QWidget* dialogParent() const;

    std::optional<OrderList> m_orders;
    std::optional<OrderList> m_newOrders;
    OrderPtr m_selectedOrder;
    std::shared_ptr<OrderSource> m_source;
    std::shared_ptr<NoticeSink> m_notices;
    QPointer<StationHealth> m_health;
    std::unique_ptr<AlertPlayer> m_audioPlayer;
    std::unique_ptr<NetworkWatcher> m_network;
    bool m_isAlertOn = false;

    std::shared_ptr<const Clock> m_clock;
    OrderPoller* m_poller;
    AutoAcceptor* m_autoAcceptor;
    bool m_autoAcceptKnown = false;
    bool m_startWhenKnown = false;
    QPointer<QWidget> m_view;
    QPointer<RefreshDialog> m_refreshDialog;
    std::optional<QString> m_shownStoreProblem;
    QSet<QString> m_refused;   // sources whose token was refused
    QSet<QString> m_loggingIn; // sources the station is logging in to now
    int m_actionsUnderWay = 0; // accept/complete requests not yet ended
    quint64 m_latestFetch = 0;
};
