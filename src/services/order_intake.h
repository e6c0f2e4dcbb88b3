#pragma once

#include "common/clock.h"
#include "data/result.h"
#include "models/order_action.h"
#include "models/order_model.h"
#include "platform/alert_player.h"
#include "platform/network_watcher.h"
#include "services/auto_acceptor.h"
#include "services/order_source.h"
#include "services/source_schedule.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AcceptOnPaper;
class InstantCache;
class OrderBoard;
class OrderHistory;
class OrderPoller;
class PrinterService;
class StationHealth;

// What the intake is made with. The source and the alert player are required.
struct OrderIntakeOptions {
    std::shared_ptr<OrderSource> source;
    std::unique_ptr<AlertPlayer> audioPlayer;
    PrinterService* printer = nullptr;              // null: nothing is printed
    OrderHistory* history = nullptr;                // proof of paper from earlier runs
    StationHealth* health = nullptr;                // told how sources, printer and sound do
    std::unique_ptr<NetworkWatcher> network;        // null: no reachability watch
    std::chrono::milliseconds pollInterval{30'000}; // after each completed fetch of a source
    std::shared_ptr<const Clock> clock;             // default: the system clock
    // Fixed automatic accept; without it "autoAccept" and "alertVolume" of station.json are
    // read before every poll, so a change in Settings holds from the next poll.
    std::optional<bool> autoAccept;
    // How long an order accepted automatically may wait for its receipt to be on paper before it
    // is handed to staff.
    std::chrono::milliseconds paperWait{120'000};
    // Where the orders' instants are remembered for sorting, shared with the source that finds
    // them as it converts replies; default: the intake's own.
    std::shared_ptr<InstantCache> orderTimes;
};

// What an application of orders changed, for the screens that show them.
struct OrdersChange {
    bool newOrdersFound = false; // the newest new order is to be selected
    bool selectFirst = false;    // the first order is to be selected (a fetch asked by staff)
    bool rebuild = false;        // something shown changed (a source's currency, a staff change)
};

// The station's order intake, one for the whole run: it polls every saved source, holds the
// current orders, prints the new ones, rings the alert, accepts automatically when set to, and
// reports to the health model. Screens observe it and hand it staff actions; it knows no screen.
// UI thread.
//
// An order is its source plus its id everywhere (orderKey()).
//
// Polling: sources are asked side by side, each at most once at a time, each again one poll
// interval after its previous fetch completed (sources that fall due within a second of each
// other are asked together); at once on start, after a staff action, after the network comes
// back and after the machine wakes. The orders of every source are joined, sorted newest first;
// a source that fails keeps its last orders on the list, marked not current (notCurrentSince),
// and they never count as new again because of the failure. An empty list leaves the orders as
// they were.
//
// New orders (status containing "proc") of the source that answered: the alert loops (or plays
// once for orders the station accepts by itself), they are printed once, and the screens select
// the newest new order. The alert ends as soon as no order waits for staff, however that came
// about (accepted here or automatically, at the shop, by another station, gone from the reply).
//
// Logins: a source that refuses its token is logged in to again by the intake, at most once per
// poll interval (every 5 minutes after 10 failed logins in a row). When such a login fails the
// intake stands by (standingBy()) until every refused source answers again; the stand-by
// dialog's "Refresh" is refreshToken().
//
// Receipts: the printer service's print queue is checked at every poll; an order accepted
// automatically is accepted once its receipt is on paper, and handed to staff with the looping
// alert when its receipt fails or is not on paper within the paper wait. An order with no
// receipt under way (printed by an earlier run) is accepted only when this run saw its receipt
// on paper or the history holds its on-paper time; otherwise it goes to staff.
//
// Staff actions (sendAction) never hold up polls: while an update is under way, and until a
// poll of its source that started after it ended has been applied, the order shows the staff's
// change. A fetch of every source follows each action.
//
// The intake conducts; three parts own a job each: SourceSchedule (when each source is asked,
// its last answer, the logins and the stand-by), OrderBoard (the joined list with the staff's
// changes) and AcceptOnPaper (orders accepted automatically once their receipts are on paper).
class OrderIntake : public QObject {
    Q_OBJECT

public:
    explicit OrderIntake(OrderIntakeOptions options, QObject* parent = nullptr);
    ~OrderIntake() override;

    static inline const QString alertSound = QStringLiteral("sounds/spn.mp3");
    static inline const QString refreshFailedText =
        QStringLiteral("Problem with refreshing. please try again");
    static inline const QString printFailedText = QStringLiteral("This order has formating issue");
    static inline const QString loginAcceptedButRefusedText =
        SourceSchedule::loginAcceptedButRefusedText;
    static constexpr int quickLoginTries = SourceSchedule::quickLoginTries;
    static constexpr std::chrono::minutes slowLoginInterval = SourceSchedule::slowLoginInterval;

    // The source and id of an order (the record's address when it has no id).
    static QString orderKey(const OrderModel& order);

    bool isStarted() const;
    // Absent until the first non-empty list; then the current list, newest first.
    const std::optional<OrderList>& orders() const { return m_orders; }
    // The new orders of the current list, newest first, as of the last poll that found any.
    const std::optional<OrderList>& newOrders() const { return m_newOrders; }
    // The orders of the current list waiting for staff to accept them (new, and not being
    // accepted automatically), newest first; alertChanged() tells a change.
    const OrderList& waitingOrders() const { return m_waiting; }
    bool isAlertOn() const { return m_isAlertOn; }
    // The print queue shows the printer red: receipts are not reaching paper (alertChanged tells
    // a change).
    bool receiptsNotPrinting() const { return m_receiptsNotPrinting; }
    bool hasPendingPoll() const;
    OrderPoller* poller() const;
    AlertPlayer* audioPlayer() const { return m_audioPlayer.get(); }
    AutoAcceptor* autoAcceptor() const { return m_autoAcceptor; }
    // Null when made without one.
    StationHealth* health() const;
    std::shared_ptr<const Clock> clock() const { return m_clock; }
    // True while a refused source could not be logged in to again (the stand-by dialog shows).
    bool standingBy() const;
    // The sources that refused their token and have not answered since.
    QSet<QString> refusedSources() const;
    // When the orders of this source were last current, while its last poll failed; nullopt
    // while it answers (or never answered).
    std::optional<QDateTime> notCurrentSince(const QString& baseUrl) const;
    // Logins the intake sent to this source in this run (the stand-by button's not counted).
    int loginsSent(const QString& baseUrl) const;

    // The first fetch (once the station settings are read); later calls do nothing.
    void start();
    // Every source is asked now (a fetch under way is followed by another).
    void pollNow();

    // Staff's decision on an order, sent to its own source; `done` is called once it ended.
    // Accept silences the alert first.
    void sendAction(OrderPtr order, OrderAction action, std::function<void()> done = {});
    // The stand-by dialog's "Refresh": logs in again to every saved source (all or nothing),
    // then fetches; a failure is told through notice().
    QCoro::Task<void> refreshToken();

    void playAudioLoop();
    // The alert once, not looping (a new order the station accepts by itself).
    void playAudioOnce();
    void stopAudio();

    // Newest "order_time" first; orders whose time is missing or unreadable last, in the order
    // they came. Stable.
    static void sortNewestFirst(OrderList& orders);

signals:
    void ordersChanged(const OrdersChange& change);
    // The alert went on or off, or the new orders changed.
    void alertChanged();
    void standByChanged(bool standingBy);
    // A text for an error notice.
    void notice(const QString& text);

private:
    struct PendingUpdate {
        OrderPtr order;
        OrderAction action;
        std::function<void()> done;
    };

    QCoro::Task<void> sweep(bool everySource);
    QCoro::Task<void> fetchSource(RemoteSourcePtr source);
    QCoro::Task<void> readStationSettings();
    // Printed ids the ledger could not take are written as soon as it can.
    QCoro::Task<void> writePendingLedgerIds();
    void keepSources(const RemoteSourceList& saved);
    void applyAnswer(const QString& baseUrl, const SourceOrders& answer, quint64 fetch);
    OrderList joined() const;
    // The board's staff changes changed what the current list shows.
    void overridesChanged();
    void handleNewOrders(const OrderList& found);
    // waitingOrders() follows the current list; the alert ends when nothing is left waiting.
    void followWaitingOrders();
    QCoro::Task<void> printNewOrders(OrderList orders, OrderList toAccept);
    // Orders staff must accept after all: the looping alert.
    void autoAcceptFailed(const QList<AutoAcceptor::Failure>& failures);
    void printerChanged();
    QCoro::Task<void> sendUpdate(std::shared_ptr<PendingUpdate> update);
    void reportStoreProblem(const QString& text);

    std::shared_ptr<OrderSource> m_source;
    std::unique_ptr<AlertPlayer> m_audioPlayer;
    PrinterService* m_printer;
    QPointer<StationHealth> m_health;
    std::unique_ptr<NetworkWatcher> m_network;
    std::shared_ptr<const Clock> m_clock;
    std::optional<bool> m_fixedAutoAccept;
    std::optional<int> m_appliedVolume;
    std::optional<QString> m_settingsProblem;
    AutoAcceptor* m_autoAcceptor;
    // Destroyed in reverse order: the paper waiting uses the board, the board the schedule.
    std::unique_ptr<SourceSchedule> m_schedule;
    std::unique_ptr<OrderBoard> m_board;
    std::unique_ptr<AcceptOnPaper> m_paper;

    bool m_sweeping = false;
    bool m_sweepAgain = false;
    bool m_sweepAgainEvery = false;
    std::optional<OrderList> m_orders;
    std::optional<OrderList> m_newOrders;
    OrderList m_waiting;
    bool m_isAlertOn = false;
    bool m_receiptsNotPrinting = false;
    std::optional<QString> m_shownStoreProblem;
};
