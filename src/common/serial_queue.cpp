/*
 * Chains callers through futures: next() makes its own unfinished future the new tail, then waits
 * for the one it replaced, which the earlier Turn finishes.
 */
#include "common/serial_queue.h"

#include <QCoroFuture>

SerialQueue::Turn& SerialQueue::Turn::operator=(Turn&& other) noexcept {
    if (this != &other) {
        finish();
        m_done = std::move(other.m_done);
    }
    return *this;
}

void SerialQueue::Turn::finish() {
    if (m_done) {
        m_done->finish();
        m_done.reset();
    }
}

QCoro::Task<SerialQueue::Turn> SerialQueue::next() {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // Everything that touches the queue happens before the first suspension.
    const QFuture<void> previous = std::exchange(m_last, done->future());
    // A default-constructed QFuture counts as finished, so the first caller does not wait.
    if (!previous.isFinished())
        co_await previous;
    co_return Turn(std::move(done));
}
