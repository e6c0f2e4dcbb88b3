#include "platform/data_folder_lock.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <QLockFile>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

DataFolderLock::DataFolderLock(const QString& dataDir) {
    if (!QDir().mkpath(dataDir)) {
        m_error =
            QStringLiteral("cannot make the folder %1").arg(QDir::toNativeSeparators(dataDir));
        return;
    }
    const QString path = QDir(dataDir).filePath(fileName());
#ifdef Q_OS_WIN
    // QLockFile finds a lock of a process that has ended stale by its process id.
    m_file = std::make_unique<QLockFile>(path);
    m_file->setStaleLockTime(0);
    if (m_file->tryLock(0)) {
        m_state = State::Held;
    } else if (m_file->error() == QLockFile::LockFailedError) {
        m_state = State::Busy;
    } else {
        m_error = QStringLiteral("cannot open %1").arg(QDir::toNativeSeparators(path));
    }
#else
    const QByteArray name = QFile::encodeName(path);
    do {
        m_fd = ::open(name.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    } while (m_fd < 0 && errno == EINTR);
    const int openError = errno;
    // A lock file of another user is no sign of a station of this user, held or not.
    struct stat info {};
    if ((m_fd >= 0 ? ::fstat(m_fd, &info) : ::stat(name.constData(), &info)) == 0 &&
        info.st_uid != ::geteuid())
        m_foreignOwner = QStringLiteral("the lock file %1 belongs to another user (uid %2)")
                             .arg(QDir::toNativeSeparators(path))
                             .arg(info.st_uid);
    if (m_fd < 0) {
        m_error =
            QStringLiteral("cannot open %1: %2")
                .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(strerror(openError)));
        return;
    }
    int result;
    do {
        result = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_state = State::Held;
    } else if (errno == EWOULDBLOCK) {
        m_state = State::Busy;
    } else {
        m_error = QStringLiteral("cannot lock %1: %2")
                      .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(strerror(errno)));
    }
    if (m_state != State::Held) {
        ::close(m_fd);
        m_fd = -1;
    }
#endif
}

DataFolderLock::~DataFolderLock() {
#ifndef Q_OS_WIN
    // Closing only this process's copy: a process forked from it may still hold the lock.
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}
