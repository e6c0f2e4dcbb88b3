/*
 * Keeps the state of each saved source by its base URL: when to ask it next, its last orders and
 * how its logins went. keepSources matches the table to the saved list, isDue selects,
 * fetchStarted and fetchEnded enclose a request, take absorbs the answer, and schedule sets the
 * poller to the earliest due time. A refused answer can make take start loginAgain in the
 * background; when that succeeds, the source falls due at once and loggedInAgain is emitted.
 */
#include "services/source_schedule.h"

#include "common/async.h"
#include "common/diagnostics.h"
#include "common/errors.h"
#include "services/order_poller.h"
#include "services/station_health.h"

#include <algorithm>

namespace {

// Sources that fall due this close together are asked together.
constexpr qint64 dueTogetherMs = 1000;

} // namespace

// The poller gets m_clock because `clock` has been moved from by then, so m_interval and m_clock
// must be declared before m_poller.
SourceSchedule::SourceSchedule(std::shared_ptr<OrderSource> source,
                               std::chrono::milliseconds interval,
                               std::shared_ptr<const Clock> clock, StationHealth* health,
                               QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_interval(interval), m_clock(std::move(clock)),
      m_health(health), m_poller(new OrderPoller(m_interval, m_clock, this)) {
    m_monotonic.start();
}

QSet<QString> SourceSchedule::refusedSources() const {
    QSet<QString> refused;
    for (auto it = m_sources.cbegin(); it != m_sources.cend(); ++it) {
        if (it->refused)
            refused.insert(it.key());
    }
    return refused;
}

std::optional<QDateTime> SourceSchedule::notCurrentSince(const QString& baseUrl) const {
    const auto it = m_sources.constFind(baseUrl);
    // There is no time to give for an unknown source, one that is current, or one that has never
    // answered.
    if (it == m_sources.cend() || it->current || !it->answered)
        return std::nullopt;
    return it->lastAnswer;
}

int SourceSchedule::loginsSent(const QString& baseUrl) const {
    // value() leaves the table unchanged for an unknown URL, where operator[] would add an entry.
    return m_sources.value(baseUrl).loginsSent;
}

quint64 SourceSchedule::fetchesStarted(const QString& baseUrl) const {
    return m_sources.value(baseUrl).fetchesStarted;
}

QList<OrderList> SourceSchedule::answeredOrders() const {
    QList<OrderList> answered;
    // Follows the saved list's order, not the table's. A source whose last fetch failed still
    // contributes the orders of its last good answer.
    for (const QString& baseUrl : m_sourceOrder) {
        const auto it = m_sources.constFind(baseUrl);
        if (it == m_sources.cend())
            continue;
        answered.append(it->orders);
    }
    return answered;
}

void SourceSchedule::allDueNow() {
    for (SourceState& state : m_sources) {
        state.dueAtMs = nowMs();
        // fetchEnded overwrites the due time of a running fetch, so this flag carries the wish
        // past its end.
        if (state.inFlight)
            state.again = true;
    }
}

void SourceSchedule::askedByStaff() {
    // The flag stays set until take hands it out, once for each source.
    for (SourceState& state : m_sources)
        state.selectFirst = true;
}

bool SourceSchedule::isDue(const QString& baseUrl, bool everySource) {
    SourceState& state = m_sources[baseUrl];
    // A source being asked is never due, even when every source is wanted. Otherwise, at 5000 ms a
    // source due at 5800 is asked along with the rest and one due at 6500 waits.
    return !(state.inFlight || (!everySource && state.dueAtMs > nowMs() + dueTogetherMs));
}

bool SourceSchedule::keepSources(const RemoteSourceList& saved) {
    QStringList order;
    for (const RemoteSourcePtr& one : saved) {
        order.append(one->baseUrl);
        // Only a new source is set due now; a known one keeps its due time, orders and login
        // state.
        if (!m_sources.contains(one->baseUrl)) {
            SourceState& state = m_sources[one->baseUrl];
            state.dueAtMs = nowMs();
        }
    }
    bool removed = false;
    for (auto it = m_sources.begin(); it != m_sources.end();) {
        if (!order.contains(it.key())) {
            // erase returns the next entry, so only the other branch advances the iterator.
            it = m_sources.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    m_sourceOrder = order;
    return removed;
}

void SourceSchedule::schedule() {
    if (!m_started)
        return;
    // With no source saved, the sources file is looked at again one interval from now.
    std::optional<qint64> earliest;
    bool anySource = false;
    for (const SourceState& state : std::as_const(m_sources)) {
        anySource = true;
        // The due time of a running fetch is out of date until fetchEnded sets the next one.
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
    // The delay is zero or negative when the earliest source is already due.
    m_poller->scheduleIn(std::chrono::milliseconds(*earliest - nowMs()));
}

quint64 SourceSchedule::fetchStarted(const QString& baseUrl) {
    SourceState& state = m_sources[baseUrl];
    state.inFlight = true;
    // Earlier wishes are met by this fetch; only one made while it runs asks for another.
    state.again = false;
    return ++state.fetchesStarted;
}

SourceSchedule::AfterFetch SourceSchedule::fetchEnded(const QString& baseUrl) {
    const auto it = m_sources.find(baseUrl);
    // No longer saved: its answer is dropped.
    if (it == m_sources.end())
        return AfterFetch::Dropped;
    it->inFlight = false;
    // The interval counts from the end of the fetch: with 30 s, a fetch running from 0 to 5 s
    // makes the source due at 35 s.
    it->dueAtMs = it->again ? nowMs() : nowMs() + m_interval.count();
    return it->again ? AfterFetch::AskAgain : AfterFetch::Schedule;
}

void SourceSchedule::reportSource(const QString& baseUrl, const SourceOrders& answer) {
    SourceState& state = m_sources[baseUrl];
    if (answer.success) {
        // Standard output keeps its fixed texts; the log names the shop (and the problem).
        printDiagnostic(QStringLiteral("Success"), QStringLiteral("Success: %1").arg(baseUrl));
        // Forgetting the logged texts lets the same failure be written again if it returns after a
        // success.
        state.loggedState.clear();
        state.loggedLogin.clear();
    } else if (state.loggedState != answer.message) {
        // A failure is written when it starts or changes, not at every try.
        printDiagnostic(
            answer.message,
            answer.problem.isEmpty()
                ? QStringLiteral("%1: %2").arg(answer.message, baseUrl)
                : QStringLiteral("%1: %2: %3").arg(answer.message, baseUrl, answer.problem));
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

SourceSchedule::Taken SourceSchedule::take(const QString& baseUrl, const SourceOrders& answer) {
    SourceState& state = m_sources[baseUrl];
    Taken taken;
    taken.selectFirst = std::exchange(state.selectFirst, false);
    if (answer.loginRefused) {
        state.refused = true;
        // Reported before a login can start, because the text depends on lastLoginSucceeded, which
        // loginAgain changes.
        reportSource(baseUrl, answer);
        // One login at a time for a source, spaced by loginAllowed; a refusal that comes too early
        // starts nothing.
        if (!state.loggingIn && loginAllowed(state))
            startDetached(loginAgain(baseUrl), QStringLiteral("Logging in again"));
    } else {
        reportSource(baseUrl, answer);
    }

    if (!answer.success) {
        // True only for the failure that ends a current state; the failures after it find
        // `current` already false.
        taken.noLongerCurrent = state.current && state.answered;
        state.current = false;
        return taken;
    }

    taken.wasCurrent = state.current;
    state.current = true;
    state.answered = true;
    state.lastAnswer = m_clock->now();
    state.orders = answer.orders;
    // A later refusal then reads as a plain refused login, not as one that follows an accepted
    // login.
    state.lastLoginSucceeded = false;
    if (state.refused) {
        state.refused = false;
        // Standing by ends only when the last refused source has answered again.
        if (refusedSources().isEmpty())
            setStandingBy(false);
    }
    return taken;
}

bool SourceSchedule::loginAllowed(const SourceState& state) const {
    if (!state.lastLoginAtMs)
        return true;
    // The wait runs from the start of the last login: one polling interval at first, the slow
    // interval once quickLoginTries logins in a row have failed.
    const qint64 wait = state.failedLoginsInRow >= quickLoginTries
                            ? std::chrono::milliseconds(slowLoginInterval).count()
                            : m_interval.count();
    return nowMs() - *state.lastLoginAtMs >= wait;
}

QCoro::Task<void> SourceSchedule::loginAgain(QString baseUrl) {
    const QPointer<SourceSchedule> guard(this);
    // This copy keeps the order source alive during the wait even if the schedule is destroyed.
    const std::shared_ptr<OrderSource> source = m_source;
    {
        // The reference must not be used after the wait, since keepSources may erase the entry
        // meanwhile; it is looked up again below.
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
        // Equality writes this once, when the limit is reached, while the count goes on rising.
        if (it->failedLoginsInRow == quickLoginTries)
            printDiagnostic(QStringLiteral("%1 failed logins in a row to %2; trying every %3 "
                                           "minutes from now")
                                .arg(quickLoginTries)
                                .arg(baseUrl)
                                .arg(slowLoginInterval.count()));
        // A good answer may have arrived during the login, in which case there is no reason to
        // stand by.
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
    // Emitted after the last use of the iterator, because a connected slot may change the table.
    emit loggedInAgain();
}

void SourceSchedule::logLogin(SourceState& state, const QString& text) {
    // Written when it changes, not at every try.
    if (state.loggedLogin == text)
        return;
    printDiagnostic(text);
    state.loggedLogin = text;
}

void SourceSchedule::setStandingBy(bool standingBy) {
    if (m_standingBy == standingBy)
        return;
    // Set before the signal, so that a slot sees the new value.
    m_standingBy = standingBy;
    emit standByChanged(standingBy);
}

void SourceSchedule::loggedInToAll() {
    for (SourceState& state : m_sources) {
        state.refused = false;
        // The next refusal is back on the short wait, still counted from lastLoginAtMs, which is
        // left as it was.
        state.failedLoginsInRow = 0;
        state.lastLoginSucceeded = true;
    }
    setStandingBy(false);
}

void SourceSchedule::endStandByUnlessRefused() {
    // Needed where no answer arrives to end the stand-by, as when keepSources removes the last
    // refused source.
    if (refusedSources().isEmpty())
        setStandingBy(false);
}
