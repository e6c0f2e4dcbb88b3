#pragma once

#include "common/clock.h"
#include "data/result.h"
#include "models/order_model.h"
#include "pages/orders/components/order_card.h"
#include "platform/alert_player.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class OrderService;
class QTimer;
class QWidget;
class RefreshDialog;
class StationHealth;

// What an orders page is made with; every part has the station's default.
struct OrdersPageOptions {
    std::unique_ptr<AlertPlayer> audioPlayer;       // default: Qt Multimedia
    std::chrono::milliseconds pollInterval{30'000}; // after each completed fetch
    std::shared_ptr<const Clock> clock;             // default: the system clock
    StationHealth* health = nullptr;                // not owned; none: nothing is reported
};

// The state of the orders page: the orders and the selected one, the poll timer, the new-order
// alert, and what staff do with an order. Emits changed() whenever the page is to be rebuilt.
//
// Polling: a fetch at start, then one each poll interval after the previous fetch completed;
// at most one poll timer is ever pending. "Authentication Failed" stops polling and opens the
// stand-by dialog. The page going away (destruction) ends timer, sound and dialog; fetches and
// refreshes still under way then change nothing when they end.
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

    // Absent until the first non-empty reply; then the last non-empty reply, newest first.
    const std::optional<OrderList>& orders() const { return m_orders; }
    const std::optional<OrderList>& newOrders() const { return m_newOrders; }
    OrderPtr selectedOrder() const { return m_selectedOrder; }
    bool isAlertOn() const { return m_isAlertOn; }
    bool hasPendingPoll() const { return m_timer != nullptr; }
    // True while the stand-by dialog is open.
    bool isStandByDialogOpen() const { return !m_refreshDialog.isNull(); }
    AlertPlayer* audioPlayer() const { return m_audioPlayer.get(); }
    std::shared_ptr<const Clock> clock() const { return m_clock; }

    // The view whose window dialogs cover when the application has no navigator.
    void setView(QWidget* view) { m_view = view; }

    // The first fetch, once the page has been drawn.
    void start();

    // The handlers of the orders list; they do nothing once this state is gone.
    OrderSelectHandler selectHandler();
    OrderUpdateHandler updateHandler();

    // The new orders of `orders` (status containing "proc"), newest first, become newOrders.
    bool hasNewOrder();
    // Alert, print the new orders, select the newest of them.
    void handleNewOrder();
    QCoro::Task<void> handleFailure(Result<OrderList> result);
    void startTimer();
    void stopTimer();
    void playAudioLoop();
    void stopAudio();
    // Logs in again to every saved source, then fetches; a failure shows an error notice.
    QCoro::Task<void> refreshToken();

    // Newest "order_time" first; orders whose time is missing or unreadable last, in the order
    // they came. Stable.
    static void sortNewestFirst(OrderList& orders);

signals:
    void changed();

private:
    struct PendingUpdate {
        OrderPtr order;
        QString action;
        std::function<void()> done;
    };

    QCoro::Task<void> fetchOrderData(bool updateUi = false);
    void applyOrders(OrderList orders, bool updateUi);
    void selectOrder(OrderPtr order);
    void updateOrder(OrderPtr order, QString action, std::function<void()> done);
    QCoro::Task<void> sendUpdate(std::shared_ptr<PendingUpdate> update);
    RefreshDialog* openStandByDialog();
    void reportStoreProblem(const QString& text);
    void markEarlierFetchesStale();
    QWidget* dialogParent() const;

    std::optional<OrderList> m_orders;
    std::optional<OrderList> m_newOrders;
    OrderPtr m_selectedOrder;
    QTimer* m_timer = nullptr;
    std::shared_ptr<OrderService> m_orderService;
    std::unique_ptr<AlertPlayer> m_audioPlayer;
    bool m_isAlertOn = false;

    std::chrono::milliseconds m_pollInterval;
    std::shared_ptr<const Clock> m_clock;
    QPointer<QWidget> m_view;
    QPointer<RefreshDialog> m_refreshDialog;
    std::optional<QString> m_shownStoreProblem;
    // Fetches are numbered as they start. The results of a fetch are dropped when a later one
    // has already been shown, or when it started before staff acted on an order: the fetch that
    // follows the action brings the state after it.
    quint64 m_fetchesStarted = 0;
    quint64 m_firstCurrentFetch = 0;
};
