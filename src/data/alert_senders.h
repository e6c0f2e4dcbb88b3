#pragma once

#include "models/owner_alert.h"
#include "models/owner_alert_settings.h"

#include <QString>

// Sends one owner alert to one recipient through libcurl, on the calling thread (blocking, up to
// about 30 s: run it off the UI thread): an e-mail through the settings' SMTP server (STARTTLS
// required on the submission port, or TLS from the start), or an HTTPS POST of the alert's JSON
// document to a webhook. Certificates are checked against the system's roots and the configured
// extra CA file (`caFile`, may be empty); redirects are not followed. Thread-safe.
namespace AlertSenders {

struct Outcome {
    bool sent = false;
    // On failure, what went wrong in the server's own words where it gave any ("535 5.7.8
    // Authentication credentials invalid"), else the library's ("Couldn't connect to server").
    // Never holds the password or a webhook URL.
    QString problem;
};

Outcome send(const OwnerAlert& alert, const QString& recipient, const OwnerAlertSettings& settings,
             const QString& caFile);

// The e-mail as sent (headers and body, CRLF line ends), for `recipient`.
QByteArray mailText(const OwnerAlert& alert, const QString& from, const QString& recipient);

} // namespace AlertSenders
