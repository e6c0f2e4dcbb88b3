#pragma once

#include "services/order_source.h"

#include <QHash>
#include <QList>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

// An order source for intake tests: no sockets, no timers. Each poll (a look at the saved
// sources) takes the next queued script, else `answer`: its sources are the saved ones, and
// each source asked in that poll answers with its entry. Logins and actions answer from their
// tables. Any kind of call can be held: it then waits until the test releases it, so a test
// orders replies against other events itself.
class FakeOrderSource : public OrderSource {
public:
    static inline const QString shopA = QStringLiteral("https://a.shop.test");
    static inline const QString shopB = QStringLiteral("https://b.shop.test");

    // A source that answered with these orders (a JSON array of order objects).
    static SourceOrders answered(const QString& baseUrl, const nlohmann::ordered_json& orders);
    static SourceOrders failed(const QString& baseUrl, const QString& problem,
                               const QString& message = QStringLiteral("Data fetching failed"));
    static SourceOrders refused(const QString& baseUrl);

    QCoro::Task<RemoteSourceList> savedSources() override;
    QCoro::Task<SourceOrders> pollSource(RemoteSourcePtr source) override;
    QCoro::Task<Result<nlohmann::ordered_json>> sendAction(OrderPtr order,
                                                           OrderAction action) override;
    QCoro::Task<Result<QString>> loginToAll() override;
    QCoro::Task<Result<QString>> loginTo(QString baseUrl) override;

    // Scripts.
    // The record id of each saved source; a source not named here keeps the id it was given
    // when first saved (0, 1, ... in the order they first show), as a saved source does.
    QHash<QString, int> recordIds;
    SourcesPoll answer;
    QList<SourcesPoll> queued;
    std::function<void()> throwOnPoll; // when set, a poll calls it (to throw) instead
    QStringList loginRefusedBy;        // loginTo fails for these
    bool loginToAllSucceeds = true;
    std::function<void(const QString& baseUrl)> onLoggedIn; // e.g. make the next poll pass
    QStringList actionFailsFor; // order ids whose actions fail with actionFailure
    static inline const QString actionFailure = QStringLiteral("HTTP 503");

    // Holding.
    bool holdPolls = false;
    QStringList holdPollsOf; // sources whose polls are held (all of them when holdPolls)
    bool holdActions = false;
    bool holdLogins = false;
    int heldPolls() const { return static_cast<int>(m_polls.size()); }
    int heldActions() const { return static_cast<int>(m_actions.size()); }
    int heldLogins() const { return static_cast<int>(m_logins.size()); }
    // Releases the held source poll at `index` (0 = the oldest) with its source's entry of
    // this script.
    void releasePoll(int index, SourcesPoll poll);
    // ... with the answer scripted now.
    void releasePoll(int index = 0);
    void releaseAction(int index = 0);
    // Releases the held login to `baseUrl` with the scripted outcome.
    void releaseLogin(const QString& baseUrl);

    // What was asked.
    int polls = 0;                                  // looks at the saved sources
    QHash<QString, int> sourcePolls;                // orders requests, by base URL
    QList<std::pair<QString, OrderAction>> actions; // order id, action
    QStringList actionSources;                      // the order's source, one per action
    QStringList logins;                             // base URLs, one per loginTo
    int loginsToAll = 0;

private:
    SourcesPoll scripted();
    static SourceOrders entryFor(const SourcesPoll& poll, const QString& baseUrl);
    Result<QString> loginOutcome(const QString& baseUrl);

    int recordIdOf(const QString& baseUrl);

    SourcesPoll m_sweep; // the script of the latest poll
    QHash<QString, int> m_firstIds;
    QList<std::pair<QString, std::shared_ptr<QPromise<SourceOrders>>>> m_polls;
    QList<std::shared_ptr<QPromise<void>>> m_actions;
    QList<std::pair<QString, std::shared_ptr<QPromise<void>>>> m_logins;
};
