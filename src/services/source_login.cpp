/*
 * Turns the text of a URL field into a login attempt. login trims and normalises the text, builds
 * a candidate source with an unused id and passes it to the AuthService. An exception from that
 * call becomes a failed result, so the caller reads both outcomes from the Attempt.
 */
#include "services/source_login.h"

#include "common/diagnostics.h"
#include "services/auth_service.h"

#include <QRandomGenerator>
#include <QSet>

namespace {
constexpr int idCount = 1000;
const QString scheme = QStringLiteral("https://");
} // namespace

QString SourceLogin::typedText(const QString& fieldText) {
    return fieldText.trimmed();
}

QString SourceLogin::normalise(const QString& typedText) {
    return typedText.contains(scheme) ? typedText : scheme + typedText;
}

int SourceLogin::freshId(const RemoteSourceList& saved) {
    QSet<int> used;
    for (const RemoteSourcePtr& source : saved)
        used.insert(source->id);
    // Listing the free ids first means one draw is enough however many are taken: with 0 and 1 in
    // use the list has 998 entries, and index 0 gives id 2.
    QList<int> free;
    for (int id = 0; id < idCount; ++id) {
        if (!used.contains(id))
            free.append(id);
    }
    if (free.isEmpty())
        return RemoteSource::randomId();
    // The upper end of bounded is excluded, so the index stays inside the list, which must not be
    // empty here.
    return free.at(static_cast<int>(QRandomGenerator::global()->bounded(free.size())));
}

QString SourceLogin::failureMessage(const QString& typedText) {
    return QStringLiteral("Cannot access to : ") + typedText;
}

QCoro::Task<SourceLogin::Attempt> SourceLogin::login(std::shared_ptr<AuthService> auth,
                                                     QString fieldText, RemoteSourceList saved) {
    Attempt attempt;
    attempt.typedText = typedText(fieldText);
    attempt.url = normalise(attempt.typedText);
    // The expiry is a placeholder until the login replaces it.
    auto candidate = std::make_shared<RemoteSource>(freshId(saved), attempt.url, QString(), 0);
    try {
        attempt.login = co_await auth->newLogin(candidate);
    } catch (const std::exception& error) {
        // A reply of the wrong shape is a failed login like any other.
        printDiagnostic(QStringLiteral("Login to %1 failed: %2")
                            .arg(attempt.url, QString::fromUtf8(error.what())));
        attempt.login = Result<RemoteSourcePtr>::fail(QStringLiteral("Authentication failed"));
    }
    co_return attempt;
}
