/*
 * Trades the configured user name and secret for a token at each source and puts the token into
 * the records passed in. newLogin() does this for one record; refreshToken() does it for a list
 * and then copies the tokens into the saved records through UrlService. Both build the request
 * with loginBody() and let applyLoginReply() judge the reply. The coroutines copy the members they
 * need before the first co_await, so they do not read the service after suspending.
 */
#include "services/auth_service.h"

#include "common/diagnostics.h"
#include "common/errors.h"
#include "common/json_text.h"
#include "config/app_config.h"

#include <limits>

namespace {
using Json = nlohmann::ordered_json;
}

AuthService::AuthService(UrlService urls) : m_urls(std::move(urls)) {}

std::optional<Json> AuthService::loginBody() {
    const AppConfig config = AppConfig::load();
    if (!config.clientUsername || !config.clientSecret) {
        config.reportMissing();
        return std::nullopt;
    }
    Json body = Json::object();
    body["username"] = config.clientUsername->toStdString();
    body["secret"] = config.clientSecret->toStdString();
    return body;
}

bool AuthService::applyLoginReply(RemoteSource& source, const Json& reply) {
    // find() answers end() for a reply that is not an object.
    const auto jwt = reply.find("jwt");
    const auto expireAt = reply.find("expireAt");
    // A JSON integer above the qint64 range is held unsigned and would change value in the
    // conversion below, so 9223372036854775808 is refused while 9223372036854775807 passes.
    const bool usable =
        jwt != reply.end() && jwt->is_string() && expireAt != reply.end() &&
        expireAt->is_number_integer() &&
        (!expireAt->is_number_unsigned() ||
         expireAt->get<quint64>() <= static_cast<quint64>(std::numeric_limits<qint64>::max()));
    if (!usable) {
        printDiagnostic(QStringLiteral("Login to %1: the reply holds no text \"jwt\" and integer "
                                       "\"expireAt\"")
                            .arg(source.baseUrl));
        return false;
    }
    source.jwt = jsonText(*jwt);
    source.expireAt = expireAt->get<qint64>();
    return true;
}

QCoro::Task<Result<RemoteSourcePtr>> AuthService::newLogin(RemoteSourcePtr source) const {
    const ApiClient api = m_api;
    const auto failure = Result<RemoteSourcePtr>::fail(failedMessage);
    const std::optional<Json> body = loginBody();
    if (!source || !body)
        co_return failure;

    const Result<Json> reply = co_await api.login(source, *body);
    if (!reply.success)
        co_return failure;
    // A successful reply without data becomes a null value, which applyLoginReply() refuses.
    if (!applyLoginReply(*source, reply.data.value_or(Json())))
        co_return failure;
    co_return Result<RemoteSourcePtr>::ok(source);
}

QCoro::Task<Result<QString>> AuthService::refreshToken(RemoteSourceList sources) const {
    const ApiClient api = m_api;
    const UrlService urls = m_urls;
    const auto failure = Result<QString>::fail(failedMessage);

    std::optional<Json> body;
    // An empty list needs no credentials: it skips the configuration and goes on to the save with
    // nothing to write.
    if (!sources.isEmpty()) {
        body = loginBody();
        if (!body)
            co_return failure;
    }
    RemoteSourceList loggedIn;
    for (const RemoteSourcePtr& source : sources) {
        if (!source)
            co_return failure;
        const Result<Json> reply = co_await api.login(source, *body);
        if (!reply.success)
            co_return failure;
        if (!applyLoginReply(*source, reply.data.value_or(Json())))
            co_return failure;
        loggedIn.append(source);
    }
    // Each new token goes to the record of the file with the same id and URL as the file is at
    // the save's turn: a source saved or removed in the meantime stays so.
    const UrlService::Edit saveTokens = [&loggedIn](RemoteSourceList& saved) {
        for (const RemoteSourcePtr& fresh : std::as_const(loggedIn)) {
            for (const RemoteSourcePtr& record : std::as_const(saved)) {
                if (record->id == fresh->id && record->baseUrl == fresh->baseUrl) {
                    record->jwt = fresh->jwt;
                    record->expireAt = fresh->expireAt;
                    break;
                }
            }
        }
        return true;
    };
    try {
        // The edit refers to loggedIn, which lives in this coroutine's frame while change() is
        // awaited.
        co_await urls.change(saveTokens);
    } catch (const OrvakError& error) {
        // The logins themselves held and the records in memory have their tokens, so a failed save
        // is printed and the result is still a success.
        printDiagnostic(QStringLiteral("Saving the new tokens failed: %1").arg(error.text()));
    }
    co_return Result<QString>::ok(refreshedText);
}
