#pragma once

#include <QByteArray>
#include <QTemporaryFile>

// Captures everything written to standard output (file descriptor 1) while it lives, so that a
// test can check the diagnostics lines. Keep its scope narrow and check after it ends: the test
// framework reports to standard output too.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Everything written so far.
    QByteArray text();

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};
