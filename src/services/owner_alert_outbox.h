#pragma once

#include "data/alert_senders.h"
#include "models/owner_alert.h"
#include "models/owner_alert_settings.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>

// The alerts not yet sent, one entry per alert and recipient, oldest first, in a file of the data
// folder (alerts-outbox.json, owner-only), so that an alert raised while the network or the mail
// server is away is sent when it is back, and survives a restart. Every call works on the file
// at once, on the calling thread (a delivery blocks while it sends: run it off the UI thread);
// calls of one object are serialised. The supervisor uses it too, with no event loop.
class OwnerAlertOutbox {
public:
    struct Entry {
        QString recipient;
        OwnerAlert alert;
    };
    // What one delivery did.
    struct Delivery {
        int sent = 0;
        int kept = 0;    // still waiting, to be tried again
        QString problem; // the last failure's words, with its recipient's shown name
    };
    using Sender = std::function<AlertSenders::Outcome(const OwnerAlert&, const QString&)>;

    explicit OwnerAlertOutbox(QString path);

    QString path() const { return m_path; }

    // Adds the alert for every recipient. Returns the error text, empty when it was kept.
    QString add(const OwnerAlert& alert, const QStringList& recipients);
    // The entries, oldest first; none when the file is missing or cannot be read (`error` says).
    QList<Entry> entries(QString* error = nullptr) const;

    // Sends every entry, oldest first; one that fails stays with every later entry of its
    // recipient (so each recipient gets its alerts in order), and is tried again at the next
    // delivery. Entries added meanwhile stay for the next one.
    Delivery deliver(const Sender& send);

private:
    QList<Entry> readEntries(QString* error) const;
    QString writeEntries(const QList<Entry>& entries) const;

    QString m_path;
    mutable QMutex m_mutex;
};
