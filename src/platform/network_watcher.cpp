#include "platform/network_watcher.h"

#include "common/diagnostics.h"
#include "common/startup_gate.h"

namespace {

using Reachability = QNetworkInformation::Reachability;

// Follows QNetworkInformation's reachability. "Online" only means there is a route: requests
// may still fail, and their failures are handled as usual.
// The backend is loaded once the start-up gate is open.
class SystemNetworkWatcher : public NetworkWatcher {
public:
    SystemNetworkWatcher() {
        StartupGate::whenOpen(this, [this] { follow(); });
    }

private:
    void follow();

    Reachability m_last = Reachability::Unknown;
};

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

void SystemNetworkWatcher::follow() {
    QNetworkInformation* information = loadReachability();
    if (!information) {
        static bool said = false;
        if (!said) {
            said = true;
            printDiagnostic(QStringLiteral("No network reachability backend: a lost network is "
                                           "noticed by the next poll"));
        }
        return;
    }
    m_last = information->reachability();
    connect(information, &QNetworkInformation::reachabilityChanged, this, [this](Reachability now) {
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

std::unique_ptr<NetworkWatcher> createNetworkWatcher() {
    return std::make_unique<SystemNetworkWatcher>();
}
