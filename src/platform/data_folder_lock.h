#pragma once

#include <QString>
#include <memory>

class QLockFile;

// The lock file of a data folder (orvak.lock): held by the one station that works on the folder.
// The system lets go of it when the holding process ends, however it ends (a killed station
// leaves no lock behind). On POSIX systems it is a flock() on the file: a child made with fork()
// holds it too, and it is free once every process holding it has ended. Nothing is ever written
// into the file, and it is never deleted.
class DataFolderLock {
public:
    enum class State {
        Held,   // this process holds the lock
        Busy,   // another process holds it
        Failed, // the folder or the file could not be made or opened; see error()
    };

    static QString fileName() { return QStringLiteral("orvak.lock"); }

    // Tries once to take the lock of `dataDir`, without waiting. Makes the folder and an empty
    // lock file when they are missing.
    explicit DataFolderLock(const QString& dataDir);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    State state() const { return m_state; }
    // Why the lock could not be taken (state Failed), for the log.
    QString error() const { return m_error; }
    // When the lock file belongs to another user (POSIX), in words for the log; else empty.
    // Whatever state the lock is in then, it says nothing about a station of this user.
    QString foreignOwner() const { return m_foreignOwner; }

private:
    State m_state = State::Failed;
    QString m_error;
    QString m_foreignOwner;
#ifdef Q_OS_WIN
    std::unique_ptr<QLockFile> m_file;
#else
    int m_fd = -1;
#endif
};
