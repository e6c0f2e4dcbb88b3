/*
 * Forgets crashes as old as the window, then counts the new one.
 */
#include "platform/crash_window.h"

bool CrashWindow::recordAndMayRestart(Clock::time_point at) {
    while (!m_crashes.empty() && at - m_crashes.front() >= m_window)
        m_crashes.pop_front();
    m_crashes.push_back(at);
    return count() < m_limit;
}
