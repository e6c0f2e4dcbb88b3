#pragma once

#include "data/result.h"
#include "models/remote_source.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <utility>

// The only component that speaks HTTP to a source. Stateless: every request gets its own
// client from MyHttpOverrides. No operation throws; every outcome is a Result.
//
// post (orders):  200 -> success, the reply as data; 401 -> "Authentication Failed" with the
//                 reply as data (when it is JSON); anything else -> "Data fetching failed".
// update, login:  200 -> success, the reply as data; anything else -> "Update failed".
//
// Only https URLs are requested. Transport errors are printed on standard output (the URL and
// the error, never a header or a body). A reply not complete within
// MyHttpOverrides::replyDeadline() of the request fails like a time-out.
//
// A failing reply that is a web page (Content-Type text/html or XHTML, or a body that starts
// with "<!DOCTYPE" or "<html") is named as such in the problem text (webPageProblem) when its
// status is 200, a redirect, 401 or 403; a JSON body declared as HTML is still read as JSON.
class ApiClient {
public:
    using Json = nlohmann::ordered_json;
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    static inline const QString ordersPath = QStringLiteral("/app/v1/orders.php/post");
    static inline const QString updatePath = QStringLiteral("/app/v1/update.php");
    static inline const QString loginPath = QStringLiteral("/app/v1/login.php/post");

    static inline const QString dataFetchingFailed = QStringLiteral("Data fetching failed");
    static inline const QString authenticationFailed = QStringLiteral("Authentication Failed");
    static inline const QString updateFailed = QStringLiteral("Update failed");
    static inline const QString webPageProblem = QStringLiteral(
        "The shop answered with a web page instead of orders (a sign-in page or a proxy?)");

    // The open orders of one source: POST "null" to baseUrl + ordersPath with its bearer token.
    // The reply is decoded strictly by the charset of its content type (Latin-1 by default).
    // When `problem` is given, a failure also writes there in plain words for staff: "No answer
    // from <url>", "No complete answer within <n> s", "HTTP <status>", "Unreadable reply",
    // webPageProblem or "Login refused". The caller keeps it alive until the task ends.
    QCoro::Task<Result<Json>> post(RemoteSourcePtr source, QString* problem = nullptr) const;
    // Posts body to baseUrl + updatePath.
    QCoro::Task<Result<Json>> update(QString baseUrl, Json body, QString* problem = nullptr) const;
    // Posts body to the source's baseUrl + loginPath.
    QCoro::Task<Result<Json>> login(RemoteSourcePtr source, Json body,
                                    QString* problem = nullptr) const;
    // Posts body as compact JSON (keys in insertion order, UTF-8) to url with the one header
    // "content-type: application/json". A 200 reply is decoded as UTF-8 (malformed bytes
    // replaced) and parsed as JSON whatever content type it declares, "+json" types included.
    // `problem` as for post ("No answer from <url>" names the whole URL).
    QCoro::Task<Result<Json>> postBody(QString url, Json body, QString* problem = nullptr) const;

private:
    // Accept and Content-Type "application/json", then Authorization "Bearer <jwt>".
    Headers getHeaders(QString jwt) const;
};
