#pragma once

#include "data/result.h"
#include "models/order_action.h"
#include "models/order_model.h"
#include "models/remote_source.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

// What one saved source answered to one poll.
struct SourceOrders {
    QString baseUrl;
    bool success = false;
    OrderList orders;          // its orders, in reply order, when it answered
    QString message;           // on failure: the diagnostic ("Authentication Failed", ...)
    QString problem;           // on failure: plain words for staff ("HTTP 500", "Unreadable reply")
    bool loginRefused = false; // the source refused its token (401)
};

// One poll of every saved source, in file order. Empty when no source is saved.
using SourcesPoll = QList<SourceOrders>;

// Where the intake gets its orders and sends staff decisions: the saved sources. The station's
// one implementation is OrderService; intake tests hand in a fake.
class OrderSource {
public:
    virtual ~OrderSource() = default;

    // The saved sources, in file order, as saved now (with their current tokens). Throws
    // StoreFileError when the sources file cannot be used.
    virtual QCoro::Task<RemoteSourceList> savedSources() = 0;
    // Asks one source for its orders; a failure is an answer, not an exception.
    virtual QCoro::Task<SourceOrders> pollSource(RemoteSourcePtr source) = 0;
    // Sends the action on the order to the order's own source. Throws MissingValueError when the
    // order lacks what the request needs.
    virtual QCoro::Task<Result<nlohmann::ordered_json>> sendAction(OrderPtr order,
                                                                   OrderAction action) = 0;
    // Logs in to every saved source; all or nothing (the stand-by dialog's button). Success
    // saves every new token.
    virtual QCoro::Task<Result<QString>> loginToAll() = 0;
    // Logs in to the one saved source with this base URL and saves its new token at once.
    virtual QCoro::Task<Result<QString>> loginTo(QString baseUrl) = 0;
};
