#pragma once

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>

// One alert to the owner, as raised and as kept in the outbox until it is sent: what happened
// (event), where (shop, order), since when, the words, and when it was raised.
struct OwnerAlert {
    // The events, as the webhook's "event" says them.
    static inline const QString orderWaiting = QStringLiteral("order-waiting");
    static inline const QString orderTaken = QStringLiteral("order-taken");
    static inline const QString receiptsStopped = QStringLiteral("receipts-stopped");
    static inline const QString receiptsPrinting = QStringLiteral("receipts-printing");
    static inline const QString shopQuiet = QStringLiteral("shop-quiet");
    static inline const QString shopAnswers = QStringLiteral("shop-answers");
    static inline const QString restarted = QStringLiteral("restarted");
    static inline const QString stopped = QStringLiteral("stopped");
    static inline const QString test = QStringLiteral("test");

    QString id; // unique per alert
    QString event;
    QString shop;    // the shop's base URL, or empty
    QString orderId; // or empty
    QDateTime since; // when the condition began (invalid: at once)
    QString text;    // one line, for people
    QDateTime raisedAt;

    // A new alert with a fresh id.
    static OwnerAlert make(QString event, QString text, QDateTime raisedAt, QString shop = {},
                           QString orderId = {}, QDateTime since = {});

    // {"event","shop","orderId","since","text","raisedAt"}: the webhook's document (times as
    // ISO 8601 with their offset; absent values as null), and with "id" the outbox's entry.
    nlohmann::ordered_json toJson(bool withId = false) const;
    // Throws FormatError when the map is not an alert.
    static OwnerAlert fromJson(const nlohmann::ordered_json& map);

    bool operator==(const OwnerAlert&) const = default;
};
