#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <memory>

// Lets asynchronous operations on the event loop take turns: each waits until every operation
// that asked before it has finished its turn. No thread is blocked.
//
//     SerialQueue::Turn turn = co_await queue.next();
//     ... // runs alone; the turn ends when `turn` is destroyed, also on an exception
class SerialQueue {
public:
    class Turn {
    public:
        Turn() = default;
        explicit Turn(std::shared_ptr<QPromise<void>> done) : m_done(std::move(done)) {}
        Turn(Turn&&) noexcept = default;
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn() { finish(); }

    private:
        void finish();
        std::shared_ptr<QPromise<void>> m_done;
    };

    // Completes when every earlier turn has ended. The queue must outlive the returned task.
    QCoro::Task<Turn> next();

private:
    QFuture<void> m_last;
};
