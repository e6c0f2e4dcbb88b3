#pragma once

#include "common/clock.h"
#include "models/order_model.h"
#include "models/remote_source.h"
#include "services/order_source.h"

#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

class OrderPoller;
class StationHealth;

// The saved sources as the intake asks them, one state per source: when it is asked next (and
// the poller that wakes the intake then), its fetches under way and their numbers, its orders as
// last answered and whether they are current, and the logins to a source that refuses its token
// with their throttle and the stand-by they lead to. Owns no fetch itself: the intake fetches
// and hands each fetch's start, end and answer here. Reports each answer to the health model.
// UI thread.
class SourceSchedule : public QObject {
    Q_OBJECT

public:
    static inline const QString loginAcceptedButRefusedText =
        QStringLiteral("Login accepted, but the orders were refused (HTTP 401)");
    static constexpr int quickLoginTries = 10;
    static constexpr std::chrono::minutes slowLoginInterval{5};

    // What an answer changed for its source.
    struct Taken {
        bool selectFirst = false;     // the fetch was asked by staff
        bool wasCurrent = true;       // its orders were current before the answer
        bool noLongerCurrent = false; // a failed answer made orders shown before not current
    };
    // What follows a fetch that ended.
    enum class AfterFetch {
        Dropped,  // the source is no longer saved: its answer is dropped
        Schedule, // the source is asked again one interval from now
        AskAgain, // the source was asked again meanwhile: it is due now
    };

    SourceSchedule(std::shared_ptr<OrderSource> source, std::chrono::milliseconds interval,
                   std::shared_ptr<const Clock> clock, StationHealth* health,
                   QObject* parent = nullptr);

    OrderPoller* poller() const { return m_poller; }
    bool isStarted() const { return m_started; }
    // From now on schedule() runs the poller.
    void start() { m_started = true; }
    bool standingBy() const { return m_standingBy; }
    QSet<QString> refusedSources() const;
    std::optional<QDateTime> notCurrentSince(const QString& baseUrl) const;
    int loginsSent(const QString& baseUrl) const;
    // The fetches of this source started so far (0 for a source not saved).
    quint64 fetchesStarted(const QString& baseUrl) const;
    // The orders each saved source last answered, in the sources file's order.
    QList<OrderList> answeredOrders() const;

    // The sources now saved, in file order: new ones are due at once, the others' states are
    // dropped. True when a source was dropped.
    bool keepSources(const RemoteSourceList& saved);
    // Every source is due now; one being asked is asked again as soon as its fetch ends.
    void allDueNow();
    // The next fetch of every source was asked by staff (Taken::selectFirst).
    void askedByStaff();
    // True when the source is to be asked in this sweep: not being asked, and due (within a
    // second) unless every source is asked.
    bool isDue(const QString& baseUrl, bool everySource);
    // The poller runs out when the earliest source not being asked falls due (once started).
    void schedule();

    // A fetch of the source starts; returns its number.
    quint64 fetchStarted(const QString& baseUrl);
    AfterFetch fetchEnded(const QString& baseUrl);
    // The answer of a fetch that ended: logged, reported to the health model, kept as the
    // source's orders when it succeeded; a refused token starts a login when one is allowed.
    Taken take(const QString& baseUrl, const SourceOrders& answer);
    // Every source was logged in to again by staff: none is refused, the stand-by ends.
    void loggedInToAll();
    // The stand-by ends when no source is refused (a refused source was deleted).
    void endStandByUnlessRefused();

signals:
    void standByChanged(bool standingBy);
    // A source was logged in to again and is due now.
    void loggedInAgain();

private:
    struct SourceState {
        OrderList orders; // its orders as last answered
        bool answered = false;
        bool current = true; // its last poll succeeded (or none ended yet)
        std::optional<QDateTime> lastAnswer;
        bool inFlight = false;
        bool again = false;         // ask again as soon as the fetch under way ends
        bool selectFirst = false;   // the next fetch was asked by staff
        qint64 dueAtMs = 0;         // on the schedule's monotonic clock
        quint64 fetchesStarted = 0; // numbers its fetches
        QString loggedState;        // the failure last written to the diagnostics
        QString loggedLogin;        // the login outcome last written
        // Logins.
        bool refused = false;
        bool loggingIn = false;
        std::optional<qint64> lastLoginAtMs;
        bool lastLoginSucceeded = false;
        int failedLoginsInRow = 0;
        int loginsSent = 0;
    };

    qint64 nowMs() const { return m_monotonic.elapsed(); }
    void reportSource(const QString& baseUrl, const SourceOrders& answer);
    bool loginAllowed(const SourceState& state) const;
    QCoro::Task<void> loginAgain(QString baseUrl);
    void logLogin(SourceState& state, const QString& text);
    void setStandingBy(bool standingBy);

    std::shared_ptr<OrderSource> m_source;
    std::chrono::milliseconds m_interval;
    std::shared_ptr<const Clock> m_clock;
    QPointer<StationHealth> m_health;
    OrderPoller* m_poller;
    QElapsedTimer m_monotonic;
    bool m_started = false;
    QStringList m_sourceOrder; // saved sources in file order
    QHash<QString, SourceState> m_sources;
    bool m_standingBy = false;
};
