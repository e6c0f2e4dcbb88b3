#pragma once

#include "common/diagnostics.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <exception>
#include <memory>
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
