/*
 * Turns a posted JSON command into a change of the shop's fault state and describes that state to
 * the code that serves orders. A lasting orders fault is stored in m_orders, with its duration in
 * m_ordersSeconds, while token refusal acts at once on the shared token store. A shutdown is
 * handed back to the caller in the Command.
 */
#include "fault_modes.h"

#include "common/diagnostics.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr int maxSeconds = 3600;

} // namespace

FaultModes::Command FaultModes::apply(const HttpRequest& request) {
    if (request.method != "POST") {
        HttpResponse refused = HttpResponse::error(405, "Method not allowed");
        refused.headers.append(qMakePair(QByteArray("Allow"), QByteArray("POST")));
        return {refused};
    }
    // With exceptions turned off, bad JSON gives a discarded value that is not an object. The
    // fault name then stays empty and the request ends in the 400 for an unknown fault.
    const Json body = Json::parse(request.body.cbegin(), request.body.cend(), nullptr, false);
    const std::string fault =
        body.is_object() && body.contains("fault") && body["fault"].is_string()
            ? body["fault"].get<std::string>()
            : std::string();
    const bool timed = fault == "hang" || fault == "trickle" || fault == "down";
    int seconds = 0;
    if (timed) {
        if (!body.contains("seconds") || !body["seconds"].is_number_integer() ||
            body["seconds"].get<int>() < 1 || body["seconds"].get<int>() > maxSeconds)
            return {HttpResponse::error(400, "\"seconds\" must be a whole number from 1 to 3600")};
        seconds = body["seconds"].get<int>();
    }

    // The success reply is prepared first, but an unknown name returns its own 400 from the last
    // branch, before any state has changed.
    Command command{HttpResponse::json(200, Json{{"fault", fault}, {"seconds", seconds}})};
    if (fault == "none") {
        m_orders = Orders::None;
    } else if (fault == "error") {
        m_orders = Orders::ServerError;
    } else if (fault == "malformed") {
        m_orders = Orders::Malformed;
    } else if (fault == "hang") {
        m_orders = Orders::Hang;
        m_ordersSeconds = seconds;
    } else if (fault == "trickle") {
        m_orders = Orders::Trickle;
        m_ordersSeconds = seconds;
    } else if (fault == "refuse-orders") {
        m_orders = Orders::Refused;
    } else if (fault == "refuse-tokens") {
        m_tokens.revokeAll();
    } else if (fault == "down") {
        // Left to the caller, because this reply must go out before the server stops listening.
        // m_orders is untouched, so an orders fault set earlier is still in force afterwards.
        command.downSeconds = seconds;
    } else {
        return {HttpResponse::error(400, "Unknown fault: expected none, error, hang, malformed, "
                                         "trickle, refuse-orders, refuse-tokens or down")};
    }
    printDiagnostic(QStringLiteral("orvak-demo-shop: fault %1%2")
                        .arg(QString::fromStdString(fault),
                             timed ? QStringLiteral(" for %1 s").arg(seconds) : QString()));
    return command;
}

// Check orders() before calling: None, Hang and Trickle would also fall through to the 500 at the
// end.
HttpResponse FaultModes::faultyOrdersReply() const {
    if (m_orders == Orders::Refused)
        return HttpResponse::unauthorized("Invalid token"); // as for a token the shop forgot
    if (m_orders == Orders::Malformed) {
        HttpResponse response;
        response.contentType = "application/json; charset=utf-8";
        response.body = "[{\"order_id\": \"1001\", \"customer_name\": <br />\n<b>Fatal error</b>";
        return response;
    }
    return HttpResponse::error(500, "Internal server error");
}
