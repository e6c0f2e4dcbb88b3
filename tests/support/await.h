/*
 * Lets a synchronous test wait for a coroutine. Each await() overload keeps an AwaitState on its
 * stack and starts a wrapper coroutine, which records the result or the exception there, sets
 * finished and quits the loop. runLoop() then turns that outcome into a normal return or a throw.
 */
#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

// Runs the event loop until a task ends and hands back its value or rethrows its exception.
// QCoro::waitFor hangs when the task throws, and a hung task fails here after `timeoutMs`.
namespace testsupport {

struct AwaitState {
    QEventLoop loop;
    std::exception_ptr error;
    bool finished = false;
};

template <typename T>
QCoro::Task<> runAwaited(QCoro::Task<T> task, AwaitState* state, std::optional<T>* value) {
    try {
        value->emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->finished = true;
    state->loop.quit();
}

inline QCoro::Task<> runAwaitedVoid(QCoro::Task<void> task, AwaitState* state) {
    try {
        co_await std::move(task);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->finished = true;
    state->loop.quit();
}

inline void runLoop(AwaitState& state, int timeoutMs) {
    // A task that ended without suspending has already called quit(), which does nothing on a loop
    // that is not running, so exec() must be skipped here or it would wait for the timeout.
    if (!state.finished) {
        QTimer::singleShot(timeoutMs, &state.loop, [&state] { state.loop.quit(); });
        state.loop.exec();
    }
    if (!state.finished)
        throw std::runtime_error("the task did not finish in time");
    if (state.error)
        std::rethrow_exception(state.error);
}

} // namespace testsupport

template <typename T> T await(QCoro::Task<T> task, int timeoutMs = 20000) {
    testsupport::AwaitState state;
    std::optional<T> value;
    testsupport::runAwaited(std::move(task), &state, &value);
    testsupport::runLoop(state, timeoutMs);
    // Reached only when runLoop() did not throw, so value is filled.
    return std::move(*value);
}

inline void await(QCoro::Task<void> task, int timeoutMs = 20000) {
    testsupport::AwaitState state;
    testsupport::runAwaitedVoid(std::move(task), &state);
    testsupport::runLoop(state, timeoutMs);
}
