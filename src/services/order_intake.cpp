#include "services/order_intake.h"

#include "common/async.h"
#include "common/date_time.h"
#include "common/diagnostics.h"
#include "common/errors.h"
#include "services/local_data_service.h"
#include "services/order_history.h"
#include "services/order_poller.h"
#include "services/order_service.h"
#include "services/print_tickets.h"
#include "services/printer_service.h"
#include "services/station_health.h"
#include "services/station_setting_service.h"

#include <algorithm>

namespace {

// Sources that fall due this close together are asked together.
constexpr qint64 dueTogetherMs = 1000;

} // namespace

OrderIntake::OrderIntake(OrderIntakeOptions options, QObject* parent)
    : QObject(parent), m_source(std::move(options.source)),
      m_audioPlayer(std::move(options.audioPlayer)), m_printer(options.printer),
      m_health(options.health), m_network(std::move(options.network)),
      m_interval(options.pollInterval),
      m_clock(options.clock ? std::move(options.clock) : Clock::system()),
      m_fixedAutoAccept(options.autoAccept), m_poller(new OrderPoller(m_interval, m_clock, this)),
      m_autoAcceptor(new AutoAcceptor(m_source, this)), m_paperWait(options.paperWait),
      m_history(options.history) {
    Q_ASSERT(m_source && m_audioPlayer);
    m_monotonic.start();
    m_paperDeadline.setSingleShot(true);
    connect(&m_paperDeadline, &QTimer::timeout, this, &OrderIntake::checkPaperDeadlines);
    if (m_printer) {
        PrintTickets& tickets = m_printer->tickets();
        tickets.setHealth(m_health);
        connect(&tickets, &PrintTickets::ticketOnPaper, this, [this](const QString& key) {
            m_seenOnPaper.insert(key);
            paperReached(key);
        });
        connect(&tickets, &PrintTickets::ticketFailed, this, &OrderIntake::paperFailed);
        connect(&tickets, &PrintTickets::changed, this, &OrderIntake::printerChanged);
    }
    if (m_fixedAutoAccept)
        m_autoAcceptor->setEnabled(*m_fixedAutoAccept);

    // The timer asks the sources that are due; a poll made due early (a wake-up) asks them all.
    connect(m_poller, &OrderPoller::pollDue, this,
            [this](bool early) { startDetached(sweep(early), QStringLiteral("Fetching orders")); });
    if (m_network) {
        connect(m_network.get(), &NetworkWatcher::reachableAgain, this, [this] {
            if (m_started)
                pollNow();
        });
    }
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

OrderIntake::~OrderIntake() {
    m_poller->stop();
    stopAudio();
}

StationHealth* OrderIntake::health() const {
    return m_health;
}

QString OrderIntake::orderKey(const OrderModel& order) {
    if (!order.order_id)
        return QString::number(reinterpret_cast<quintptr>(&order));
    return order.url.value_or(QString()) + QLatin1Char('\n') + *order.order_id;
}

bool OrderIntake::hasPendingPoll() const {
    return m_poller->hasPendingPoll();
}

QSet<QString> OrderIntake::refusedSources() const {
    QSet<QString> refused;
    for (auto it = m_sources.cbegin(); it != m_sources.cend(); ++it) {
        if (it->refused)
            refused.insert(it.key());
    }
    return refused;
}

std::optional<QDateTime> OrderIntake::notCurrentSince(const QString& baseUrl) const {
    const auto it = m_sources.constFind(baseUrl);
    if (it == m_sources.cend() || it->current || !it->answered)
        return std::nullopt;
    return it->lastAnswer;
}

int OrderIntake::loginsSent(const QString& baseUrl) const {
    return m_sources.value(baseUrl).loginsSent;
}

void OrderIntake::start() {
    if (m_started)
        return;
    m_started = true;
    pollNow();
}

void OrderIntake::pollNow() {
    for (SourceState& state : m_sources) {
        state.dueAtMs = nowMs();
        if (state.inFlight)
            state.again = true;
    }
    startDetached(sweep(true), QStringLiteral("Fetching orders"));
}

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
    m_autoAcceptor->setEnabled(settings && settings->autoAccept);
    if (settings && m_appliedVolume != settings->alertVolume) {
        m_appliedVolume = settings->alertVolume;
        m_audioPlayer->setVolume(settings->alertVolume);
    }
}

QCoro::Task<void> OrderIntake::sweep(bool everySource) {
    // One sweep at a time; a request meanwhile runs once more after it.
    if (m_sweeping) {
        m_sweepAgain = true;
        m_sweepAgainEvery = m_sweepAgainEvery || everySource;
        co_return;
    }
    m_sweeping = true;
    const QPointer<OrderIntake> guard(this);
    const std::shared_ptr<OrderSource> source = m_source;
    if (!m_fixedAutoAccept) {
        co_await readStationSettings();
        if (!guard)
            co_return;
    }

    startDetached(writePendingLedgerIds(), QStringLiteral("Recording printed orders"));
    if (m_printer)
        m_printer->tickets().check();
    std::optional<RemoteSourceList> saved;
    try {
        saved = co_await source->savedSources();
    } catch (const std::exception& problem) {
        if (!guard)
            co_return;
        printDiagnostic(errorText(problem));
        if (dynamic_cast<const StoreFileError*>(&problem))
            reportStoreProblem(errorText(problem));
    }
    if (!guard)
        co_return;
    m_sweeping = false;

    if (saved) {
        keepSources(*saved);
        if (saved->isEmpty())
            printDiagnostic(OrderService::noSourceMessage);
        for (const RemoteSourcePtr& one : std::as_const(*saved)) {
            SourceState& state = m_sources[one->baseUrl];
            if (state.inFlight || (!everySource && state.dueAtMs > nowMs() + dueTogetherMs))
                continue;
            startDetached(fetchSource(one), QStringLiteral("Fetching orders"));
        }
    }
    if (m_sweepAgain) {
        const bool every = m_sweepAgainEvery;
        m_sweepAgain = false;
        m_sweepAgainEvery = false;
        startDetached(sweep(every), QStringLiteral("Fetching orders"));
        co_return;
    }
    // A sources file that cannot be used is looked at again one interval from now.
    if (!saved && m_started)
        m_poller->schedule();
    else
        schedule();
}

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

void OrderIntake::keepSources(const RemoteSourceList& saved) {
    QStringList order;
    for (const RemoteSourcePtr& one : saved) {
        order.append(one->baseUrl);
        if (!m_sources.contains(one->baseUrl)) {
            SourceState& state = m_sources[one->baseUrl];
            state.dueAtMs = nowMs();
        }
    }
    bool removed = false;
    for (auto it = m_sources.begin(); it != m_sources.end();) {
        if (!order.contains(it.key())) {
            it = m_sources.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    m_sourceOrder = order;
    if (m_printer)
        m_printer->setSources(saved);
    if (m_health)
        m_health->keepSources(order);
    if (removed) {
        // A deleted source's orders leave the list.
        if (m_orders) {
            m_orders = joined();
            emit ordersChanged({false, false, true});
        }
        if (refusedSources().isEmpty())
            setStandingBy(false);
    }
}

void OrderIntake::schedule() {
    if (!m_started)
        return;
    // With no source saved, the sources file is looked at again one interval from now.
    std::optional<qint64> earliest;
    bool anySource = false;
    for (const SourceState& state : std::as_const(m_sources)) {
        anySource = true;
        if (state.inFlight)
            continue;
        earliest = earliest ? std::min(*earliest, state.dueAtMs) : state.dueAtMs;
    }
    if (!anySource) {
        m_poller->schedule();
        return;
    }
    // Every source is being asked: the first to end schedules the next poll.
    if (!earliest) {
        m_poller->stop();
        return;
    }
    m_poller->scheduleIn(std::chrono::milliseconds(*earliest - nowMs()));
}

QCoro::Task<void> OrderIntake::fetchSource(RemoteSourcePtr remote) {
    const QPointer<OrderIntake> guard(this);
    const std::shared_ptr<OrderSource> source = m_source;
    const QString baseUrl = remote->baseUrl;
    quint64 fetch = 0;
    {
        SourceState& state = m_sources[baseUrl];
        state.inFlight = true;
        state.again = false;
        fetch = ++state.fetchesStarted;
    }

    SourceOrders answer;
    try {
        answer = co_await source->pollSource(remote);
    } catch (const std::exception& problem) {
        answer.success = false;
        answer.message = errorText(problem);
        answer.problem = QStringLiteral("Unreadable reply");
    }
    answer.baseUrl = baseUrl;
    if (!guard)
        co_return;
    const auto it = m_sources.find(baseUrl);
    // No longer saved: its answer is dropped.
    if (it == m_sources.end())
        co_return;
    it->inFlight = false;
    it->dueAtMs = it->again ? nowMs() : nowMs() + m_interval.count();
    const bool again = it->again;
    applyAnswer(baseUrl, answer, fetch);
    if (again)
        startDetached(sweep(false), QStringLiteral("Fetching orders"));
    else
        schedule();
}

void OrderIntake::reportSource(const QString& baseUrl, const SourceOrders& answer) {
    SourceState& state = m_sources[baseUrl];
    if (answer.success) {
        printDiagnostic(QStringLiteral("Success"));
        state.loggedState.clear();
        state.loggedLogin.clear();
    } else if (state.loggedState != answer.message) {
        // A failure is written when it starts or changes, not at every try.
        printDiagnostic(answer.message);
        state.loggedState = answer.message;
    }
    if (!m_health)
        return;
    if (answer.success)
        m_health->sourceSucceeded(baseUrl);
    else if (answer.loginRefused)
        m_health->sourceLoginRefused(baseUrl, state.lastLoginSucceeded
                                                  ? loginAcceptedButRefusedText
                                                  : QStringLiteral("Login refused"));
    else
        m_health->sourceFailed(baseUrl, answer.problem.isEmpty() ? answer.message : answer.problem);
}

void OrderIntake::applyAnswer(const QString& baseUrl, const SourceOrders& answer, quint64 fetch) {
    SourceState& state = m_sources[baseUrl];
    const bool selectFirst = std::exchange(state.selectFirst, false);
    if (answer.loginRefused) {
        state.refused = true;
        reportSource(baseUrl, answer);
        if (!state.loggingIn && loginAllowed(state))
            startDetached(loginAgain(baseUrl), QStringLiteral("Logging in again"));
    } else {
        reportSource(baseUrl, answer);
    }

    if (!answer.success) {
        if (state.current && state.answered) {
            state.current = false;
            emit ordersChanged({false, false, true});
        }
        state.current = false;
        return;
    }

    m_shownStoreProblem.reset();
    const bool wasCurrent = state.current;
    state.current = true;
    state.answered = true;
    state.lastAnswer = m_clock->now();
    state.orders = answer.orders;
    state.lastLoginSucceeded = false;
    if (state.refused) {
        state.refused = false;
        if (refusedSources().isEmpty())
            setStandingBy(false);
    }
    // A poll that started after a staff change ended shows what the source made of it.
    for (auto it = m_overrides.begin(); it != m_overrides.end();) {
        if (it->baseUrl == baseUrl && it->ended && fetch > it->confirmedAfterFetch)
            it = m_overrides.erase(it);
        else
            ++it;
    }

    OrderList all = joined();
    if (all.isEmpty())
        return;
    const bool firstOrders = !m_orders;
    // A status changed at the shop (or by another station) is shown at once.
    const bool listChanged =
        !m_orders || !std::equal(m_orders->cbegin(), m_orders->cend(), all.cbegin(), all.cend(),
                                 [](const OrderPtr& a, const OrderPtr& b) { return *a == *b; });
    m_orders = std::move(all);

    // The new orders this source brought; others' new orders ring at their own polls.
    OrderList found;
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
    followWaitingOrders();
}

void OrderIntake::followWaitingOrders() {
    OrderList waiting;
    for (const OrderPtr& order : m_orders.value_or(OrderList())) {
        if (order->isNew() && !m_autoAcceptor->isUnderWay(order))
            waiting.append(order);
    }
    const bool same = std::equal(
        m_waiting.cbegin(), m_waiting.cend(), waiting.cbegin(), waiting.cend(),
        [](const OrderPtr& a, const OrderPtr& b) { return orderKey(*a) == orderKey(*b); });
    const bool ending = m_isAlertOn && waiting.isEmpty();
    if (same && !ending)
        return;
    m_waiting = std::move(waiting);
    if (ending)
        stopAudio();
    emit alertChanged();
}

OrderList OrderIntake::joined() const {
    OrderList all;
    for (const QString& baseUrl : m_sourceOrder) {
        const auto it = m_sources.constFind(baseUrl);
        if (it == m_sources.cend())
            continue;
        for (const OrderPtr& order : it->orders) {
            const auto change = m_overrides.constFind(orderKey(*order));
            if (change == m_overrides.cend()) {
                all.append(order);
                continue;
            }
            auto shown = std::make_shared<OrderModel>(*order);
            shown->order_status = change->status;
            if (change->orderFor)
                shown->order_for_time = change->orderFor;
            all.append(std::move(shown));
        }
    }
    sortNewestFirst(all);
    return all;
}

void OrderIntake::sortNewestFirst(OrderList& orders) {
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

void OrderIntake::handleNewOrders(const OrderList& found) {
    // Accepts sent earlier that did not hold: those orders go to staff.
    autoAcceptFailed(m_autoAcceptor->stillNew(found));
    const OrderList toAccept = m_autoAcceptor->claim(found);
    if (m_autoAcceptor->needsStaff(found))
        playAudioLoop();
    else if (!toAccept.isEmpty())
        playAudioOnce();
    emit alertChanged();
    startDetached(printNewOrders(found, toAccept), QStringLiteral("Printing the new orders"));
}

QCoro::Task<void> OrderIntake::printNewOrders(OrderList orders, OrderList toAccept) {
    const QPointer<OrderIntake> guard(this);
    const QPointer<StationHealth> health = m_health;
    if (!m_printer)
        co_return;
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
        guard->awaitPaper(toAwait);
}

void OrderIntake::awaitPaper(const OrderList& toAccept) {
    OrderList onPaper;
    OrderList unseen;
    for (const OrderPtr& order : toAccept) {
        const QString key = orderKey(*order);
        if (m_printer && m_printer->tickets().awaitsPaper(key))
            m_awaitingPaper.insert(key, AwaitingPaper{order, nowMs() + m_paperWait.count()});
        else if (m_seenOnPaper.contains(key))
            onPaper.append(order);
        else
            unseen.append(order);
    }
    checkPaperDeadlines();
    if (!onPaper.isEmpty())
        startDetached(acceptPrinted(std::move(onPaper)), QStringLiteral("Accepting orders"));
    if (!unseen.isEmpty())
        startDetached(acceptIfPrintedBefore(std::move(unseen)), QStringLiteral("Accepting orders"));
}

QCoro::Task<void> OrderIntake::acceptIfPrintedBefore(OrderList toAccept) {
    const QPointer<OrderIntake> guard(this);
    const QPointer<OrderHistory> history = m_history;
    OrderList proven;
    OrderList unproven;
    for (const OrderPtr& order : std::as_const(toAccept)) {
        QDateTime onPaperAt;
        if (history)
            onPaperAt = co_await history->printedAt(order->url.value_or(QString()),
                                                    order->order_id.value_or(QString()));
        if (!guard)
            co_return;
        (onPaperAt.isValid() ? proven : unproven).append(order);
    }
    if (!proven.isEmpty())
        startDetached(acceptPrinted(std::move(proven)), QStringLiteral("Accepting orders"));
    autoAcceptFailed(m_autoAcceptor->noProofOfPaper(unproven));
}

void OrderIntake::paperReached(const QString& key) {
    const auto waiting = m_awaitingPaper.constFind(key);
    if (waiting == m_awaitingPaper.cend())
        return;
    const OrderPtr order = waiting->order;
    m_awaitingPaper.erase(waiting);
    startDetached(acceptPrinted({order}), QStringLiteral("Accepting orders"));
}

void OrderIntake::paperFailed(const QString& key, const QString& why) {
    const auto waiting = m_awaitingPaper.constFind(key);
    if (waiting == m_awaitingPaper.cend())
        return;
    const OrderPtr order = waiting->order;
    m_awaitingPaper.erase(waiting);
    autoAcceptFailed(m_autoAcceptor->printingFailed({order}, why));
}

void OrderIntake::checkPaperDeadlines() {
    const qint64 now = nowMs();
    OrderList late;
    std::optional<qint64> next;
    for (auto it = m_awaitingPaper.begin(); it != m_awaitingPaper.end();) {
        if (it->deadlineMs <= now) {
            late.append(it->order);
            it = m_awaitingPaper.erase(it);
            continue;
        }
        next = next ? std::min(*next, it->deadlineMs) : it->deadlineMs;
        ++it;
    }
    if (next)
        m_paperDeadline.start(std::chrono::milliseconds(*next - now));
    else
        m_paperDeadline.stop();
    if (!late.isEmpty())
        autoAcceptFailed(m_autoAcceptor->printingFailed(
            late, QStringLiteral("The receipt is not on paper after %1 s")
                      .arg(m_paperWait.count() / 1000)));
}

void OrderIntake::printerChanged() {
    const bool notPrinting =
        m_printer && m_printer->tickets().condition().level == HealthLevel::Down;
    if (notPrinting == m_receiptsNotPrinting)
        return;
    m_receiptsNotPrinting = notPrinting;
    emit alertChanged();
}

QCoro::Task<void> OrderIntake::acceptPrinted(OrderList toAccept) {
    const QPointer<OrderIntake> guard(this);
    // Shown accepted while the requests are under way, so a poll meanwhile does not take them
    // for orders whose accept did not hold.
    QStringList keys;
    for (const OrderPtr& order : std::as_const(toAccept))
        keys.append(beginOverride(order, OrderAction::Accept));
    const qsizetype sent = toAccept.size();
    const QList<AutoAcceptor::Failure> failures =
        co_await m_autoAcceptor->acceptPrinted(std::move(toAccept));
    if (!guard)
        co_return;
    QSet<QString> failed;
    for (const AutoAcceptor::Failure& failure : failures)
        failed.insert(orderKey(*failure.order));
    for (const QString& key : std::as_const(keys))
        endOverride(key, !failed.contains(key));
    if (m_health && failures.size() < sent)
        m_health->autoAcceptSucceeded();
    autoAcceptFailed(failures);
    for (SourceState& state : m_sources)
        state.selectFirst = true;
    pollNow();
}

void OrderIntake::autoAcceptFailed(const QList<AutoAcceptor::Failure>& failures) {
    if (failures.isEmpty())
        return;
    for (const AutoAcceptor::Failure& failure : failures) {
        printDiagnostic(failure.problem);
        if (m_health)
            m_health->autoAcceptFailed(failure.problem);
    }
    playAudioLoop();
    followWaitingOrders();
    emit alertChanged();
}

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

QString OrderIntake::beginOverride(const OrderPtr& order, OrderAction action) {
    const QString key = orderKey(*order);
    Override change;
    change.baseUrl = order->url.value_or(QString());
    change.status = statusSentFor(action);
    change.orderFor = order->order_for_time;
    m_overrides.insert(key, change);
    if (m_orders) {
        m_orders = joined();
        emit ordersChanged({false, false, true});
        followWaitingOrders();
    }
    return key;
}

void OrderIntake::endOverride(const QString& key, bool held) {
    const auto it = m_overrides.find(key);
    if (it == m_overrides.end())
        return;
    if (!held) {
        m_overrides.erase(it);
        if (m_orders) {
            m_orders = joined();
            emit ordersChanged({false, false, true});
            followWaitingOrders();
        }
        return;
    }
    it->ended = true;
    it->confirmedAfterFetch = m_sources.value(it->baseUrl).fetchesStarted;
}

void OrderIntake::sendAction(OrderPtr order, OrderAction action, std::function<void()> done) {
    if (action == OrderAction::Accept) {
        stopAudio();
        emit alertChanged();
    }
    startDetached(sendUpdate(std::make_shared<PendingUpdate>(
                      PendingUpdate{std::move(order), action, std::move(done)})),
                  QStringLiteral("Updating the order"));
}

QCoro::Task<void> OrderIntake::sendUpdate(std::shared_ptr<PendingUpdate> update) {
    const QPointer<OrderIntake> guard(this);
    const std::shared_ptr<OrderSource> source = m_source;
    const QString key = update->order ? beginOverride(update->order, update->action) : QString();
    bool held = false;
    try {
        const Result<nlohmann::ordered_json> reply =
            co_await source->sendAction(update->order, update->action);
        held = reply.success;
    } catch (const std::exception& error) {
        printDiagnostic(QStringLiteral("The order cannot be updated (%1): %2")
                            .arg(actionName(update->action), errorText(error)));
    }
    if (guard) {
        if (!key.isEmpty())
            guard->endOverride(key, held);
        for (SourceState& state : guard->m_sources)
            state.selectFirst = true;
        guard->pollNow();
    }
    if (update->done)
        update->done();
}

bool OrderIntake::loginAllowed(const SourceState& state) const {
    if (!state.lastLoginAtMs)
        return true;
    const qint64 wait = state.failedLoginsInRow >= quickLoginTries
                            ? std::chrono::milliseconds(slowLoginInterval).count()
                            : m_interval.count();
    return nowMs() - *state.lastLoginAtMs >= wait;
}

QCoro::Task<void> OrderIntake::loginAgain(QString baseUrl) {
    const QPointer<OrderIntake> guard(this);
    const std::shared_ptr<OrderSource> source = m_source;
    {
        SourceState& state = m_sources[baseUrl];
        state.loggingIn = true;
        state.lastLoginAtMs = nowMs();
        ++state.loginsSent;
    }
    Result<QString> login;
    try {
        login = co_await source->loginTo(baseUrl);
    } catch (const std::exception& error) {
        login = Result<QString>::fail(errorText(error));
    }
    if (!guard)
        co_return;
    const auto it = m_sources.find(baseUrl);
    if (it == m_sources.end())
        co_return;
    it->loggingIn = false;
    if (!login.success) {
        ++it->failedLoginsInRow;
        it->lastLoginSucceeded = false;
        logLogin(*it, QStringLiteral("Logging in again to %1 failed: %2")
                          .arg(baseUrl, login.message.value_or(QString())));
        if (it->failedLoginsInRow == quickLoginTries)
            printDiagnostic(QStringLiteral("%1 failed logins in a row to %2; trying every %3 "
                                           "minutes from now")
                                .arg(quickLoginTries)
                                .arg(baseUrl)
                                .arg(slowLoginInterval.count()));
        if (it->refused)
            setStandingBy(true);
        co_return;
    }
    logLogin(*it, QStringLiteral("Logged in again to %1").arg(baseUrl));
    it->failedLoginsInRow = 0;
    it->lastLoginSucceeded = true;
    // Asked again at once with the new token.
    it->dueAtMs = nowMs();
    if (it->inFlight)
        it->again = true;
    startDetached(sweep(false), QStringLiteral("Fetching orders"));
}

void OrderIntake::logLogin(SourceState& state, const QString& text) {
    // Written when it changes, not at every try.
    if (state.loggedLogin == text)
        return;
    printDiagnostic(text);
    state.loggedLogin = text;
}

void OrderIntake::setStandingBy(bool standingBy) {
    if (m_standingBy == standingBy)
        return;
    m_standingBy = standingBy;
    emit standByChanged(standingBy);
}

QCoro::Task<void> OrderIntake::refreshToken() {
    const QPointer<OrderIntake> guard(this);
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
        emit notice(refreshFailedText);
        co_return;
    }
    for (SourceState& state : m_sources) {
        state.refused = false;
        state.failedLoginsInRow = 0;
        state.lastLoginSucceeded = true;
    }
    setStandingBy(false);
    pollNow();
}

void OrderIntake::reportStoreProblem(const QString& text) {
    // Said once, not at every poll, until the file can be used again.
    if (m_shownStoreProblem == text)
        return;
    m_shownStoreProblem = text;
    emit notice(text);
}
