#pragma once

#include <QByteArray>
#include <QTemporaryFile>

// Captures everything written to standard output (file descriptor 1: printDiagnostic, printf,
// std::cout, the test log), or to another descriptor (2: standard error), while it lives. On
// destruction the captured bytes are written on to the real descriptor, so nothing is hidden from
// the test log.
class StdoutCapture {
public:
    explicit StdoutCapture(int fd = 1);
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Everything captured so far.
    QByteArray bytes();

private:
    QTemporaryFile m_file;
    int m_fd;
    int m_savedFd = -1;
};
