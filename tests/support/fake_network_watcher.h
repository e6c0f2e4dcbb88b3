#pragma once

#include "platform/network_watcher.h"

// A network watcher the test drives: comeBack() is the network returning.
class FakeNetworkWatcher : public NetworkWatcher {
    Q_OBJECT

public:
    using NetworkWatcher::NetworkWatcher;
    void comeBack() { emit reachableAgain(); }
};
