#pragma once

#include "common/diagnostics.h"

#include <QCoroTask>
#include <QString>
#include <exception>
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
