#pragma once

#include "data/api_client.h"
#include "data/result.h"
#include "models/remote_source.h"
#include "services/url_service.h"

#include <QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// Logs the station in to sources with the configured client user name and secret, and writes
// the returned token into the source records. Neither the secret nor a token is ever printed.
class AuthService {
public:
    // `urls` is the station's sources store.
    explicit AuthService(UrlService urls);

    static inline const QString failedMessage = QStringLiteral("Authentication failed");
    static inline const QString refreshedText = QStringLiteral("Login successfull");

    // Logs in to one source. On success the very record passed in holds the new "jwt" and
    // "expireAt" and is the data of the result; on any failure the record is left as it was and
    // the result is "Authentication failed". Saves nothing.
    QCoro::Task<Result<RemoteSourcePtr>> newLogin(RemoteSourcePtr source) const;
    // Logs in to every source in list order, one at a time. The first failure ends it with
    // "Authentication failed" and nothing is saved (earlier records keep their new token in
    // memory). When all succeed the new tokens are saved into the file's records of the same id
    // and URL, as the file is then, and the data is "Login successfull".
    QCoro::Task<Result<QString>> refreshToken(RemoteSourceList sources) const;

    // Writes the reply's "jwt" (text) and "expireAt" (integer) into the source; false, and the
    // source unchanged, when the reply does not hold both.
    static bool applyLoginReply(RemoteSource& source, const nlohmann::ordered_json& reply);

private:
    // {"username", "secret"} from the configuration; nullopt (said on standard output) when one
    // of them is not configured.
    static std::optional<nlohmann::ordered_json> loginBody();

    ApiClient m_api;
    UrlService m_urls;
};
