#pragma once

#include <QByteArray>
#include <QHash>

// Bearer tokens handed out at login. Each token is 32 random bytes (base64url) valid for the
// configured lifetime. Only a SHA-256 digest of each token is kept, with its expiry; expired
// tokens are remembered for a while so that a late caller hears "expired" rather than "unknown".
class TokenStore {
public:
    struct Issued {
        QByteArray token;
        // Unix seconds.
        qint64 expireAt;
    };
    enum class Check { Valid, Expired, Unknown };

    explicit TokenStore(qint64 lifetimeSeconds);

    Issued issue(qint64 nowMs);
    Check check(const QByteArray& token, qint64 nowMs) const;
    // Forgets every token handed out so far: they are "unknown" from now on.
    void revokeAll() { m_expiry.clear(); }

private:
    void forgetOld(qint64 nowMs);

    qint64 m_lifetimeMs;
    // Token digest -> expiry in milliseconds since the epoch.
    QHash<QByteArray, qint64> m_expiry;
};
