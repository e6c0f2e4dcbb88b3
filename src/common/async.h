#pragma once

#include "common/diagnostics.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThread>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace detail {
template <typename T> QCoro::Task<> runDetached(QCoro::Task<T> task, QString what) {
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        printDiagnostic(QStringLiteral("%1 failed: %2").arg(what, QString::fromUtf8(error.what())));
    } catch (...) {
        printDiagnostic(QStringLiteral("%1 failed").arg(what));
    }
}
} // namespace detail

// Starts a task without waiting for it. QCoro drops the exception of a task nobody awaits, so
// this prints it on standard output instead, prefixed with `what`.
template <typename T> void startDetached(QCoro::Task<T> task, const QString& what) {
    detail::runDetached(std::move(task), what);
}

// Ends after the first emission of `signal` by `object` that follows the call, or once `object`
// is destroyed. Unlike QCoro's qCoro(object, signal), it stays safe when the signal comes twice
// before the awaiting coroutine has resumed (a dialog closed by its own button and by the page in
// one turn): QCoro queues a resumption per emission, and the second one would run on the freed
// awaiter.
template <typename T, typename Signal> QCoro::Task<void> firstEmission(T* object, Signal signal) {
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> emitted = promise->future();
    promise->start();
    // Dropped with the connection, and a promise dropped unfinished finishes its future.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(object, signal, object, [promise, connection] {
        QObject::disconnect(*connection);
        promise->finish();
    });
    promise.reset();
    co_await emitted;
}

// Runs `work` on `thread`'s event loop (started or not yet), after what is already queued there,
// and returns the future of its result. If the thread has already ended, the work is dropped and
// the future ends cancelled.
template <typename Work> auto runOnThread(QThread* thread, Work work) {
    using Result = std::invoke_result_t<Work&>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    if (thread->isFinished()) {
        future.cancel();
        promise->finish();
        return future;
    }
    // The call's context on that thread; it goes once the work is done.
    auto* context = new QObject;
    context->moveToThread(thread);
    QMetaObject::invokeMethod(context, [context, promise, work = std::move(work)]() mutable {
        if constexpr (std::is_void_v<Result>) {
            work();
        } else {
            promise->addResult(work());
        }
        promise->finish();
        context->deleteLater();
    });
    return future;
}

// Calls `done` on `receiver`'s thread once `future` has finished: with its result, or without
// arguments for a QFuture<void>. Nothing is called if `receiver` is destroyed first or the future
// ends cancelled.
template <typename T, typename Done>
void onFinished(QObject* receiver, QFuture<T> future, Done done) {
    auto* watcher = new QFutureWatcher<T>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver,
                     [watcher, done = std::move(done)]() mutable {
                         watcher->deleteLater();
                         if (watcher->isCanceled())
                             return;
                         if constexpr (std::is_void_v<T>) {
                             done();
                         } else {
                             if (watcher->future().isResultReadyAt(0))
                                 done(watcher->result());
                         }
                     });
    watcher->setFuture(std::move(future));
}

// Awaits `future` and moves its result out: awaiting the QFuture<T> itself copies the result,
// which for a large parsed reply is a long copy on the awaiting thread.
template <typename T> QCoro::Task<T> takeWhenFinished(QFuture<T> future) {
    co_await QFuture<void>(future);
    co_return future.takeResult();
}
