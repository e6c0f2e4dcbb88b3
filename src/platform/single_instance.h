#pragma once

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

// One station per data folder: the station that holds the folder's lock listens on a local socket
// named after the folder, and a later start on the same folder asks it, through that socket, to
// bring its window forward instead of starting a second station.
//
// On POSIX systems the socket is a file in a folder of the user's own (mode 0700): "orvak" in
// $XDG_RUNTIME_DIR, or "run" in the data folder when XDG_RUNTIME_DIR is unset. A folder or socket
// file that another user owns, or that others may write, is never trusted, and neither is a
// listener that runs as another user. On Windows it is a named pipe open to the user only.
namespace SingleInstance {

// The socket name for `dataDir`: "orvak-" and 32 hex digits of the SHA-256 of the folder's
// canonical path (links resolved, no trailing slash), so every spelling of one folder gives one
// name. A folder that does not exist is named by its cleaned absolute path.
QString serverName(const QString& dataDir);

// Where the socket of `dataDir` is: a path in socketFolder() on POSIX systems (the environment
// is read on every call), the bare server name on Windows.
QString serverPath(const QString& dataDir);
QString socketFolder(const QString& dataDir);

// Why the socket at `path` (or the folder it is in) cannot be trusted, in words for the log:
// not a folder or not a socket, owned by another user, or a folder that others may open. Empty
// when both belong to this user only, or are not there (yet). Always empty on Windows.
QString distrust(const QString& path);

struct Answer {
    // The station listening on the socket, run by this user, answered that it brought its
    // window forward.
    bool broughtForward = false;
    // Why the socket was not trusted at the last attempt (see distrust(); also a listener run by
    // another user); empty when it was, or when nothing was there.
    QString untrusted;
};

// Asks the station listening on `path` to bring its window forward. While nobody listens yet (a
// station still starting) or the socket is not trusted (a station still starting replaces what
// it finds), tries again every 100 ms until `deadline`. Blocks; needs a QCoreApplication.
Answer askToBringForward(const QString& path, QDeadlineTimer deadline);

} // namespace SingleInstance

// The listening side, in the station: every request of a later start runs `bringForward` on the
// thread that made the listener, and is answered once it has run.
class SingleInstanceListener : public QObject {
    Q_OBJECT

public:
    // Listens on `path` at once, owner-only. Makes the socket's folder (mode 0700) when it is
    // missing, and does not listen in a folder it cannot trust. Replaces a file found at `path`
    // (the caller holds the data folder's lock, so no live station of this user uses it); one
    // that was not trusted is told in notice().
    SingleInstanceListener(const QString& path, std::function<void()> bringForward,
                           QObject* parent = nullptr);

    bool isListening() const { return m_server.isListening(); }
    // Why it does not listen.
    QString errorString() const;
    // What was found at the socket's path and replaced, when it was not trusted; else empty.
    QString notice() const { return m_notice; }

private:
    void answer();

    QLocalServer m_server;
    std::function<void()> m_bringForward;
    QString m_problem;
    QString m_notice;
};
