#pragma once

#include "common/errors.h"

#include <QSslConfiguration>
#include <QString>
#include <QStringList>

// The shop's throwaway certificate authority and its certificate for localhost (DNS:localhost,
// IP:127.0.0.1), kept as PEM files in one folder:
//   ca.pem, ca.key          the CA (the station trusts ca.pem)
//   server.pem, server.key  the shop's own certificate, signed by the CA
// They are made with the openssl command line when missing, unreadable, not matching, or about
// to expire, and reused otherwise. Keys are readable by their owner only.
class CertificateStore {
public:
    class Error : public OrvakError {
    public:
        using OrvakError::OrvakError;
    };

    explicit CertificateStore(const QString& folder);

    // Makes sure usable files exist; true when they had to be made anew. Throws Error.
    bool ensure();
    // The TLS settings of the server: its certificate and key. Throws Error.
    QSslConfiguration serverConfiguration() const;

    QString caCertificatePath() const;
    QString caKeyPath() const;
    QString serverCertificatePath() const;
    QString serverKeyPath() const;

private:
    bool usable() const;
    void generate();

    QString m_folder;
};
