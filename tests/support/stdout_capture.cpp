#include "support/stdout_capture.h"

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#else
#include <unistd.h>
#endif

StdoutCapture::StdoutCapture() {
    if (!m_file.open())
        qFatal("cannot create a file to capture standard output");
    std::fflush(stdout);
    m_saved = dup(1);
    dup2(m_file.handle(), 1);
}

StdoutCapture::~StdoutCapture() {
    std::fflush(stdout);
    dup2(m_saved, 1);
    close(m_saved);
}

QByteArray StdoutCapture::text() {
    std::fflush(stdout);
    QFile copy(m_file.fileName());
    if (!copy.open(QIODevice::ReadOnly))
        return {};
    return copy.readAll();
}
