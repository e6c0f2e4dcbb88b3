#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <functional>

// A named span by which staff move an order's due time. Equal (and hashed) by label alone.
struct TimeSpanModel {
    QString label;
    std::chrono::seconds duration{0};

    bool operator==(const TimeSpanModel& other) const { return label == other.label; }
};

size_t qHash(const TimeSpanModel& span, size_t seed = 0) noexcept;

template <> struct std::hash<TimeSpanModel> {
    size_t operator()(const TimeSpanModel& span) const noexcept { return qHash(span); }
};

// The seven fixed spans, shortest first.
const QList<TimeSpanModel>& spans();
