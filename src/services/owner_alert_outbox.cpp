/*
 * Keeps unsent owner alerts in a JSON file and hands them to a sender. Each operation reads the
 * whole list from the file and, when it changes something, writes the whole list back; no copy is
 * held in memory between calls. The mutex covers each read and rewrite, but not the sending, so a
 * delivery works from a snapshot and afterwards takes what was sent out of the file as it then is.
 */
#include "services/owner_alert_outbox.h"

#include "common/diagnostics.h"
#include "common/errors.h"
#include "services/local_data_service.h"

#include <QMutexLocker>
#include <QSet>

using Json = nlohmann::ordered_json;

OwnerAlertOutbox::OwnerAlertOutbox(QString path) : m_path(std::move(path)) {}

// Takes no lock itself: the caller holds m_mutex, which is not recursive, so locking here again
// would deadlock. The same goes for writeEntries.
QList<OwnerAlertOutbox::Entry> OwnerAlertOutbox::readEntries(QString* error) const {
    QString readError;
    const std::optional<QString> text = LocalDataService::readFileNow(m_path, &readError);
    if (error)
        *error = readError;
    QList<Entry> entries;
    if (!text)
        return entries;
    // With exceptions off, malformed text parses to a discarded value, which is not an array and
    // so takes the error path below.
    const Json list = Json::parse(text->toStdString(), nullptr, false);
    if (!list.is_array()) {
        if (error)
            *error = QStringLiteral("%1 is not a JSON list").arg(m_path);
        return entries;
    }
    for (const Json& item : list) {
        // The try is inside the loop so that one bad entry is skipped and the rest are still read;
        // `error` then holds the last problem met.
        try {
            if (!item.is_object() || !item.contains("recipient") || !item["recipient"].is_string())
                throw FormatError(QStringLiteral("an entry without its recipient"));
            entries.append({QString::fromStdString(item["recipient"].get<std::string>()),
                            OwnerAlert::fromJson(item.value("alert", Json()))});
        } catch (const FormatError& problem) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(m_path, problem.text());
        }
    }
    return entries;
}

QString OwnerAlertOutbox::writeEntries(const QList<Entry>& entries) const {
    Json list = Json::array();
    for (const Entry& entry : entries)
        list.push_back(Json{{"recipient", entry.recipient.toStdString()},
                            {"alert", entry.alert.toJson(true)}});
    return LocalDataService::writeFileNow(
        QString::fromStdString(list.dump(-1, ' ', false, Json::error_handler_t::replace)), m_path);
}

QString OwnerAlertOutbox::add(const OwnerAlert& alert, const QStringList& recipients) {
    if (recipients.isEmpty())
        return {};
    const QMutexLocker lock(&m_mutex);
    QList<Entry> entries = readEntries(nullptr);
    for (const QString& recipient : recipients)
        entries.append({recipient, alert});
    return writeEntries(entries);
}

QList<OwnerAlertOutbox::Entry> OwnerAlertOutbox::entries(QString* error) const {
    const QMutexLocker lock(&m_mutex);
    return readEntries(error);
}

OwnerAlertOutbox::Delivery OwnerAlertOutbox::deliver(const Sender& send) {
    Delivery delivery;
    QList<Entry> toSend;
    {
        // The lock ends with this block. Held during the sending, it would make add() and
        // entries() wait for the network.
        const QMutexLocker lock(&m_mutex);
        toSend = readEntries(nullptr);
    }
    if (toSend.isEmpty())
        return delivery;
    // An entry is the alert's id and its recipient.
    QSet<QString> sent;
    QSet<QString> failedRecipients;
    for (const Entry& entry : std::as_const(toSend)) {
        // Example: alerts 1 and 2 both wait for X and Y, and X fails on alert 1. Alert 2 to X is
        // then kept without a try, while Y gets both: sent is 2, kept is 2.
        if (failedRecipients.contains(entry.recipient)) {
            ++delivery.kept;
            continue;
        }
        const AlertSenders::Outcome outcome = send(entry.alert, entry.recipient);
        const QString shown = OwnerAlertSettings::shownName(entry.recipient);
        if (outcome.sent) {
            ++delivery.sent;
            // The alert's id alone would not do, since add() stores the same alert once per
            // recipient. The removal below must build this key in the same way.
            sent.insert(entry.alert.id + QLatin1Char('\n') + entry.recipient);
            logDiagnostic(
                QStringLiteral("Owner alert sent to %1: %2 (raised %3)")
                    .arg(shown, entry.alert.text, entry.alert.raisedAt.toString(Qt::ISODate)));
        } else {
            ++delivery.kept;
            failedRecipients.insert(entry.recipient);
            delivery.problem = QStringLiteral("%1: %2").arg(shown, outcome.problem);
            logDiagnostic(QStringLiteral("Owner alert to %1 not sent (%2); it is kept and sent "
                                         "later: %3")
                              .arg(shown, outcome.problem, entry.alert.text));
        }
    }
    if (sent.isEmpty())
        return delivery;
    // The file is read again because add() may have appended entries during the sending; writing
    // the snapshot back would lose them. Until this write succeeds the sent entries are still in
    // the file, so a stop or a failed write before then means they are sent again.
    const QMutexLocker lock(&m_mutex);
    QList<Entry> left = readEntries(nullptr);
    left.removeIf([&sent](const Entry& entry) {
        return sent.contains(entry.alert.id + QLatin1Char('\n') + entry.recipient);
    });
    if (const QString error = writeEntries(left); !error.isEmpty())
        logDiagnostic(
            QStringLiteral("The owner alerts' outbox %1 cannot be written: %2").arg(m_path, error));
    return delivery;
}
