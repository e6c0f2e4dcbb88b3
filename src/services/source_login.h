#pragma once

#include "data/result.h"
#include "models/remote_source.h"

#include <QCoroTask>
#include <QString>
#include <memory>

class AuthService;

// The steps both URL forms take before they save a typed URL: trim the text, put "https://" in
// front of it unless it holds "https://" already, make a candidate source with an id that no
// saved source uses, and log in to it.
class SourceLogin {
public:
    struct Attempt {
        QString typedText; // the field's text without white space at both ends
        QString url;       // the normalised base URL
        Result<RemoteSourcePtr> login;
    };

    // The field's text without white space at both ends.
    static QString typedText(const QString& fieldText);
    // The typed text unchanged when it contains "https://" anywhere, otherwise with "https://" in
    // front of it.
    static QString normalise(const QString& typedText);
    // A random id from 0 to 999 that none of the sources uses; any random id when all are used.
    static int freshId(const RemoteSourceList& saved);
    // The notice for a failed login: "Cannot access to : " followed by the typed text.
    static QString failureMessage(const QString& typedText);

    // Logs in to the normalised URL of the field's text with a new candidate source. On success
    // the attempt's login data is the candidate, holding the token and expiry of the login.
    static QCoro::Task<Attempt> login(std::shared_ptr<AuthService> auth, QString fieldText,
                                      RemoteSourceList saved);
};
