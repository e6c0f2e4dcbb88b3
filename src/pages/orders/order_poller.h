#pragma once

#include "common/clock.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>

// When the orders page polls, and which fetch results are still current.
//
// At most one poll is pending: schedule() (re)starts the one-shot poll timer, stop() cancels it,
// and pollDue() is emitted when it runs out. Fetches are numbered as they start (beginFetch());
// a fetch is current while no later fetch has been shown and staff have not acted on an order
// since it started (markEarlierStale()), so a reply that arrives late never undoes a newer one.
//
// Wake-up: a watch timer ticks every second (or every interval, when shorter) and compares the
// wall clock with its last tick; a jump of more than two intervals (the machine slept, and the
// monotonic timers stood still) makes a pending poll due at once.
class OrderPoller : public QObject {
    Q_OBJECT

public:
    OrderPoller(std::chrono::milliseconds interval, std::shared_ptr<const Clock> clock,
                QObject* parent = nullptr);

    std::chrono::milliseconds interval() const { return m_interval; }
    bool hasPendingPoll() const { return m_timer.isActive(); }

    // A poll one interval from now, replacing any pending one.
    void schedule();
    void stop();

    // A pending poll is due now (nothing happens when none is pending).
    void runPendingPollNow();

    // Stops the pending poll and numbers the fetch that starts now.
    quint64 beginFetch();
    // True when the results of `fetch` may still be shown.
    bool isCurrent(quint64 fetch) const { return fetch >= m_firstCurrentFetch; }
    // The results of `fetch` are shown: earlier fetches are stale from now on.
    void markShown(quint64 fetch) { m_firstCurrentFetch = fetch + 1; }
    // Every fetch started so far is stale (staff acted on an order).
    void markEarlierStale() { m_firstCurrentFetch = m_fetchesStarted + 1; }

    // The watch timer's tick: a pending poll is due at once when the wall clock moved on by more
    // than two intervals since the last tick. Public so tests can tick with a clock they set.
    void checkWallClock();

signals:
    void pollDue();

private:
    std::chrono::milliseconds m_interval;
    std::shared_ptr<const Clock> m_clock;
    QTimer m_timer;
    QTimer m_watch;
    QDateTime m_lastTick;
    quint64 m_fetchesStarted = 0;
    quint64 m_firstCurrentFetch = 0;
};
