#pragma once

#include <QDateTime>
#include <memory>

// Where "now" comes from. Tests hand in a subclass with a time of their choosing.
class Clock {
public:
    virtual ~Clock() = default;
    // The current local date and time.
    virtual QDateTime now() const;

    // The system clock, shared.
    static std::shared_ptr<const Clock> system();
};
