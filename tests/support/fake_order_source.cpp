/*
 * Answers order, login and action calls from scripts held in memory. savedSources takes one script
 * as the current sweep and derives the source list from it; later pollSource calls look up their
 * entry in that same sweep, so savedSources has to run first. A held call parks a promise in a
 * list and awaits its future, and the matching release method finishes that promise so the
 * coroutine can go on. Destroying the fake drops the parked promises, which cancels their futures.
 */
#include "support/fake_order_source.h"

#include <QCoroFuture>

SourceOrders FakeOrderSource::answered(const QString& baseUrl,
                                       const nlohmann::ordered_json& orders) {
    SourceOrders one;
    one.baseUrl = baseUrl;
    one.success = true;
    for (const nlohmann::ordered_json& order : orders)
        one.orders.append(OrderModel::fromJson(order, baseUrl));
    return one;
}

SourceOrders FakeOrderSource::failed(const QString& baseUrl, const QString& problem,
                                     const QString& message) {
    SourceOrders one;
    one.baseUrl = baseUrl;
    one.problem = problem;
    one.message = message;
    return one;
}

SourceOrders FakeOrderSource::refused(const QString& baseUrl) {
    SourceOrders one =
        failed(baseUrl, QStringLiteral("Login refused"), QStringLiteral("Authentication Failed"));
    one.loginRefused = true;
    return one;
}

// A queued script is used up by one call, while answer stays and serves whenever the queue is
// empty.
SourcesPoll FakeOrderSource::scripted() {
    // Orders are shared pointers: each poll hands out fresh records, as a real reply does.
    SourcesPoll poll = queued.isEmpty() ? answer : queued.takeFirst();
    for (SourceOrders& one : poll) {
        for (OrderPtr& order : one.orders)
            order = std::make_shared<OrderModel>(*order);
    }
    return poll;
}

// The first entry with this base URL wins. A source the script does not mention gets a failed
// answer that says so, which makes a gap in a test's script visible.
SourceOrders FakeOrderSource::entryFor(const SourcesPoll& poll, const QString& baseUrl) {
    for (const SourceOrders& one : poll) {
        if (one.baseUrl == baseUrl)
            return one;
    }
    return failed(baseUrl, QStringLiteral("No answer scripted"));
}

QCoro::Task<RemoteSourceList> FakeOrderSource::savedSources() {
    ++polls;
    // The count is already up, so a poll that throws is still counted, but it throws before
    // scripted() and so uses up no queued script.
    if (throwOnPoll)
        throwOnPoll();
    m_sweep = scripted();
    RemoteSourceList sources;
    for (const SourceOrders& one : std::as_const(m_sweep))
        sources.append(std::make_shared<RemoteSource>(recordIdOf(one.baseUrl), one.baseUrl,
                                                      QStringLiteral("token"), 0));
    co_return sources;
}

// An id in recordIds wins. Otherwise the source gets the number of ids handed out so far: if shopB
// shows first it gets 0 and shopA then gets 1, and both keep these in later polls.
int FakeOrderSource::recordIdOf(const QString& baseUrl) {
    if (const auto named = recordIds.constFind(baseUrl); named != recordIds.cend())
        return *named;
    if (!m_firstIds.contains(baseUrl))
        m_firstIds.insert(baseUrl, static_cast<int>(m_firstIds.size()));
    return m_firstIds.value(baseUrl);
}

QCoro::Task<SourceOrders> FakeOrderSource::pollSource(RemoteSourcePtr source) {
    const QString baseUrl = source->baseUrl;
    // Counted before any hold, so a test can see the request while it is still waiting.
    ++sourcePolls[baseUrl];
    if (!holdPolls && !holdPollsOf.contains(baseUrl))
        co_return entryFor(m_sweep, baseUrl);
    // The waiting call keeps only the future: a fake dropped while calls are held cancels them,
    // and they end without touching the fake.
    auto promise = std::make_shared<QPromise<SourceOrders>>();
    promise->start();
    QFuture<SourceOrders> released = promise->future();
    // The list becomes the promise's only owner, so removing or destroying the entry decides how
    // the wait ends.
    m_polls.append({baseUrl, std::move(promise)});
    co_await QFuture<void>(released); // no result taken from a cancelled future
    if (released.isCanceled() || released.resultCount() == 0)
        co_return failed(baseUrl, QStringLiteral("Source gone"));
    co_return released.result();
}

// The entry leaves the list before the promise finishes, and later entries move down: with three
// calls held, releasing index 0 makes the former index 1 the new 0. The result must be added
// before finish(), because a finished promise takes no more results.
void FakeOrderSource::releasePoll(int index, SourcesPoll poll) {
    const auto [baseUrl, promise] = m_polls.takeAt(index);
    promise->addResult(entryFor(poll, baseUrl));
    promise->finish();
}

// Draws from the same queue as savedSources, so a queued script used here is gone for the next
// poll.
void FakeOrderSource::releasePoll(int index) {
    releasePoll(index, scripted());
}

QCoro::Task<Result<nlohmann::ordered_json>> FakeOrderSource::sendAction(OrderPtr order,
                                                                        OrderAction action) {
    // Both lists grow by one entry per call, with empty strings for a null order or a missing
    // value, so their indexes stay in step.
    actions.append({order ? order->order_id.value_or(QString()) : QString(), action});
    actionSources.append(order ? order->url.value_or(QString()) : QString());
    if (holdActions) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QFuture<void> released = promise->future();
        m_actions.append(std::move(promise));
        co_await released;
        if (released.isCanceled())
            co_return Result<nlohmann::ordered_json>::fail(QStringLiteral("Source gone"));
    }
    // Looked up after the hold, so a test can still change the outcome while the action waits. An
    // order without an id succeeds.
    if (order && order->order_id && actionFailsFor.contains(*order->order_id))
        co_return Result<nlohmann::ordered_json>::fail(actionFailure);
    co_return Result<nlohmann::ordered_json>::ok(nlohmann::ordered_json::object());
}

void FakeOrderSource::releaseAction(int index) {
    m_actions.takeAt(index)->finish();
}

Result<QString> FakeOrderSource::loginOutcome(const QString& baseUrl) {
    if (loginRefusedBy.contains(baseUrl))
        return Result<QString>::fail(QStringLiteral("Authentication failed"));
    // Runs before the caller learns of the login, so a script changed here is in place for the
    // poll that follows.
    if (onLoggedIn)
        onLoggedIn(baseUrl);
    return Result<QString>::ok(QStringLiteral("Login successfull"));
}

// Depends on its own switch alone: loginRefusedBy, holdLogins and onLoggedIn play no part.
QCoro::Task<Result<QString>> FakeOrderSource::loginToAll() {
    ++loginsToAll;
    if (!loginToAllSucceeds)
        co_return Result<QString>::fail(QStringLiteral("Authentication failed"));
    co_return Result<QString>::ok(QStringLiteral("Login successfull"));
}

QCoro::Task<Result<QString>> FakeOrderSource::loginTo(QString baseUrl) {
    logins.append(baseUrl);
    if (holdLogins) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QFuture<void> released = promise->future();
        m_logins.append({baseUrl, std::move(promise)});
        co_await released;
        // A cancelled wait can mean that the fake is gone, so this returns before loginOutcome
        // reads its members.
        if (released.isCanceled())
            co_return Result<QString>::fail(QStringLiteral("Source gone"));
    }
    co_return loginOutcome(baseUrl);
}

// Releases one login per call, the oldest for this URL, and does nothing when none is held.
void FakeOrderSource::releaseLogin(const QString& baseUrl) {
    for (qsizetype i = 0; i < m_logins.size(); ++i) {
        if (m_logins[i].first == baseUrl) {
            m_logins.takeAt(i).second->finish();
            return;
        }
    }
}
