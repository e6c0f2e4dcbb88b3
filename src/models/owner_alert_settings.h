#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

// When an alert of one kind is raised: on or off, after how many minutes.
struct AlertRule {
    bool on = true;
    int minutes = 0;

    bool operator==(const AlertRule&) const = default;
};

// How the owner is told: the recipients (e-mail addresses and HTTPS webhook URLs), the SMTP
// server that sends the mail, and which conditions raise an alert. Kept in alerts.json of the data
// folder, owner-only: the password and the webhook URLs (which often carry a token) are secrets.
struct OwnerAlertSettings {
    enum class Security { StartTls, Tls };

    static constexpr int maxMinutes = 24 * 60;

    QStringList recipients;
    QString smtpHost;
    int smtpPort = 587;
    Security security = Security::StartTls;
    QString smtpUser;
    QString smtpPassword;
    QString sender; // the mail's From address; empty: the user when it is an address

    AlertRule orderWaiting{true, 3};
    AlertRule receiptsStopped{true, 5};
    AlertRule shopQuiet{true, 10};
    bool restarts = true; // after a crash, and when the crashes stopped the station

    // A recipient is a webhook when it is an https URL, else an e-mail address.
    static bool isWebhook(const QString& recipient);
    // What the recipient may be called in a log line or on screen: the address, or "the webhook
    // at <host>" (the rest of a webhook URL may carry a token).
    static QString shownName(const QString& recipient);
    // Why the recipient cannot be used; empty when it can.
    static QString recipientProblem(const QString& recipient);

    QString mailFrom() const;
    // The texts that never reach the log: the password and every webhook URL.
    QStringList secrets() const;

    // A missing key keeps its default. Throws FormatError for a value of the wrong type or range.
    static OwnerAlertSettings fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    bool operator==(const OwnerAlertSettings&) const = default;
};
