#pragma once

#include <QString>
#include <optional>
#include <utility>

// Outcome of a remote operation or of the source store: a message on every failure, never on a
// success, and a payload whose type the producer fixes.
template <typename T> struct Result {
    std::optional<QString> message;
    std::optional<T> data;
    bool success = false;

    static Result ok(T value) { return Result{std::nullopt, std::move(value), true}; }
    static Result ok() { return Result{std::nullopt, std::nullopt, true}; }
    static Result fail(QString text) { return Result{std::move(text), std::nullopt, false}; }
    static Result fail(QString text, T value) {
        return Result{std::move(text), std::move(value), false};
    }
};
