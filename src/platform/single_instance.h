#pragma once

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

// One station per data folder: the station that holds the folder's lock listens on a local socket
// named after the folder, and a later start on the same folder asks it, through that socket, to
// bring its window forward instead of starting a second station.
namespace SingleInstance {

// The socket name for `dataDir`: "orvak-" and 32 hex digits of the SHA-256 of the folder's
// canonical path (links resolved, no trailing slash), so every spelling of one folder gives one
// name. A folder that does not exist is named by its cleaned absolute path.
QString serverName(const QString& dataDir);

// Asks the station listening on `name` to bring its window forward. While nobody listens yet (a
// station still starting), tries again every 100 ms until `deadline`. Blocks; needs a
// QCoreApplication. True once the station has answered that it did.
bool askToBringForward(const QString& name, QDeadlineTimer deadline);

} // namespace SingleInstance

// The listening side, in the station: every request of a later start runs `bringForward` on the
// thread that made the listener, and is answered once it has run.
class SingleInstanceListener : public QObject {
    Q_OBJECT

public:
    // Listens on `name` at once, replacing a socket file left by a station that has ended (the
    // caller holds the data folder's lock, so no live station uses the name).
    SingleInstanceListener(const QString& name, std::function<void()> bringForward,
                           QObject* parent = nullptr);

    bool isListening() const { return m_server.isListening(); }
    QString errorString() const { return m_server.errorString(); }

private:
    void answer();

    QLocalServer m_server;
    std::function<void()> m_bringForward;
};
