/*
 * Decides from successive snapshots of the station which alerts are due. Orders, the printer and
 * shops follow one pattern: the first check that sees a condition starts a Watched record, later
 * checks compare its start with the configured minutes, and the first check without the condition
 * removes the record. The `alerted` flag ties the two ends together: it stops a second alert, and
 * an end alert is raised when it is set. The records live in this object, so a new object starts
 * with nothing watched.
 */
#include "services/owner_alert_rules.h"

namespace {

constexpr QChar pound(0xa3);

// The limit itself counts: with 5 minutes, 299 seconds is too short and 300 is enough.
bool lasted(const QDateTime& since, const QDateTime& now, int minutes) {
    return since.secsTo(now) >= qint64(minutes) * 60;
}

} // namespace

// Rounds down to whole minutes but never below one: 40 seconds reads "1 minute", 299 seconds "4
// minutes".
QString OwnerAlertRules::minutesText(const QDateTime& since, const QDateTime& now) {
    const qint64 minutes = std::max<qint64>(since.secsTo(now) / 60, 1);
    return minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
}

QList<OwnerAlert> OwnerAlertRules::check(const AlertFacts& facts,
                                         const OwnerAlertSettings& settings, const QDateTime& now) {
    QList<OwnerAlert> raised;

    // Orders waiting for staff: one alert per order.
    QSet<QString> waitingNow;
    for (const AlertFacts::WaitingOrder& order : facts.waiting) {
        waitingNow.insert(order.key);
        // operator[] creates the record when the key is new, and its invalid `since` marks the
        // first sight. The wait is therefore counted from this check, not from when the order was
        // placed.
        Watched& watched = m_orders[order.key];
        if (!watched.since.isValid()) {
            watched.since = now;
            watched.name = QStringLiteral("Order %1 at %2").arg(order.orderId, order.shop);
        }
        // While the rule is off the record is still kept with its start time, so switching the
        // rule on can raise an alert at the next check for an order that has already waited long
        // enough.
        if (watched.alerted || !settings.orderWaiting.on ||
            !lasted(watched.since, now, settings.orderWaiting.minutes))
            continue;
        watched.alerted = true;
        QStringList details;
        // A total already starting with the pound sign is left alone, so "12.50" and "£12.50" both
        // read "total £12.50".
        if (!order.total.isEmpty())
            details.append(
                QStringLiteral("total %1%2")
                    .arg(order.total.startsWith(pound) ? QString() : QString(pound), order.total));
        if (!order.due.isEmpty())
            details.append(QStringLiteral("due %1").arg(order.due));
        raised.append(OwnerAlert::make(
            OwnerAlert::orderWaiting,
            QStringLiteral("%1 has waited %2 for staff%3")
                .arg(watched.name, minutesText(watched.since, now),
                     details.isEmpty() ? QString()
                                       : QStringLiteral(": ") + details.join(QStringLiteral(", "))),
            now, order.shop, order.orderId, watched.since));
    }
    // Records not seen in this check have ended. erase() returns the next position, so the
    // iterator is advanced by hand only when a record stays.
    for (auto it = m_orders.begin(); it != m_orders.end();) {
        if (waitingNow.contains(it.key())) {
            ++it;
            continue;
        }
        // An order taken before its alert was due goes without a word. The settings are not asked
        // here: once the owner was told of the wait, its end is told even if the rule has since
        // been switched off.
        if (it->alerted) {
            // The key holds the shop before its first line break and the id after it: "A\n17"
            // gives "A" and "17". A change to the key's form must be matched here.
            const QString key = it.key();
            raised.append(OwnerAlert::make(OwnerAlert::orderTaken,
                                           QStringLiteral("%1 no longer waits for staff, after %2")
                                               .arg(it->name, minutesText(it->since, now)),
                                           now, key.section(QLatin1Char('\n'), 0, 0),
                                           key.section(QLatin1Char('\n'), 1), it->since));
        }
        it = m_orders.erase(it);
    }

    // Receipts not printing.
    const QString printerName = QStringLiteral("Printer '%1'").arg(facts.printer);
    if (facts.receiptsStopped) {
        // The name is stored at the start because the end alert uses it: by then facts.printer may
        // name something else, as it is taken from the receipts still waiting.
        if (!m_printer)
            m_printer = Watched{now, false, printerName};
        if (!m_printer->alerted && settings.receiptsStopped.on &&
            lasted(m_printer->since, now, settings.receiptsStopped.minutes)) {
            m_printer->alerted = true;
            raised.append(OwnerAlert::make(
                OwnerAlert::receiptsStopped,
                QStringLiteral("Receipts have not printed for %1: %2. %3 waiting")
                    .arg(minutesText(m_printer->since, now),
                         facts.printerWords.isEmpty() ? printerName : facts.printerWords,
                         facts.receiptsWaiting == 1
                             ? QStringLiteral("1 receipt")
                             : QStringLiteral("%1 receipts").arg(facts.receiptsWaiting)),
                now, {}, {}, m_printer->since));
        }
    } else if (m_printer) {
        if (m_printer->alerted)
            raised.append(
                OwnerAlert::make(OwnerAlert::receiptsPrinting,
                                 QStringLiteral("%1 is printing again after %2")
                                     .arg(m_printer->name, minutesText(m_printer->since, now)),
                                 now, {}, {}, m_printer->since));
        // Dropped whether or not an alert was raised, so the next stop is timed from its own
        // start.
        m_printer.reset();
    }

    // Shops not answering.
    QSet<QString> quietNow;
    for (const AlertFacts::Shop& shop : facts.shops) {
        if (!shop.failingSince)
            continue;
        quietNow.insert(shop.baseUrl);
        Watched& watched = m_shops[shop.baseUrl];
        if (!watched.since.isValid()) {
            // Unlike an order, a shop brings its own start, so failures from before the first
            // check count: failing since 11:50 and first seen at 12:00, it passes a 10-minute
            // limit at once. A start later than `now` is cut to `now`.
            watched.since = std::min(*shop.failingSince, now);
            watched.name = QStringLiteral("Shop %1").arg(shop.baseUrl);
        }
        if (watched.alerted || !settings.shopQuiet.on ||
            !lasted(watched.since, now, settings.shopQuiet.minutes))
            continue;
        watched.alerted = true;
        raised.append(OwnerAlert::make(
            OwnerAlert::shopQuiet,
            QStringLiteral("%1 has not answered for %2%3")
                .arg(watched.name, minutesText(watched.since, now),
                     shop.problem.isEmpty() ? QString() : QStringLiteral(": ") + shop.problem),
            now, shop.baseUrl, {}, watched.since));
    }
    for (auto it = m_shops.begin(); it != m_shops.end();) {
        if (quietNow.contains(it.key())) {
            ++it;
            continue;
        }
        if (it->alerted)
            raised.append(OwnerAlert::make(OwnerAlert::shopAnswers,
                                           QStringLiteral("%1 answers again after %2")
                                               .arg(it->name, minutesText(it->since, now)),
                                           now, it.key(), {}, it->since));
        it = m_shops.erase(it);
    }
    return raised;
}
