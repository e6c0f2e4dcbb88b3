/*
 * Runs two timers: a one-shot one that announces the next poll, and a repeating watch that
 * compares wall-clock readings to notice a sleep. Both paths end in pollDue(), and neither starts
 * another poll, so the receiver has to schedule again.
 */
#include "services/order_poller.h"

#include <algorithm>

OrderPoller::OrderPoller(std::chrono::milliseconds interval, std::shared_ptr<const Clock> clock,
                         QObject* parent)
    : QObject(parent), m_interval(interval), m_clock(clock ? std::move(clock) : Clock::system()) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { emit pollDue(false); });
    // Ticks often, so a wake-up is noticed within a second rather than within an interval.
    m_watch.setInterval(std::min(m_interval, std::chrono::milliseconds(1000)));
    connect(&m_watch, &QTimer::timeout, this, &OrderPoller::checkWallClock);
    m_lastTick = m_clock->now();
    m_watch.start();
}

void OrderPoller::scheduleIn(std::chrono::milliseconds delay) {
    m_timer.start(std::max(delay, std::chrono::milliseconds(0)));
}

void OrderPoller::stop() {
    m_timer.stop();
}

void OrderPoller::runPendingPollNow() {
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    // The timer is stopped before the signal, so a slot that schedules the next poll from
    // pollDue() keeps that new timer.
    emit pollDue(true);
}

void OrderPoller::checkWallClock() {
    const QDateTime now = m_clock->now();
    const qint64 elapsedMs = m_lastTick.msecsTo(now);
    m_lastTick = now;
    // With an interval of 30,000 ms, a gap of 60,001 ms triggers the poll and one of 60,000 does
    // not; a clock set back gives a negative gap and triggers nothing.
    if (elapsedMs > 2 * m_interval.count())
        runPendingPollNow();
}
