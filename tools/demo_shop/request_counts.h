#pragma once

#include <QtGlobal>
#include <nlohmann/json.hpp>

// What the shop was asked since it started, for tests that watch how often the station logs in
// and fetches (served as GET /demo/stats).
struct RequestCounts {
    qint64 logins = 0;         // logins that got a token
    qint64 refusedLogins = 0;  // logins answered with anything else
    qint64 ordersRequests = 0; // POSTs to the orders endpoint, whatever their answer or fault

    nlohmann::ordered_json toJson() const {
        return {{"logins", logins},
                {"refusedLogins", refusedLogins},
                {"ordersRequests", ordersRequests}};
    }
};
