/*
 * Counts down to the next poll with a one-shot timer, while a repeating watch timer looks for
 * jumps of the wall clock. No poll schedules the next one: the owner calls schedule() again for
 * that.
 */
#include "pages/orders/order_poller.h"

#include <algorithm>

OrderPoller::OrderPoller(std::chrono::milliseconds interval, std::shared_ptr<const Clock> clock,
                         QObject* parent)
    : QObject(parent), m_interval(interval), m_clock(clock ? std::move(clock) : Clock::system()) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(m_interval);
    connect(&m_timer, &QTimer::timeout, this, &OrderPoller::pollDue);
    // Ticks often, so a wake-up is noticed within a second rather than within an interval.
    m_watch.setInterval(std::min(m_interval, std::chrono::milliseconds(1000)));
    connect(&m_watch, &QTimer::timeout, this, &OrderPoller::checkWallClock);
    m_lastTick = m_clock->now();
    m_watch.start();
}

void OrderPoller::schedule() {
    m_timer.start();
}

void OrderPoller::stop() {
    m_timer.stop();
}

void OrderPoller::runPendingPollNow() {
    if (!m_timer.isActive())
        return;
    // Stopped before the signal, so that a poll scheduled by a slot of pollDue() is not cancelled
    // here.
    m_timer.stop();
    emit pollDue();
}

quint64 OrderPoller::beginFetch() {
    stop();
    return ++m_fetchesStarted;
}

void OrderPoller::checkWallClock() {
    const QDateTime now = m_clock->now();
    const qint64 elapsedMs = m_lastTick.msecsTo(now);
    m_lastTick = now;
    // With an interval of 10 s, a gap of 25 s triggers the poll and one of 15 s does not. A clock
    // set back gives a negative gap and triggers nothing.
    if (elapsedMs > 2 * m_interval.count())
        runPendingPollNow();
}
