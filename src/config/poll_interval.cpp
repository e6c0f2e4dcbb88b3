/*
 * Takes the interval from the environment; unset, unparsable, zero or negative values give
 * `standard`.
 */
#include "config/poll_interval.h"

#include <QtGlobal>

std::chrono::milliseconds pollIntervalFromEnvironment(std::chrono::milliseconds standard) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("ORVAK_POLL_INTERVAL_MS", &ok);
    return ok && value > 0 ? std::chrono::milliseconds(value) : standard;
}
