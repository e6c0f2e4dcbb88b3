#pragma once

#include "common/clock.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>

// When the intake polls next.
//
// At most one poll is pending: schedule() (re)starts the one-shot poll timer, stop() cancels it,
// and pollDue(false) is emitted when it runs out; pollDue(true) when a pending poll is made due
// early (runPendingPollNow(), a wake-up).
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
    void schedule() { scheduleIn(m_interval); }
    // A poll after `delay`, replacing any pending one.
    void scheduleIn(std::chrono::milliseconds delay);
    void stop();

    // A pending poll is due now (nothing happens when none is pending).
    void runPendingPollNow();

    // The watch timer's tick: a pending poll is due at once when the wall clock moved on by more
    // than two intervals since the last tick. Public so tests can tick with a clock they set.
    void checkWallClock();

signals:
    void pollDue(bool early);

private:
    std::chrono::milliseconds m_interval;
    std::shared_ptr<const Clock> m_clock;
    QTimer m_timer;
    QTimer m_watch;
    QDateTime m_lastTick;
};
