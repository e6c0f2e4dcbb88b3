#pragma once

#include <QByteArray>
#include <QTemporaryFile>

// Captures everything written to standard output (file descriptor 1: printDiagnostic, printf,
// std::cout, the test log) while it lives. On destruction the captured bytes are written on to
// the real standard output, so nothing is hidden from the test log.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Everything captured so far.
    QByteArray bytes();

private:
    QTemporaryFile m_file;
    int m_savedFd = -1;
};
