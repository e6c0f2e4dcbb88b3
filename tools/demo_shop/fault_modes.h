#pragma once

#include "http_request.h"
#include "http_response.h"
#include "token_store.h"

// Faults the shop shows on demand, so that demos and tests can watch the station recover. Set
// while the shop runs with POST /demo/fault and a JSON object {"fault": F, "seconds": N}:
//   "none"           the orders endpoint answers normally again
//   "error"          the orders endpoint answers 500
//   "hang"           the orders endpoint answers only after N seconds
//   "malformed"      the orders endpoint answers 200 with text that is not JSON
//   "trickle"        the orders endpoint's reply goes out a few bytes at a time over N seconds
//   "refuse-orders"  the orders endpoint answers 401 to every token; logins still succeed
//   "refuse-tokens"  every token handed out so far is refused (401) until the next login
//   "down"           the shop stops listening and drops its connections for N seconds
// The orders faults stay until another one is set; the last two act once.
class FaultModes {
public:
    enum class Orders { None, ServerError, Hang, Malformed, Trickle, Refused };

    struct Command {
        HttpResponse response;
        int downSeconds = 0; // > 0: the server is to go down for this long after replying
    };

    explicit FaultModes(TokenStore& tokens) : m_tokens(tokens) {}

    // Reads a /demo/fault request and applies it.
    Command apply(const HttpRequest& request);

    Orders orders() const { return m_orders; }
    // How long Hang holds the orders reply back, or Trickle spreads it out.
    int ordersSeconds() const { return m_ordersSeconds; }
    // The reply of the orders endpoint under the ServerError, Malformed and Refused faults.
    HttpResponse faultyOrdersReply() const;

private:
    TokenStore& m_tokens;
    Orders m_orders = Orders::None;
    int m_ordersSeconds = 0;
};
