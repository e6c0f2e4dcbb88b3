#pragma once

#include <chrono>
#include <deque>

// Counts a station's crashes over a sliding window of time, to stop restarting a station that
// keeps crashing: the crash that makes `limit` crashes within `window` is not restarted.
class CrashWindow {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int defaultLimit = 5;
    static constexpr std::chrono::minutes defaultWindow{10};

    explicit CrashWindow(int limit = defaultLimit, Clock::duration window = defaultWindow)
        : m_limit(limit), m_window(window) {}

    // Records a crash at `at` (no earlier than the crash recorded before); true when the station
    // may be restarted after it.
    bool recordAndMayRestart(Clock::time_point at);

    // The crashes recorded within the window that ends at the last one.
    int count() const { return int(m_crashes.size()); }
    int limit() const { return m_limit; }
    Clock::duration window() const { return m_window; }

private:
    int m_limit;
    Clock::duration m_window;
    std::deque<Clock::time_point> m_crashes;
};
