#include "support/stdout_capture.h"

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define fileno _fileno
#else
#include <unistd.h>
#endif

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    if (!m_file.open())
        return;
    m_savedFd = dup(fileno(stdout));
    dup2(m_file.handle(), fileno(stdout));
}

StdoutCapture::~StdoutCapture() {
    if (m_savedFd < 0)
        return;
    std::fflush(stdout);
    dup2(m_savedFd, fileno(stdout));
}

QString StdoutCapture::text() {
    std::fflush(stdout);
    QFile reader(m_file.fileName());
    if (!reader.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(reader.readAll());
}
