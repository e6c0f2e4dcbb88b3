#pragma once

#include <QString>
#include <QTemporaryFile>

// Sends everything written to standard output into a temporary file while the object lives.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // What was written so far.
    QString text();

private:
    QTemporaryFile m_file;
    int m_savedFd = -1;
};
