/*
 * Reads the system's local time, through one shared instance built on first use.
 */
#include "common/clock.h"

QDateTime Clock::now() const {
    return QDateTime::currentDateTime();
}

std::shared_ptr<const Clock> Clock::system() {
    static const auto clock = std::make_shared<const Clock>();
    return clock;
}
