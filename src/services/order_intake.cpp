/*
 * Turns the polled answers of the saved order sources into one list, and drives the alert sound,
 * the receipts and automatic accepting from it. A sweep reads the settings and the saved sources
 * and starts a separate fetch for each due source; its answer goes through applyAnswer(), which
 * rebuilds the joined list and hands new orders to handleNewOrders(). Printing comes before
 * accepting: orders claimed for automatic acceptance go on to AcceptOnPaper after the print run,
 * and those that failed go to staff. Staff actions run beside this as overrides on the board and
 * end in a fresh poll. The coroutines hold a QPointer to this object and check it after waiting,
 * because the object may be destroyed while they are suspended.
 */
#include "services/order_intake.h"

#include "common/async.h"
#include "common/diagnostics.h"
#include "common/errors.h"
#include "services/accept_on_paper.h"
#include "services/local_data_service.h"
#include "services/order_board.h"
#include "services/order_history.h"
#include "services/order_poller.h"
#include "services/order_service.h"
#include "services/print_tickets.h"
#include "services/printer_service.h"
#include "services/station_health.h"
#include "services/station_setting_service.h"

#include <algorithm>

// Members are initialised in the order the class declares them, not the order written here:
// m_source and m_clock must come before m_schedule, and m_autoAcceptor and m_board before m_paper,
// which receives both. The board's callback only captures `this` and reads m_schedule when it is
// called.
OrderIntake::OrderIntake(OrderIntakeOptions options, QObject* parent)
    : QObject(parent), m_source(std::move(options.source)),
      m_audioPlayer(std::move(options.audioPlayer)), m_printer(options.printer),
      m_health(options.health), m_network(std::move(options.network)),
      m_clock(options.clock ? std::move(options.clock) : Clock::system()),
      m_fixedAutoAccept(options.autoAccept), m_autoAcceptor(new AutoAcceptor(m_source, this)),
      m_schedule(std::make_unique<SourceSchedule>(m_source, options.pollInterval, m_clock,
                                                  options.health)),
      m_board(std::make_unique<OrderBoard>(
          [this](const QString& baseUrl) { return m_schedule->fetchesStarted(baseUrl); },
          std::move(options.orderTimes))),
      m_paper(std::make_unique<AcceptOnPaper>(m_autoAcceptor, m_board.get(), m_printer,
                                              options.history, options.health, options.paperWait)) {
    Q_ASSERT(m_source && m_audioPlayer);
    // The printer is optional, as are health and network; the code below tests each of them before
    // use.
    if (m_printer) {
        PrintTickets& tickets = m_printer->tickets();
        tickets.setHealth(m_health);
        connect(&tickets, &PrintTickets::changed, this, &OrderIntake::printerChanged);
    }
    // With a fixed choice, sweep() skips readStationSettings(), so neither the saved auto-accept
    // setting nor the saved alert volume is applied.
    if (m_fixedAutoAccept)
        m_autoAcceptor->setEnabled(*m_fixedAutoAccept);

    connect(m_schedule.get(), &SourceSchedule::standByChanged, this, &OrderIntake::standByChanged);
    // Passes false, so that only the sources due by the schedule are asked, unlike pollNow().
    connect(m_schedule.get(), &SourceSchedule::loggedInAgain, this,
            [this] { startDetached(sweep(false), QStringLiteral("Fetching orders")); });
    connect(m_board.get(), &OrderBoard::changed, this, &OrderIntake::overridesChanged);
    connect(m_paper.get(), &AcceptOnPaper::toStaff, this, &OrderIntake::autoAcceptFailed);
    // Polls at once after accepts were sent, so that the list takes up the shops' new statuses
    // without waiting for the next interval.
    connect(m_paper.get(), &AcceptOnPaper::acceptsSent, this, [this] {
        m_schedule->askedByStaff();
        pollNow();
    });

    // The timer asks the sources that are due; a poll made due early (a wake-up) asks them all.
    connect(m_schedule->poller(), &OrderPoller::pollDue, this,
            [this](bool early) { startDetached(sweep(early), QStringLiteral("Fetching orders")); });
    if (m_network) {
        // A network that returns before start() must not set off polling.
        connect(m_network.get(), &NetworkWatcher::reachableAgain, this, [this] {
            if (m_schedule->isStarted())
                pollNow();
        });
    }
    // This handler makes the loop: the player plays the sound once, and each completion starts it
    // again while m_isAlertOn is set. Health is told first whether that playing could be heard.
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
}

// Stops the timer and the sound; coroutines still suspended find their guard null when they resume
// and leave the members alone.
OrderIntake::~OrderIntake() {
    m_schedule->poller()->stop();
    stopAudio();
}

// Null when the options gave no health object, so callers must check.
StationHealth* OrderIntake::health() const {
    return m_health;
}

// Identifies an order across polls, where the same order may come back as another object. Order 17
// of shop A gives "A", a line break and "17", so equal ids from two shops stay apart. An order
// without an id is keyed by its address, which matches only that very object while it lives.
QString OrderIntake::orderKey(const OrderModel& order) {
    if (!order.order_id)
        return QString::number(reinterpret_cast<quintptr>(&order));
    return order.url.value_or(QString()) + QLatin1Char('\n') + *order.order_id;
}

bool OrderIntake::isStarted() const {
    return m_schedule->isStarted();
}

bool OrderIntake::hasPendingPoll() const {
    return m_schedule->poller()->hasPendingPoll();
}

OrderPoller* OrderIntake::poller() const {
    return m_schedule->poller();
}

bool OrderIntake::standingBy() const {
    return m_schedule->standingBy();
}

QSet<QString> OrderIntake::refusedSources() const {
    return m_schedule->refusedSources();
}

std::optional<QDateTime> OrderIntake::notCurrentSince(const QString& baseUrl) const {
    return m_schedule->notCurrentSince(baseUrl);
}

int OrderIntake::loginsSent(const QString& baseUrl) const {
    return m_schedule->loginsSent(baseUrl);
}

// Calling it again does nothing, so a second call neither restarts the schedule nor polls an extra
// time.
void OrderIntake::start() {
    if (m_schedule->isStarted())
        return;
    m_schedule->start();
    pollNow();
}

// Asks all saved sources regardless of their interval. When a sweep is already under way, this
// leaves a request for another one that keeps the every-source wish.
void OrderIntake::pollNow() {
    m_schedule->allDueNow();
    startDetached(sweep(true), QStringLiteral("Fetching orders"));
}

// Runs before the sources are asked, so a changed setting already counts for the orders of this
// sweep.
QCoro::Task<void> OrderIntake::readStationSettings() {
    const QPointer<OrderIntake> guard(this);
    std::optional<StationSettingsModel> settings;
    std::optional<QString> problem;
    try {
        settings = co_await StationSettingService().get();
    } catch (const std::exception& error) {
        problem = errorText(error);
    }
    if (!guard)
        co_return;
    // Said once per problem, not before every poll.
    if (problem && problem != m_settingsProblem)
        printDiagnostic(QStringLiteral("Reading the station settings failed: %1; new orders are "
                                       "not accepted automatically")
                            .arg(*problem));
    m_settingsProblem = problem;
    // Settings that cannot be read switch automatic accepting off until a later sweep reads them;
    // the volume keeps its last value.
    m_autoAcceptor->setEnabled(settings && settings->autoAccept);
    // Touches the player only when the value differs from the one applied last, not at each sweep.
    if (settings && m_appliedVolume != settings->alertVolume) {
        m_appliedVolume = settings->alertVolume;
        m_audioPlayer->setVolume(settings->alertVolume);
    }
}

// With `everySource` false only the due sources are asked. The sweep itself covers reading the
// settings and the source list; the fetches run on their own, so one slow source delays no other.
QCoro::Task<void> OrderIntake::sweep(bool everySource) {
    // One sweep at a time; a request meanwhile runs once more after it.
    if (m_sweeping) {
        m_sweepAgain = true;
        // The wider request wins: a sweep(true) followed by a sweep(false) during the same run
        // still leaves one repeat that asks every source.
        m_sweepAgainEvery = m_sweepAgainEvery || everySource;
        co_return;
    }
    m_sweeping = true;
    const QPointer<OrderIntake> guard(this);
    // A copy of the shared pointer keeps the source alive over the waits, even if this object is
    // destroyed meanwhile.
    const std::shared_ptr<OrderSource> source = m_source;
    if (!m_fixedAutoAccept) {
        co_await readStationSettings();
        if (!guard)
            co_return;
    }

    // Detached, so a slow or failing ledger file does not hold up the poll.
    startDetached(writePendingLedgerIds(), QStringLiteral("Recording printed orders"));
    if (m_printer)
        m_printer->tickets().check();
    std::optional<RemoteSourceList> saved;
    try {
        saved = co_await source->savedSources();
    } catch (const std::exception& problem) {
        if (!guard)
            co_return;
        // Each failure is printed, but only an unusable store file also gives the user a notice.
        printDiagnostic(errorText(problem));
        if (dynamic_cast<const StoreFileError*>(&problem))
            reportStoreProblem(errorText(problem));
    }
    if (!guard)
        co_return;
    // Reached after a failed read too, since the exception was caught above. If the flag stayed
    // set, later sweeps would only queue themselves and polling would end.
    m_sweeping = false;

    if (saved) {
        // The schedule must know the current sources before isDue() and fetchStarted() are asked
        // about them.
        keepSources(*saved);
        if (saved->isEmpty())
            printDiagnostic(OrderService::noSourceMessage);
        for (const RemoteSourcePtr& one : std::as_const(*saved)) {
            if (!m_schedule->isDue(one->baseUrl, everySource))
                continue;
            startDetached(fetchSource(one), QStringLiteral("Fetching orders"));
        }
    }
    // The flags are cleared before the repeat starts; left set, they would make each repeat start
    // another. The repeat sets the timer itself, hence the return.
    if (m_sweepAgain) {
        const bool every = m_sweepAgainEvery;
        m_sweepAgain = false;
        m_sweepAgainEvery = false;
        startDetached(sweep(every), QStringLiteral("Fetching orders"));
        co_return;
    }
    // A sources file that cannot be used is looked at again one interval from now.
    if (!saved && m_schedule->isStarted())
        m_schedule->poller()->schedule();
    else
        m_schedule->schedule();
}

// Uses only its own copy of the ledger once it waits, so it needs no guard for this object.
QCoro::Task<void> OrderIntake::writePendingLedgerIds() {
    if (!m_printer)
        co_return;
    // A copy shares the ids still waiting to be written.
    const LocalDataService ledger = m_printer->ledger();
    try {
        co_await ledger.flushPendingIds();
    } catch (const FileError&) {
        // Still cannot be written: they wait for the next poll or the next printed order.
    }
}

// Passes the saved list on to the schedule, the printer and the health display, so that all three
// follow the same sources in the same order.
void OrderIntake::keepSources(const RemoteSourceList& saved) {
    const bool removed = m_schedule->keepSources(saved);
    if (m_printer)
        m_printer->setSources(saved);
    if (m_health) {
        QStringList order;
        for (const RemoteSourcePtr& one : saved)
            order.append(one->baseUrl);
        m_health->keepSources(order);
    }
    // Before the first orders arrived there is no list to rebuild, but the stand-by is looked at
    // either way.
    if (removed) {
        // A deleted source's orders leave the list.
        if (m_orders) {
            m_orders = joined();
            emit ordersChanged({false, false, true});
        }
        m_schedule->endStandByUnlessRefused();
    }
}

// The number from fetchStarted() travels with the answer to the board. An exception becomes an
// unsuccessful answer, so that fetchEnded() is still called and the schedule does not count the
// fetch as running.
QCoro::Task<void> OrderIntake::fetchSource(RemoteSourcePtr remote) {
    const QPointer<OrderIntake> guard(this);
    const std::shared_ptr<OrderSource> source = m_source;
    const QString baseUrl = remote->baseUrl;
    const quint64 fetch = m_schedule->fetchStarted(baseUrl);

    SourceOrders answer;
    try {
        answer = co_await source->pollSource(remote);
    } catch (const std::exception& problem) {
        answer.success = false;
        answer.message = errorText(problem);
        answer.problem = QStringLiteral("Unreadable reply");
    }
    // Set after the wait, so that an answer made from an exception names its source too.
    answer.baseUrl = baseUrl;
    if (!guard)
        co_return;
    const SourceSchedule::AfterFetch after = m_schedule->fetchEnded(baseUrl);
    // No longer saved: its answer is dropped.
    if (after == SourceSchedule::AfterFetch::Dropped)
        co_return;
    applyAnswer(baseUrl, answer, fetch);
    // Another request for this source came due during the fetch; the sweep asks it again and sets
    // the timer, so schedule() is needed only in the other case.
    if (after == SourceSchedule::AfterFetch::AskAgain)
        startDetached(sweep(false), QStringLiteral("Fetching orders"));
    else
        m_schedule->schedule();
}

// Takes one source's answer into the joined list. In ordersChanged the first value is true only
// when this source brought new orders, and the third tells that the list or its being current
// changed.
void OrderIntake::applyAnswer(const QString& baseUrl, const SourceOrders& answer, quint64 fetch) {
    const SourceSchedule::Taken taken = m_schedule->take(baseUrl, answer);
    const bool selectFirst = taken.selectFirst;

    // A failed answer leaves m_orders as it was; listeners hear of it only when the source has
    // just stopped being current.
    if (!answer.success) {
        if (taken.noLongerCurrent)
            emit ordersChanged({false, false, true});
        return;
    }

    m_shownStoreProblem.reset();
    const bool wasCurrent = taken.wasCurrent;
    // Comes before joined(), so that the list below is built with the overrides already settled
    // against this answer. The fetch number lets the board tell an answer asked for before a staff
    // action from a later one.
    m_board->confirmOverrides(baseUrl, fetch);

    OrderList all = joined();
    if (all.isEmpty())
        return;
    // Both flags compare with the old list, so they must be worked out before m_orders is
    // replaced. Orders are compared by value and position, so a mere change of sequence counts
    // too.
    const bool firstOrders = !m_orders;
    // A status changed at the shop (or by another station) is shown at once.
    const bool listChanged =
        !m_orders || !std::equal(m_orders->cbegin(), m_orders->cend(), all.cbegin(), all.cend(),
                                 [](const OrderPtr& a, const OrderPtr& b) { return *a == *b; });
    m_orders = std::move(all);

    // The new orders this source brought; others' new orders ring at their own polls.
    OrderList found;
    // If shop A answers with new order 5 while order 8 of shop B is still new, `allNew` holds 5
    // and 8 but `found` only 5. An order that stays new is found again at each successful answer
    // of its shop, so handleNewOrders() must cope with repeats.
    OrderList allNew;
    for (const OrderPtr& order : std::as_const(*m_orders)) {
        if (!order->isNew())
            continue;
        allNew.append(order);
        if (order->url.value_or(QString()) == baseUrl)
            found.append(order);
    }
    if (!found.isEmpty()) {
        m_newOrders = allNew;
        handleNewOrders(found);
        emit ordersChanged({true, selectFirst, true});
    } else {
        emit ordersChanged({false, selectFirst || firstOrders, !wasCurrent || listChanged});
    }
    // Runs after handleNewOrders(), so that orders just claimed for automatic accepting are not
    // counted as waiting for staff.
    followWaitingOrders();
}

// Keeps the new orders that staff must deal with, leaving out those the auto-acceptor has under
// way, and ends the looping alert once none is left.
void OrderIntake::followWaitingOrders() {
    OrderList waiting;
    for (const OrderPtr& order : m_orders.value_or(OrderList())) {
        if (order->isNew() && !m_autoAcceptor->isUnderWay(order))
            waiting.append(order);
    }
    // Compared by key, because a poll may bring new objects for the same orders; a change in other
    // fields is no reason to signal.
    const bool same = std::equal(
        m_waiting.cbegin(), m_waiting.cend(), waiting.cbegin(), waiting.cend(),
        [](const OrderPtr& a, const OrderPtr& b) { return orderKey(*a) == orderKey(*b); });
    // Needed besides `same`: if the waiting list was empty and still is while the alert rings,
    // `same` is true, yet the sound must stop.
    const bool ending = m_isAlertOn && waiting.isEmpty();
    if (same && !ending)
        return;
    m_waiting = std::move(waiting);
    if (ending)
        stopAudio();
    emit alertChanged();
}

OrderList OrderIntake::joined() const {
    return m_board->joined(m_schedule->answeredOrders());
}

void OrderIntake::sortNewestFirst(OrderList& orders) {
    OrderBoard::sortNewestFirst(orders);
}

// An override may take an order out of the new ones, so the waiting orders are followed up too and
// the alert can end before the shop confirms anything.
void OrderIntake::overridesChanged() {
    if (m_orders) {
        m_orders = joined();
        emit ordersChanged({false, false, true});
        followWaitingOrders();
    }
}

void OrderIntake::handleNewOrders(const OrderList& found) {
    // Accepts sent earlier that did not hold: those orders go to staff.
    autoAcceptFailed(m_autoAcceptor->stillNew(found));
    // Claimed before the sound is chosen: the alert loops if staff are needed for some order,
    // sounds once if all is left to automatic accepting, and otherwise nothing is started here.
    const OrderList toAccept = m_autoAcceptor->claim(found);
    if (m_autoAcceptor->needsStaff(found))
        playAudioLoop();
    else if (!toAccept.isEmpty())
        playAudioOnce();
    emit alertChanged();
    startDetached(printNewOrders(found, toAccept), QStringLiteral("Printing the new orders"));
}

// Takes the lists by value, since the caller's are gone by the time printing ends. Health has its
// own QPointer, so results are still reported to it when this object was destroyed meanwhile.
QCoro::Task<void> OrderIntake::printNewOrders(OrderList orders, OrderList toAccept) {
    const QPointer<OrderIntake> guard(this);
    const QPointer<StationHealth> health = m_health;
    if (!m_printer)
        co_return;
    // Set by the callback while printing is awaited and read afterwards. The callback refers to
    // this local, so it must not be called once this coroutine has ended.
    bool ledgerProblem = false;
    const auto onLedgerProblem = [guard, health, &ledgerProblem](const QString& file,
                                                                 const QString& cause) {
        ledgerProblem = true;
        printDiagnostic(
            QStringLiteral("Recording a printed order in %1 failed: %2").arg(file, cause));
        if (health)
            health->ledgerWriteFailed(cause);
        if (guard)
            emit guard->notice(QStringLiteral("Printed orders cannot be recorded in %1 (%2). "
                                              "They are not printed again until the station "
                                              "restarts.")
                                   .arg(file, cause));
    };
    // On an exception `run` stays empty and `orders` has been moved away, so the failures are
    // built from `toAccept`. With nothing to accept, one entry without an order is added, so that
    // the problem is still reported.
    PrintRun run;
    try {
        run = co_await m_printer->printOrders(std::move(orders), onLedgerProblem);
    } catch (const std::exception& error) {
        // Every order of the call failed with it.
        for (const OrderPtr& order : std::as_const(toAccept))
            run.failed.append({order, errorText(error)});
        if (run.failed.isEmpty())
            run.failed.append({OrderPtr(), errorText(error)});
    }
    // A run that printed nothing proves nothing about the printer. In a mixed run, say two printed
    // and one failed, printerFailed() follows below and is the last word.
    if (health && !run.printed.isEmpty() && !ledgerProblem)
        health->printerReachable();
    // Each order stands alone: one that failed holds up no other.
    QSet<QString> failedKeys;
    OrderList failedToAccept;
    QString lastProblem;
    for (const auto& [order, problem] : std::as_const(run.failed)) {
        lastProblem = problem;
        printDiagnostic(
            order && order->order_id
                ? QStringLiteral("Printing order %1 from %2 failed: %3")
                      .arg(*order->order_id, order->url.value_or(QStringLiteral("?")), problem)
                : QStringLiteral("Printing the new orders failed: %1").arg(problem));
        // The entry without an order stands for the whole call and has no key.
        if (order)
            failedKeys.insert(orderKey(*order));
    }
    if (!run.failed.isEmpty()) {
        if (health)
            health->printerFailed(lastProblem);
        // Said once while it is open: the notice sink does not repeat an open notice.
        if (guard)
            emit guard->notice(printFailedText);
    }
    if (!guard || toAccept.isEmpty())
        co_return;
    // Splits the claimed orders: of A, B and C with B failed, B goes to staff while A and C wait
    // for their paper. An order the run lists neither as printed nor as failed waits for paper
    // too.
    OrderList toAwait;
    for (const OrderPtr& order : std::as_const(toAccept)) {
        if (failedKeys.contains(orderKey(*order)))
            failedToAccept.append(order);
        else
            toAwait.append(order);
    }
    if (!failedToAccept.isEmpty())
        guard->autoAcceptFailed(guard->m_autoAcceptor->printingFailed(failedToAccept, lastProblem));
    // Accepted only once their receipts are on paper.
    if (!toAwait.isEmpty())
        guard->m_paper->awaitPaper(toAwait);
}

// The tickets may signal many changes; only going into or out of the Down level changes the alert
// state, so the others are not passed on.
void OrderIntake::printerChanged() {
    const bool notPrinting =
        m_printer && m_printer->tickets().condition().level == HealthLevel::Down;
    if (notPrinting == m_receiptsNotPrinting)
        return;
    m_receiptsNotPrinting = notPrinting;
    emit alertChanged();
}

// Hands orders to staff by ringing the looping alert. Callers pass their result even when it is
// empty; without the early return, each poll with new orders would ring.
void OrderIntake::autoAcceptFailed(const QList<AutoAcceptor::Failure>& failures) {
    if (failures.isEmpty())
        return;
    for (const AutoAcceptor::Failure& failure : failures) {
        const QString id = failure.order ? failure.order->order_id.value_or(QString()) : QString();
        const QString shop = failure.order ? failure.order->url.value_or(QString()) : QString();
        // The second text names the shop: "for order 17" becomes "for order 17 from" and the
        // shop's URL. A text without that phrase stays unchanged, and health gets the original.
        printDiagnostic(failure.problem,
                        shop.isEmpty()
                            ? failure.problem
                            : QString(failure.problem)
                                  .replace(QStringLiteral("for order %1").arg(id),
                                           QStringLiteral("for order %1 from %2").arg(id, shop)));
        if (m_health)
            m_health->autoAcceptFailed(failure.problem);
    }
    // The loop starts before followWaitingOrders(), which stops it again when no order is waiting.
    // The other way round it would ring with nothing for staff to do.
    playAudioLoop();
    followWaitingOrders();
    emit alertChanged();
}

// The flag is set even if a single sound is playing, which turns that sound into the loop when it
// completes.
void OrderIntake::playAudioLoop() {
    m_isAlertOn = true;
    if (!m_audioPlayer->isPlaying())
        m_audioPlayer->play(alertSound);
}

void OrderIntake::playAudioOnce() {
    // A looping alert for another order goes on as it is.
    if (!m_isAlertOn && !m_audioPlayer->isPlaying())
        m_audioPlayer->play(alertSound);
}

void OrderIntake::stopAudio() {
    m_audioPlayer->stop();
    m_isAlertOn = false;
}

// Accepting silences the alert for all orders at once. If others still need staff, the poll that
// follows the update makes it ring again.
void OrderIntake::sendAction(OrderPtr order, OrderAction action, std::function<void()> done) {
    if (action == OrderAction::Accept) {
        stopAudio();
        emit alertChanged();
    }
    startDetached(sendUpdate(std::make_shared<PendingUpdate>(
                      PendingUpdate{std::move(order), action, std::move(done)})),
                  QStringLiteral("Updating the order"));
}

// Shows the action on the board before the shop has answered, then keeps or withdraws it by the
// reply. Without an order the key stays empty and no override is made.
QCoro::Task<void> OrderIntake::sendUpdate(std::shared_ptr<PendingUpdate> update) {
    const QPointer<OrderIntake> guard(this);
    const std::shared_ptr<OrderSource> source = m_source;
    const QString key =
        update->order ? m_board->beginOverride(update->order, update->action) : QString();
    bool held = false;
    try {
        const Result<nlohmann::ordered_json> reply =
            co_await source->sendAction(update->order, update->action);
        // Stays false after an exception as well, so a refused action and a failed call end the
        // override the same way.
        held = reply.success;
    } catch (const std::exception& error) {
        const QString line = QStringLiteral("The order cannot be updated (%1): %2")
                                 .arg(actionName(update->action), errorText(error));
        const OrderPtr& order = update->order;
        printDiagnostic(line, order ? QStringLiteral("%1 (order %2 from %3)")
                                          .arg(line, order->order_id.value_or(QStringLiteral("—")),
                                               order->url.value_or(QStringLiteral("—")))
                                    : line);
    }
    // The override is ended first, so the board knows whether the action held before new fetches
    // are asked for. The poll follows failures too, bringing back the shop's real status.
    if (guard) {
        if (!key.isEmpty())
            guard->m_board->endOverride(key, held);
        guard->m_schedule->askedByStaff();
        guard->pollNow();
    }
    // Called on success and failure alike, even when this object is gone, so the callback must not
    // rely on it.
    if (update->done)
        update->done();
}

// Logs in to the sources anew. A failure gives a notice and no poll; after success all sources are
// asked at once.
QCoro::Task<void> OrderIntake::refreshToken() {
    const QPointer<OrderIntake> guard(this);
    const std::shared_ptr<OrderSource> source = m_source;
    Result<QString> refreshed;
    try {
        refreshed = co_await source->loginToAll();
    } catch (const std::exception& error) {
        printDiagnostic(errorText(error));
        // Turns the exception into a failed result, so both kinds of failure share the notice
        // below.
        refreshed = Result<QString>::fail(errorText(error));
    }
    if (!guard)
        co_return;
    if (!refreshed.success) {
        emit notice(refreshFailedText);
        co_return;
    }
    m_schedule->loggedInToAll();
    pollNow();
}

// A different text is shown at once. The remembered one is forgotten in applyAnswer() when a
// source answers successfully, after which the same problem is announced again.
void OrderIntake::reportStoreProblem(const QString& text) {
    // Said once, not at every poll, until the file can be used again.
    if (m_shownStoreProblem == text)
        return;
    m_shownStoreProblem = text;
    emit notice(text);
}
