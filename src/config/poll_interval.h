#pragma once

#include <chrono>

// The orders page's poll interval: `standard`, unless the environment variable
// ORVAK_POLL_INTERVAL_MS holds a whole number of milliseconds above zero. That variable exists
// for tests of the real program only; a shop never sets it.
std::chrono::milliseconds pollIntervalFromEnvironment(std::chrono::milliseconds standard);
