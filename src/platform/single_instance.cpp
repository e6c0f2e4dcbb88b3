/*
 * Lets a later start reach the running station over a local socket, with one request line and one
 * reply line. The asking side checks the path, connects, checks who is at the other end and only
 * then writes, and tries again until its deadline. The listening side prepares the folder,
 * replaces what lies at the path and answers each connection from the event loop. Both sides must
 * be given the same path, and in the checks they share an empty text means no objection.
 */
#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#ifndef Q_OS_WIN
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

// The newline is part of both messages: canReadLine() waits for it and readLine() keeps it, so the
// whole line is compared.
const QByteArray request = "bring-forward\n";
const QByteArray reply = "done\n";
// A client that connects and says nothing is let go after this long.
constexpr int requestTimeoutMs = 5000;
constexpr int retryMs = 100;

#ifndef Q_OS_WIN

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString ownerText(uid_t uid) {
    return QStringLiteral("another user (uid %1)").arg(uid);
}

// Empty when `folder` is a folder (not a link) of this user that no one else may open, or is
// missing.
QString folderDistrust(const QString& folder) {
    struct stat info {};
    // lstat does not follow links, so a link in the folder's place fails the next test even when
    // it leads to a proper folder.
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return {};
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder").arg(native(folder));
    if (info.st_uid != ::geteuid())
        return QStringLiteral("the folder %1 belongs to %2")
            .arg(native(folder), ownerText(info.st_uid));
    // Tests the permission bits of group and others: 0700 leaves nothing, while 0750 leaves 050
    // and is refused.
    if ((info.st_mode & 077) != 0)
        return QStringLiteral("the folder %1 is open to other users (mode %2)")
            .arg(native(folder))
            .arg(info.st_mode & 0777, 4, 8, QLatin1Char('0'));
    return {};
}

// Empty when `path` is a socket of this user, or is missing.
QString fileDistrust(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    if (info.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to %2").arg(native(path), ownerText(info.st_uid));
    if (!S_ISSOCK(info.st_mode))
        return QStringLiteral("%1 is not a socket").arg(native(path));
    return {};
}

// Empty when the process at the other end of `socket` runs as this user.
QString peerDistrust(const QLocalSocket& socket, const QString& path) {
    // The kernel reports the other end's user for a connected socket, so this check cannot be made
    // from the path beforehand.
    const int fd = int(socket.socketDescriptor());
    uid_t uid = 0;
#ifdef Q_OS_LINUX
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0;
    // Zero when the query failed, since the structure was zeroed; `known` is therefore tested
    // before the uid is used.
    uid = credentials.uid;
#else
    gid_t gid = 0;
    const bool known = ::getpeereid(fd, &uid, &gid) == 0;
#endif
    if (!known)
        return QStringLiteral("who listens on %1 cannot be told").arg(native(path));
    if (uid != ::geteuid())
        return QStringLiteral("the listener on %1 runs as %2").arg(native(path), ownerText(uid));
    return {};
}

#endif

} // namespace

namespace SingleInstance {

QString serverName(const QString& dataDir) {
    QString path = QFileInfo(dataDir).canonicalFilePath();
    // canonicalFilePath() is empty for a folder that does not exist. If links lie on the path, the
    // name can change once the folder is made, so both sides should ask for it when the folder
    // exists.
    if (path.isEmpty())
        path = QDir::cleanPath(QFileInfo(dataDir).absoluteFilePath());
    // Hashing gives a name of 38 characters however long the path is, which helps because Unix
    // socket paths have a small length limit.
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("orvak-") + QString::fromLatin1(hash.toHex().left(32));
}

QString socketFolder(const QString& dataDir) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An empty XDG_RUNTIME_DIR is treated like an unset one.
    if (!runtime.isEmpty())
        return QDir::cleanPath(runtime + QStringLiteral("/orvak"));
    return QDir::cleanPath(QFileInfo(dataDir).absoluteFilePath() + QStringLiteral("/run"));
}

QString serverPath(const QString& dataDir) {
#ifdef Q_OS_WIN
    return serverName(dataDir);
#else
    return socketFolder(dataDir) + QLatin1Char('/') + serverName(dataDir);
#endif
}

QString distrust(const QString& path) {
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return {};
#else
    // The folder is judged first, and when it is refused the file in it is not examined.
    const QString folder = folderDistrust(QFileInfo(path).absolutePath());
    return folder.isEmpty() ? fileDistrust(path) : folder;
#endif
}

Answer askToBringForward(const QString& path, QDeadlineTimer deadline) {
    Answer answer;
    while (true) {
        // Set anew in every round, so a complaint from an earlier attempt does not outlive a later
        // one that found nothing wrong.
        answer.untrusted = distrust(path);
        if (answer.untrusted.isEmpty()) {
            QLocalSocket socket;
            socket.connectToServer(path);
            if (socket.waitForConnected(int(deadline.remainingTime()))) {
#ifndef Q_OS_WIN
                // Comes before the write, so a listener that runs as another user does not get the
                // request.
                answer.untrusted = peerDistrust(socket, path);
#endif
                if (answer.untrusted.isEmpty()) {
                    socket.write(request);
                    // The reply may arrive in pieces. The loop ends on a full line, a lost
                    // connection or the deadline.
                    while (!socket.canReadLine() && !deadline.hasExpired() &&
                           socket.state() == QLocalSocket::ConnectedState)
                        socket.waitForReadyRead(int(deadline.remainingTime()));
                    // Once the request is sent there is no second attempt: a missing or different
                    // reply returns with broughtForward false.
                    answer.broughtForward = socket.canReadLine() && socket.readLine() == reply;
                    return answer;
                }
                socket.abort();
            }
        }
        // Gives up when the pause would use up the time left. With 100 ms left it returns; with
        // 150 ms it sleeps and makes one more attempt with about 50 ms.
        if (deadline.remainingTime() <= retryMs)
            return answer;
        QThread::msleep(retryMs);
    }
}

} // namespace SingleInstance

SingleInstanceListener::SingleInstanceListener(const QString& path,
                                               std::function<void()> bringForward, QObject* parent)
    : QObject(parent), m_bringForward(std::move(bringForward)) {
    // The option applies to a later listen(), so it has to be set before the server starts.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstanceListener::answer);
#ifndef Q_OS_WIN
    // The folder is made owner-only, and made so again when this user made it otherwise.
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray folderName = QFile::encodeName(folder);
    // mkpath makes only the parents, with default permissions. The last folder is left to mkdir,
    // which creates it with mode 0700 from the start, so there is no moment when others could open
    // it.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    ::mkdir(folderName.constData(), 0700);
    struct stat info {};
    // Narrows the mode only of a real folder of this user; a link or another user's folder is left
    // as it is for folderDistrust to report.
    if (::lstat(folderName.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
        ::chmod(folderName.constData(), 0700);
    // Judges the result of the steps above, whose own return values are not looked at. With a
    // problem set, the constructor ends without listening.
    m_problem = folderDistrust(folder);
    if (!m_problem.isEmpty())
        return;
    // Unlike a problem with the folder, this does not stop the listener. It must be read before
    // removeServer takes the file away.
    const QString found = fileDistrust(path);
    if (!found.isEmpty())
        m_notice = QStringLiteral("%1, and was replaced").arg(found);
#endif
    // A killed station can leave its socket file behind, which could make listen() fail.
    QLocalServer::removeServer(path);
    m_server.listen(path);
}

QString SingleInstanceListener::errorString() const {
    // With a folder problem the server was not started and has no error of its own to tell.
    return m_problem.isEmpty() ? m_server.errorString() : m_problem;
}

void SingleInstanceListener::answer() {
    // Takes all waiting connections, so none has to wait for a further signal.
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The socket is the context object, so the timer and the handlers go with it when it is
        // deleted. An abort on timeout also leads to the disconnected signal and so to the
        // deletion.
        QTimer::singleShot(requestTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            // Part of a line is left in the buffer until more arrives; the timer bounds that wait.
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == request) {
                // Runs to its end before the reply is written, so a slow callback uses up the
                // asking side's deadline.
                m_bringForward();
                socket->write(reply);
            }
            // Closes after sending what is still buffered, where abort() would drop the reply. A
            // line other than the request is closed on without an answer.
            socket->disconnectFromServer();
        });
    }
}
