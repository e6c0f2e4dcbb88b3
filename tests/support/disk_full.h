#pragma once

#include <QtGlobal>

#ifdef Q_OS_LINUX
#define ORVAK_HAS_DISK_FULL 1

#include <csignal>
#include <sys/resource.h>

// While it lives, every write to a regular file of this process fails with "File too large", as
// on a full disk (the file size limit is 0 and its signal ignored). Standard output written to a
// regular file fails too: keep the scope narrow.
class DiskFull {
public:
    DiskFull() {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = m_previous;
        none.rlim_cur = 0;
        m_active = setrlimit(RLIMIT_FSIZE, &none) == 0;
    }
    ~DiskFull() {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    DiskFull(const DiskFull&) = delete;
    DiskFull& operator=(const DiskFull&) = delete;

    // False when the limit could not be set (the test should then fail, not pass).
    bool active() const { return m_active; }

private:
    rlimit m_previous{};
    void (*m_handler)(int) = nullptr;
    bool m_active = false;
};
#endif
