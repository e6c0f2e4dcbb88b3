#pragma once

#include "models/owner_alert.h"
#include "models/owner_alert_settings.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// What the station looks like at one check, as the owner alerts need it.
struct AlertFacts {
    struct WaitingOrder {
        QString key; // source and id (OrderIntake::orderKey)
        QString shop;
        QString orderId;
        QString total; // as the shop sent it, or empty
        QString due;   // "7:05 PM", or empty
    };
    struct Shop {
        QString baseUrl;
        std::optional<QDateTime> failingSince;
        QString problem;
    };
    QList<WaitingOrder> waiting;  // orders waiting for staff
    bool receiptsStopped = false; // the printer light is red: receipts are not reaching paper
    QString printer;              // the printer's name
    QString printerWords;         // why, in the printer's words
    int receiptsWaiting = 0;      // receipts not on paper
    QList<Shop> shops;            // every saved source
};

// When the owner is told, as rules over time: each condition raises one alert once it has lasted
// its minutes (an order waiting for staff, receipts not printing, a shop not answering), at most
// one per condition until it ends, and one more when it ends. A condition switched off raises
// nothing new. No I/O, no timers: the caller hands in the facts and the time at each check.
class OwnerAlertRules {
public:
    QList<OwnerAlert> check(const AlertFacts& facts, const OwnerAlertSettings& settings,
                            const QDateTime& now);

private:
    struct Watched {
        QDateTime since;
        bool alerted = false;
        QString name; // what the end alert names
    };

    static QString minutesText(const QDateTime& since, const QDateTime& now);

    QHash<QString, Watched> m_orders;
    std::optional<Watched> m_printer;
    QHash<QString, Watched> m_shops;
};
