/*
 * Converts the owner alert settings to and from JSON, and answers questions about recipients and
 * the mail's sender. Reading starts from a default-built object and passes values through small
 * typed helpers, which return the fallback for a missing key and throw FormatError for a wrong
 * type, so a failed read hands back nothing half filled. The recipient functions rest on one
 * webhook test, which decides how an entry is checked, shown and listed as a secret. Entries are
 * stored untrimmed, and these functions trim them when they look.
 */
#include "models/owner_alert_settings.h"

#include "common/errors.h"

#include <QUrl>

namespace {

using Json = nlohmann::ordered_json;

// A key that is present with null does not count as missing: it fails the text test and throws.
QString alertText(const Json& map, const char* key, const QString& fallback) {
    const auto it = map.find(key);
    if (it == map.end())
        return fallback;
    if (!it->is_string())
        throw FormatError(QStringLiteral("\"%1\" is not text").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

int alertNumber(const Json& map, const char* key, int fallback, int low, int high) {
    const auto it = map.find(key);
    if (it == map.end())
        return fallback;
    // An integer too large for long long turns negative in the conversion, so with low at 1 it is
    // refused too: 18446744073709551615 reads as -1. A number written as 587.0 is a float and is
    // refused as well.
    if (!it->is_number_integer() || it->get<long long>() < low || it->get<long long>() > high)
        throw FormatError(QStringLiteral("\"%1\" is not a whole number from %2 to %3")
                              .arg(QLatin1String(key))
                              .arg(low)
                              .arg(high));
    return int(it->get<long long>());
}

bool alertFlag(const Json& map, const char* key, bool fallback) {
    const auto it = map.find(key);
    if (it == map.end())
        return fallback;
    if (!it->is_boolean())
        throw FormatError(QStringLiteral("\"%1\" is not true or false").arg(QLatin1String(key)));
    return it->get<bool>();
}

AlertRule ruleOf(const Json& map, const char* key, AlertRule fallback) {
    const auto it = map.find(key);
    if (it == map.end())
        return fallback;
    if (!it->is_object())
        throw FormatError(QStringLiteral("\"%1\" is not an object").arg(QLatin1String(key)));
    // Each half falls back by itself: {"minutes": 7} under "orderWaiting" gives on = true and 7
    // minutes, while 0 or 1441 minutes throws.
    return {alertFlag(*it, "on", fallback.on),
            alertNumber(*it, "minutes", fallback.minutes, 1, OwnerAlertSettings::maxMinutes)};
}

Json ruleJson(const AlertRule& rule) {
    return Json{{"on", rule.on}, {"minutes", rule.minutes}};
}

} // namespace

bool OwnerAlertSettings::isWebhook(const QString& recipient) {
    return recipient.trimmed().startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString OwnerAlertSettings::shownName(const QString& recipient) {
    if (!isWebhook(recipient))
        return recipient.trimmed();
    // Only the host is taken, which leaves out the path, the query and any user part of the URL.
    return QStringLiteral("the webhook at %1").arg(QUrl(recipient.trimmed()).host());
}

QString OwnerAlertSettings::recipientProblem(const QString& recipient) {
    const QString text = recipient.trimmed();
    if (text.isEmpty())
        return QStringLiteral("Enter an e-mail address or an https:// webhook URL");
    if (isWebhook(text)) {
        // StrictMode refuses malformed text that QUrl's default tolerant mode would try to repair.
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            return QStringLiteral("The webhook URL is not valid");
        return {};
    }
    if (text.contains(QLatin1String("://")))
        return QStringLiteral("A webhook URL must start with https://");
    // There must be exactly one '@' with text on both sides: the index is -1 without one and 0
    // when it comes first, and a second one makes lastIndexOf differ. The domain is not examined,
    // so "a@b" passes.
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at <= 0 || at != text.lastIndexOf(QLatin1Char('@')) || at == text.size() - 1 ||
        text.contains(QLatin1Char(' ')) || text.contains(QLatin1Char('<')) ||
        text.contains(QLatin1Char('>')) || text.contains(QLatin1Char(',')))
        return QStringLiteral("\"%1\" is not an e-mail address").arg(text);
    return {};
}

// The first that fits wins: the sender, then the SMTP user if it holds an '@', then "orvak@" with
// the SMTP host, or with localhost when no host is set.
QString OwnerAlertSettings::mailFrom() const {
    if (!sender.trimmed().isEmpty())
        return sender.trimmed();
    if (smtpUser.contains(QLatin1Char('@')))
        return smtpUser.trimmed();
    return QStringLiteral("orvak@%1")
        .arg(smtpHost.isEmpty() ? QStringLiteral("localhost") : smtpHost);
}

QStringList OwnerAlertSettings::secrets() const {
    QStringList texts;
    if (!smtpPassword.isEmpty())
        texts.append(smtpPassword);
    for (const QString& recipient : recipients) {
        if (isWebhook(recipient))
            texts.append(recipient.trimmed());
    }
    return texts;
}

OwnerAlertSettings OwnerAlertSettings::fromJson(const Json& map) {
    if (!map.is_object())
        throw FormatError(QStringLiteral("the alert settings are not an object"));
    OwnerAlertSettings settings;
    if (const auto it = map.find("recipients"); it != map.end()) {
        if (!it->is_array())
            throw FormatError(QStringLiteral("\"recipients\" is not a list"));
        for (const Json& recipient : *it) {
            if (!recipient.is_string())
                throw FormatError(QStringLiteral("a recipient is not text"));
            // Only the type is checked here; whether the recipient can be used is a separate
            // question for recipientProblem.
            settings.recipients.append(QString::fromStdString(recipient.get<std::string>()));
        }
    }
    if (const auto it = map.find("smtp"); it != map.end()) {
        if (!it->is_object())
            throw FormatError(QStringLiteral("\"smtp\" is not an object"));
        settings.smtpHost = alertText(*it, "host", settings.smtpHost);
        settings.smtpPort = alertNumber(*it, "port", settings.smtpPort, 1, 65535);
        // The names are matched exactly, so "TLS" is refused; a missing key means STARTTLS.
        const QString security = alertText(*it, "security", QStringLiteral("starttls"));
        if (security == QLatin1String("starttls"))
            settings.security = Security::StartTls;
        else if (security == QLatin1String("tls"))
            settings.security = Security::Tls;
        else
            throw FormatError(QStringLiteral("\"security\" is neither \"starttls\" nor \"tls\""));
        settings.smtpUser = alertText(*it, "user", settings.smtpUser);
        settings.smtpPassword = alertText(*it, "password", settings.smtpPassword);
        settings.sender = alertText(*it, "from", settings.sender);
    }
    settings.orderWaiting = ruleOf(map, "orderWaiting", settings.orderWaiting);
    settings.receiptsStopped = ruleOf(map, "receiptsStopped", settings.receiptsStopped);
    settings.shopQuiet = ruleOf(map, "shopQuiet", settings.shopQuiet);
    settings.restarts = alertFlag(map, "restarts", settings.restarts);
    return settings;
}

Json OwnerAlertSettings::toJson() const {
    // Made an array from the start, so that no recipients gives [] and not null, which fromJson
    // would refuse.
    Json list = Json::array();
    for (const QString& recipient : recipients)
        list.push_back(recipient.toStdString());
    // The result holds the password and the full webhook URLs in clear, so it must be kept out of
    // logs.
    return Json{{"recipients", list},
                {"smtp",
                 {{"host", smtpHost.toStdString()},
                  {"port", smtpPort},
                  {"security", security == Security::Tls ? "tls" : "starttls"},
                  {"user", smtpUser.toStdString()},
                  {"password", smtpPassword.toStdString()},
                  {"from", sender.toStdString()}}},
                {"orderWaiting", ruleJson(orderWaiting)},
                {"receiptsStopped", ruleJson(receiptsStopped)},
                {"shopQuiet", ruleJson(shopQuiet)},
                {"restarts", restarts}};
}
