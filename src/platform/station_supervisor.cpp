/*
 * Splits the process into a parent that watches and a child that does the work, and forks again
 * when the child crashes. run() drives it: SignalSetup blocks the closing signals and installs
 * passOn(), startStation() forks, waitpid() reports how the child ended, and endBySignal() or the
 * child's exit status ends the parent. The handler and the loop share two atomics, stationPid and
 * closeSignal. Forks happen with the closing signals blocked, so that none is handled before the
 * new child's number is stored.
 */
#include "platform/station_supervisor.h"

#include "platform/crash_window.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {

// Signals that close the station; the supervisor passes them on.
constexpr int closingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// 0 while no station runs. passOn() must not send to 0, as kill() would then signal the whole
// process group.
std::atomic<pid_t> stationPid{0};
// Set before each restart's fork, so the new station reads it.
int crashBeforeThisStart = 0;
// The last closing signal received, 0 for none. It is not reset, so one such signal rules out
// later restarts.
std::atomic<int> closeSignal{0};
// A signal handler may use atomics only if they are lock-free: it could interrupt the holder of a
// lock and wait forever.
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void passOn(int signal) {
    closeSignal = signal;
    const pid_t pid = stationPid;
    if (pid > 0)
        ::kill(pid, signal);
}

// The supervisor's signal settings, and the ones the station gets back.
class SignalSetup {
public:
    // Leaves the closing signals blocked on return, so that the first fork is covered; the caller
    // ends this with unblock() or restore().
    SignalSetup() {
        sigemptyset(&m_closing);
        for (int signal : closingSignals)
            sigaddset(&m_closing, signal);
        sigprocmask(SIG_BLOCK, &m_closing, &m_mask);

        struct sigaction action = {};
        // Without SA_RESTART in sa_flags, a handled signal makes waitpid() and nanosleep() return
        // with EINTR.
        action.sa_handler = passOn;
        sigemptyset(&action.sa_mask);
        for (int signal : closingSignals) {
            // A signal ignored by whoever started orvak (nohup) stays ignored.
            sigaction(signal, nullptr, &m_previous[index(signal)]);
            if (m_previous[index(signal)].sa_handler != SIG_IGN)
                sigaction(signal, &action, nullptr);
        }
        // A closed standard output must not end the supervisor (and with it the station).
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &m_previousPipe);
    }

    void block() { sigprocmask(SIG_BLOCK, &m_closing, nullptr); }
    void unblock() { sigprocmask(SIG_SETMASK, &m_mask, nullptr); }

    // As the process had them before the supervisor: in the station, or before re-raising.
    void restore() {
        // The handlers go back before the mask does, so a signal that waited meets the original
        // setting and not passOn().
        for (int signal : closingSignals)
            sigaction(signal, &m_previous[index(signal)], nullptr);
        sigaction(SIGPIPE, &m_previousPipe, nullptr);
        unblock();
    }

private:
    // `signal` must be one of closingSignals, as the search has no end check.
    static int index(int signal) {
        int i = 0;
        while (closingSignals[i] != signal)
            ++i;
        return i;
    }

    sigset_t m_closing;
    sigset_t m_mask;
    struct sigaction m_previous[std::size(closingSignals)];
    struct sigaction m_previousPipe;
};

// Forks the station, with the closing signals blocked. Returns 0 in the station.
pid_t startStation(SignalSetup& setup) {
    // Text still buffered at the fork would be written by both processes.
    std::fflush(nullptr);
#ifdef Q_OS_LINUX
    const pid_t supervisor = ::getpid();
#endif
    const pid_t pid = ::fork();
    if (pid == 0) {
        setup.restore();
#ifdef Q_OS_LINUX
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before prctl() took effect, and no death signal would follow; a
        // changed parent number shows this.
        if (::getppid() != supervisor)
            ::raise(SIGTERM);
#endif
        return 0;
    }
    if (pid > 0)
        stationPid = pid;
    return pid;
}

// Sleeps `ms`, or less when a closing signal arrives.
void pause(int ms) {
    timespec left{ms / 1000, long(ms % 1000) * 1000000L};
    // nanosleep() stores the time not slept in `left`, so an interruption by another signal does
    // not lengthen the pause.
    while (!closeSignal && ::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// Ends the supervisor as the station ended by `signal`. Returns when the signal did not end it.
int endBySignal(int signal, SignalSetup& setup) {
    if (!StationSupervisor::isCrash(signal)) {
        // A default signal action ends the process without flushing stdio.
        std::fflush(nullptr);
        setup.restore();
        ::signal(signal, SIG_DFL);
        // A blocked signal would only stay pending after raise(), and the restored mask may block
        // it.
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(signal);
    }
    // Reached for crash signals, which are not raised again: SIGSEGV, 11 on Linux, gives 139.
    return 128 + signal;
}

} // namespace

namespace StationSupervisor {

QString signalName(int signal) {
    struct Named {
        int signal;
        const char* name;
    };
    static constexpr Named names[] = {
        {SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
        {SIGILL, "SIGILL"},   {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"},   {SIGHUP, "SIGHUP"},
        {SIGKILL, "SIGKILL"}, {SIGQUIT, "SIGQUIT"}, {SIGPIPE, "SIGPIPE"}, {SIGTRAP, "SIGTRAP"},
        {SIGSYS, "SIGSYS"},   {SIGALRM, "SIGALRM"}, {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"},
    };
    for (const Named& named : names) {
        if (named.signal == signal)
            return QLatin1String(named.name);
    }
    return QStringLiteral("signal %1").arg(signal);
}

bool isCrash(int signal) {
    // SIGKILL is what the system sends (the out-of-memory killer): nobody asked for the stop.
    return signal == SIGSEGV || signal == SIGABRT || signal == SIGBUS || signal == SIGFPE ||
           signal == SIGILL || signal == SIGKILL;
}

bool isClose(int signal) {
    return std::find(std::begin(closingSignals), std::end(closingSignals), signal) !=
           std::end(closingSignals);
}

int restartedAfter() {
    return crashBeforeThisStart;
}

std::optional<int> run(const std::function<void(const QString&)>& log, const Hooks& hooks) {
    SignalSetup setup;
    pid_t pid = startStation(setup);
    if (pid == 0)
        return std::nullopt;
    if (pid < 0) {
        // Saved first, because the calls in restore() can change errno.
        const int error = errno;
        setup.restore();
        log(QStringLiteral("Cannot start the crash supervisor (%1); the station runs without it")
                .arg(QString::fromLocal8Bit(std::strerror(error))));
        return std::nullopt;
    }
    setup.unblock();

    CrashWindow crashes;
    while (true) {
        int status = 0;
        if (::waitpid(pid, &status, 0) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        // Once the child is reaped, the system may give its number to another process, which must
        // not get our signals.
        stationPid = 0;
        // A nonzero exit status also counts as an asked-for end and causes no restart.
        if (WIFEXITED(status)) {
            if (hooks.closed)
                hooks.closed();
            return WEXITSTATUS(status);
        }
        const int signal = WTERMSIG(status);
        // A crash during closing is not restarted. An end by SIGQUIT, say, is no crash either, but
        // calls `closed` only if a closing signal came first.
        if (!isCrash(signal) || closeSignal) {
            if (hooks.closed && (isClose(signal) || closeSignal))
                hooks.closed();
            return endBySignal(signal, setup);
        }
        if (!crashes.recordAndMayRestart(CrashWindow::Clock::now())) {
            const QString line =
                QStringLiteral("Orvak crashed %1 times within %2 minutes (last: %3); it is not "
                               "restarted again")
                    .arg(crashes.count())
                    .arg(std::chrono::duration_cast<std::chrono::minutes>(crashes.window()).count())
                    .arg(signalName(signal));
            log(line);
            if (hooks.gaveUp)
                hooks.gaveUp(line);
            return 128 + signal;
        }
        pause(restartDelayMs);
        // Block first, then read closeSignal: a signal from the pause is seen here, and a later
        // one waits for unblock() and reaches the new station.
        setup.block();
        if (const int closing = closeSignal) {
            setup.unblock();
            return endBySignal(closing, setup);
        }
        log(QStringLiteral("Orvak restarted after a crash (%1)").arg(signalName(signal)));
        crashBeforeThisStart = signal;
        pid = startStation(setup);
        if (pid == 0)
            return std::nullopt;
        const int error = errno;
        setup.unblock();
        if (pid < 0) {
            log(QStringLiteral("Orvak could not be restarted: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(error))));
            return 128 + signal;
        }
    }
}

} // namespace StationSupervisor
