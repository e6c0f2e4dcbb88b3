#pragma once

#include <QNetworkInformation>
#include <QObject>
#include <memory>

class QThread;
class StartupGate;

// Tells when the network comes back after it was lost. Tests hand in a fake that emits
// reachableAgain() when they like.
class NetworkWatcher : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // The system went from offline (or a local network only) to a network with a route out.
    void reachableAgain();
};

// True when the reachability went from anything but Online to Online: the moment to poll.
bool cameBackOnline(QNetworkInformation::Reachability before,
                    QNetworkInformation::Reachability now);

// The system's reachability (QNetworkInformation), followed from the opening of `startupGate` on
// (at once without one), where a backend with that feature exists; otherwise the watcher never
// signals, and failed requests are simply retried at each poll. The backend is loaded on, and
// lives on, `home`: a thread that runs its events for the rest of the run (main's).
std::unique_ptr<NetworkWatcher> createNetworkWatcher(QThread* home,
                                                     StartupGate* startupGate = nullptr);
