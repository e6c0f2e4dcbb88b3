/*
 * Points a file descriptor at a temporary file and later puts the real one back, using a duplicate
 * saved in between.
 */
#include "support/stdout_capture.h"

#include <cstdio>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#define write _write
#else
#include <unistd.h>
#endif

StdoutCapture::StdoutCapture(int fd) : m_fd(fd) {
    if (!m_file.open())
        throw std::runtime_error("cannot create a file to capture standard output");
    // Text buffered before the capture must go to the real output, not into the file.
    std::fflush(stdout);
    std::fflush(stderr);
    m_savedFd = dup(m_fd);
    if (m_savedFd < 0 || dup2(static_cast<int>(m_file.handle()), m_fd) < 0)
        throw std::runtime_error("cannot redirect standard output");
}

StdoutCapture::~StdoutCapture() {
    // Read while still redirected, so the final flush in bytes() lands in the file.
    const QByteArray captured = bytes();
    dup2(m_savedFd, m_fd);
    close(m_savedFd);
    if (!captured.isEmpty()) {
        [[maybe_unused]] const auto written =
            write(m_fd, captured.constData(), static_cast<unsigned>(captured.size()));
    }
}

QByteArray StdoutCapture::bytes() {
    std::fflush(stdout);
    std::fflush(stderr);
    // A second handle leaves the write position of the capturing descriptor alone.
    QFile reader(m_file.fileName());
    if (!reader.open(QIODevice::ReadOnly))
        return {};
    return reader.readAll();
}
