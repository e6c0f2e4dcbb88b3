#pragma once

#include <QString>
#include <functional>
#include <optional>

// The station under a supervisor (POSIX systems): the process started by the user stays small
// and watches; the station itself runs in a child made with fork(), so it has the same arguments,
// environment and open files (the data folder's lock among them). Call it before any thread or
// QCoreApplication exists.
//
// A station that crashes (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL; an uncaught exception ends in
// SIGABRT) or that the system kills (SIGKILL, as the out-of-memory killer does) is started again
// after a second, unless it is the CrashWindow's fifth crash within ten minutes. SIGTERM, SIGINT
// and SIGHUP sent to the supervisor are passed on to the station and nothing is restarted after
// them. On Linux the station gets SIGTERM when the supervisor dies.
//
// The supervisor ends as the station ended: with its exit status, or by the same signal; after a
// crash that is not restarted, with 128 + the signal's number (no core dump of its own).
namespace StationSupervisor {

constexpr int restartDelayMs = 1000;

// "SIGSEGV", "SIGTERM", ... or "signal 42".
QString signalName(int signal);
// Whether a station ended by `signal` crashed, and is restarted.
bool isCrash(int signal);

// Whether a station ended by `signal` was stopped as asked (SIGTERM, SIGINT, SIGHUP).
bool isClose(int signal);

// What the supervisor tells its caller besides its log lines.
struct Hooks {
    // The station ended as asked (an exit status or a closing signal), before the supervisor
    // ends.
    std::function<void()> closed;
    // The restarts stopped after a crash: the line said, once.
    std::function<void(const QString& line)> gaveUp;
};

// Splits the process. Returns nullopt in the station (also when no child could be made: the
// process then runs the station itself); in the supervisor, once the station has ended for good,
// the status to exit with. `log` gets the supervisor's lines (restarts, giving up).
std::optional<int> run(const std::function<void(const QString&)>& log, const Hooks& hooks = {});

// In a station the supervisor started again: the signal that ended the one before it (0 in the
// first station, and without a supervisor).
int restartedAfter();

} // namespace StationSupervisor
