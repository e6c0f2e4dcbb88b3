#include "platform/network_watcher.h"

#include "common/async.h"
#include "common/diagnostics.h"
#include "common/startup_gate.h"

namespace {

using Reachability = QNetworkInformation::Reachability;

QNetworkInformation* loadReachability() {
    if (QNetworkInformation::instance() &&
        QNetworkInformation::instance()->supports(QNetworkInformation::Feature::Reachability))
        return QNetworkInformation::instance();
    if (QNetworkInformation::loadDefaultBackend() && QNetworkInformation::instance() &&
        QNetworkInformation::instance()->supports(QNetworkInformation::Feature::Reachability))
        return QNetworkInformation::instance();
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return QNetworkInformation::instance();
    return nullptr;
}

// The backend and the reachability it saw when it was asked, read on its own thread.
struct Followed {
    QNetworkInformation* information = nullptr;
    Reachability reachability = Reachability::Unknown;
};

// Follows QNetworkInformation's reachability. "Online" only means there is a route: requests
// may still fail, and their failures are handled as usual.
// The backend is loaded on `home` once the start-up gate is open: loading it reads plugins and
// system libraries and may ask the system bus; at start-up, with other threads loading libraries
// too, that blocked the UI thread for up to 150 ms. Its changes come to this object's thread.
class SystemNetworkWatcher : public NetworkWatcher {
public:
    SystemNetworkWatcher(QThread* home, StartupGate* startupGate) {
        whenOpen(startupGate, this, [this, home] {
            QFuture<Followed> loading = runOnThread(home, [] {
                Followed followed;
                followed.information = loadReachability();
                if (followed.information)
                    followed.reachability = followed.information->reachability();
                return followed;
            });
            onFinished(this, std::move(loading),
                       [this](const Followed& followed) { follow(followed); });
        });
    }

private:
    void follow(const Followed& followed);

    Reachability m_last = Reachability::Unknown;
    bool m_saidNoBackend = false;
};

void SystemNetworkWatcher::follow(const Followed& followed) {
    if (!followed.information) {
        if (!m_saidNoBackend) {
            m_saidNoBackend = true;
            printDiagnostic(QStringLiteral("No network reachability backend: a lost network is "
                                           "noticed by the next poll"));
        }
        return;
    }
    m_last = followed.reachability;
    // Queued: the backend emits on its own thread.
    connect(followed.information, &QNetworkInformation::reachabilityChanged, this,
            [this](Reachability now) {
                const Reachability before = m_last;
                m_last = now;
                if (cameBackOnline(before, now))
                    emit reachableAgain();
            });
}

} // namespace

bool cameBackOnline(Reachability before, Reachability now) {
    return before != Reachability::Online && now == Reachability::Online;
}

std::unique_ptr<NetworkWatcher> createNetworkWatcher(QThread* home, StartupGate* startupGate) {
    return std::make_unique<SystemNetworkWatcher>(home, startupGate);
}
