#pragma once

#include "common/errors.h"

#include <QSslConfiguration>
#include <QString>
#include <QStringList>

// The shop's throwaway certificate authority and its certificate for localhost (DNS:localhost,
// IP:127.0.0.1), kept as PEM files in one folder:
//   ca.pem, ca.key          the CA (the station trusts ca.pem)
//   server.pem, server.key  the shop's own certificate, signed by the CA
// Files that are usable are reused. A server certificate that is missing, unreadable, not
// matching its key or the CA, or about to expire is made anew with the openssl command line,
// signed by the same CA while that CA is usable (so the station keeps trusting it); otherwise a
// new CA is made too. Keys are readable by their owner only.
class CertificateStore {
public:
    class Error : public OrvakError {
    public:
        using OrvakError::OrvakError;
    };
    enum class Outcome { Kept, NewServerCertificate, NewAuthority };

    explicit CertificateStore(const QString& folder);

    // Makes sure usable files exist and says what had to be made. Throws Error.
    Outcome ensure();
    // The TLS settings of the server: its certificate and key. Throws Error.
    QSslConfiguration serverConfiguration() const;

    QString caCertificatePath() const;
    QString caKeyPath() const;
    QString serverCertificatePath() const;
    QString serverKeyPath() const;

private:
    bool authorityUsable() const;
    bool serverUsable() const;
    // Both write into `dir`; the server certificate is signed with the given CA files.
    void makeAuthority(const QString& dir) const;
    void makeServerCertificate(const QString& dir, const QString& caCertificate,
                               const QString& caKey) const;

    QString m_folder;
};
