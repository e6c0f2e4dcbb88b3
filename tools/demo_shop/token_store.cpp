/*
 * Keeps a map from token digest to expiry: issue adds an entry and check looks one up by hashing
 * what the caller sent. Old entries are purged only in issue, so without new logins an expired
 * token stays known longer than a day.
 */
#include "token_store.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <array>

namespace {

// How long an expired token is still recognised as one of ours.
constexpr qint64 rememberExpiredMs = 24LL * 3600 * 1000;

QByteArray digest(const QByteArray& token) {
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256);
}

} // namespace

TokenStore::TokenStore(qint64 lifetimeSeconds) : m_lifetimeMs(lifetimeSeconds * 1000) {}

TokenStore::Issued TokenStore::issue(qint64 nowMs) {
    forgetOld(nowMs);
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray token =
        QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words))
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // With a lifetime of 3600 s, a token issued at 1,000,000 ms expires at 4,600,000 ms and
    // reports 4600. At exactly that millisecond check already says Expired.
    const qint64 expiresMs = nowMs + m_lifetimeMs;
    m_expiry.insert(digest(token), expiresMs);
    return {token, expiresMs / 1000};
}

TokenStore::Check TokenStore::check(const QByteArray& token, qint64 nowMs) const {
    const auto found = m_expiry.constFind(digest(token));
    if (found == m_expiry.constEnd())
        return Check::Unknown;
    return nowMs < found.value() ? Check::Valid : Check::Expired;
}

void TokenStore::forgetOld(qint64 nowMs) {
    m_expiry.removeIf(
        [nowMs](const auto& entry) { return entry.value() + rememberExpiredMs < nowMs; });
}
