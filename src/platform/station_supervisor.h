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
// SIGABRT) is started again after a second, unless it is the CrashWindow's fifth crash within ten
// minutes. SIGTERM, SIGINT and SIGHUP sent to the supervisor are passed on to the station and
// nothing is restarted after them. On Linux the station gets SIGTERM when the supervisor dies.
//
// The supervisor ends as the station ended: with its exit status, or by the same signal; after a
// crash that is not restarted, with 128 + the signal's number (no core dump of its own).
namespace StationSupervisor {

constexpr int restartDelayMs = 1000;

// "SIGSEGV", "SIGTERM", ... or "signal 42".
QString signalName(int signal);
// Whether a station ended by `signal` crashed, and is restarted.
bool isCrash(int signal);

// Splits the process. Returns nullopt in the station (also when no child could be made: the
// process then runs the station itself); in the supervisor, once the station has ended for good,
// the status to exit with. `log` gets the supervisor's lines (restarts, giving up).
std::optional<int> run(const std::function<void(const QString&)>& log);

} // namespace StationSupervisor
