/*
 * Keeps a local certificate authority and a localhost server certificate in one folder and turns
 * the server pair into a TLS configuration. ensure() checks what is on disk, keeps it if it still
 * works, and otherwise makes a new server certificate, with a new authority only when the old one
 * cannot sign any more. New files are built in a temporary folder, moved into place and checked
 * again. serverConfiguration() reads the files from disk, so ensure() has to succeed first.
 * Failures reach the caller as CertificateStore::Error.
 */
#include "certificate_store.h"

#include "local_certificates.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslCertificateExtension>
#include <QSslKey>
#include <QTemporaryDir>

namespace {

// The authority outlives one server certificate, so a renewal can usually keep it. A server
// certificate issued on day 500 of an authority would run to day 865, past the authority's end on
// day 730; serverUsable() therefore checks both dates, and the pair is replaced when the authority
// nears its end.
constexpr int caValidityDays = 730;
constexpr int serverValidityDays = 365;
// Certificates this close to their end are made anew.
constexpr qint64 renewBeforeSeconds = 24 * 3600;

// Runs openssl with `arguments` in `folder` and returns its standard output. Throws on failure.
QByteArray openssl(const QStringList& arguments, const QString& folder) {
    // Callers of this store catch only its own error type, so the helper's error is converted
    // here.
    try {
        return LocalCertificates::openssl(arguments, folder);
    } catch (const LocalCertificates::Error& error) {
        throw CertificateStore::Error(error.text());
    }
}

// The output of openssl, or nothing when it fails.
QByteArray opensslOrEmpty(const QStringList& arguments, const QString& folder) {
    // For checks, a failing command simply means "no", so the caller gets an empty result to test
    // instead of an exception.
    try {
        return openssl(arguments, folder);
    } catch (const CertificateStore::Error&) {
        return {};
    }
}

// A missing or unreadable file gives empty data. That becomes a null certificate or key further
// on, which counts as unusable and leads to new files instead of an error.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QSslCertificate loadCertificate(const QString& path) {
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(readFile(path));
    // Exactly one certificate is accepted. A file with none or with several gives a null
    // certificate.
    return certificates.size() == 1 ? certificates.first() : QSslCertificate();
}

QSslKey loadKey(const QString& path) {
    // Only an elliptic curve key in PEM form loads; a key of another kind comes back null and is
    // treated as unusable.
    return QSslKey(readFile(path), QSsl::Ec, QSsl::Pem);
}

bool current(const QSslCertificate& certificate) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The comparison is strict: with exactly 24 hours left the certificate no longer counts as
    // current, with 24 hours and one second it does. The null check comes first because a null
    // certificate has no dates to compare.
    return !certificate.isNull() && certificate.effectiveDate() <= now &&
           now.addSecs(renewBeforeSeconds) < certificate.expiryDate();
}

bool coversLocalhost(const QSslCertificate& certificate) {
    const auto names = certificate.subjectAlternativeNames();
    return names.contains(QSsl::DnsEntry, QStringLiteral("localhost")) &&
           names.contains(QSsl::IpAddressEntry, QStringLiteral("127.0.0.1"));
}

bool isAuthority(const QSslCertificate& certificate) {
    for (const QSslCertificateExtension& extension : certificate.extensions())
        if (extension.name() == QStringLiteral("basicConstraints"))
            return extension.value().toMap().value(QStringLiteral("ca")).toBool();
    return false;
}

// Whether the private key in `keyPath` belongs to the certificate.
bool keyMatches(const QSslCertificate& certificate, const QString& keyPath, const QString& folder) {
    // Saves starting openssl for a key that cannot be loaded anyway.
    if (loadKey(keyPath).isNull())
        return false;
    // The public key is derived from the private one and compared with the key in the certificate.
    // Both are PEM text, trimmed so that a differing final line break does not count as a
    // mismatch.
    const QByteArray publicKey = opensslOrEmpty(
        {QStringLiteral("pkey"), QStringLiteral("-pubout"), QStringLiteral("-in"), keyPath},
        folder);
    return !publicKey.isEmpty() && publicKey.trimmed() == certificate.publicKey().toPem().trimmed();
}

void makeOwnerOnly(const QString& path) {
    // This replaces the whole permission set, so any group or other access is removed (mode 0600).
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw CertificateStore::Error(QStringLiteral("cannot restrict access to %1").arg(path));
}

} // namespace

// The path is made absolute because openssl is run with a folder of its own, where a relative path
// would point elsewhere.
CertificateStore::CertificateStore(const QString& folder) : m_folder(QDir(folder).absolutePath()) {}

QString CertificateStore::caCertificatePath() const {
    return m_folder + QStringLiteral("/ca.pem");
}
QString CertificateStore::caKeyPath() const {
    return m_folder + QStringLiteral("/ca.key");
}
QString CertificateStore::serverCertificatePath() const {
    return m_folder + QStringLiteral("/server.pem");
}
QString CertificateStore::serverKeyPath() const {
    return m_folder + QStringLiteral("/server.key");
}

CertificateStore::Outcome CertificateStore::ensure() {
    if (!QDir().mkpath(m_folder))
        throw Error(QStringLiteral("cannot create the folder %1").arg(m_folder));
    QFile::setPermissions(m_folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (serverUsable()) {
        makeOwnerOnly(serverKeyPath());
        // Serving does not need the authority's key, so a folder without it is kept. Its absence
        // matters only at the next renewal, when a new authority has to be made.
        if (QFile::exists(caKeyPath()))
            makeOwnerOnly(caKeyPath());
        return Outcome::Kept;
    }

    // Everything is made in a private folder first (mode 0700) and moved into place at the end.
    QTemporaryDir work(m_folder + QStringLiteral("/.new-XXXXXX"));
    // The working folder lies inside the target folder, so the moves at the end stay within one
    // file system. It is removed when this function is left, also by an exception.
    if (!work.isValid())
        throw Error(QStringLiteral("cannot create a working folder in %1: %2")
                        .arg(m_folder, work.errorString()));
    const QString dir = work.path();
    QStringList made{QStringLiteral("server.key"), QStringLiteral("server.pem")};
    Outcome outcome = Outcome::NewServerCertificate;
    // Signing with the existing authority means that clients which already trust ca.pem accept the
    // new server certificate too.
    if (authorityUsable()) {
        makeServerCertificate(dir, caCertificatePath(), caKeyPath());
    } else {
        // The authority comes first, since the server certificate is signed with the files just
        // made in the working folder.
        makeAuthority(dir);
        makeServerCertificate(dir, dir + QStringLiteral("/ca.pem"),
                              dir + QStringLiteral("/ca.key"));
        made << QStringLiteral("ca.key") << QStringLiteral("ca.pem");
        outcome = Outcome::NewAuthority;
    }
    for (const QString& name : made) {
        if (name.endsWith(QStringLiteral(".key")))
            makeOwnerOnly(dir + QLatin1Char('/') + name);
        const QString target = m_folder + QLatin1Char('/') + name;
        // QFile::rename() does not overwrite, so the old file has to go first. If the run stops
        // between two moves, the mixed set fails serverUsable(), and the next ensure() makes new
        // files.
        QFile::remove(target);
        if (!QFile::rename(dir + QLatin1Char('/') + name, target))
            throw Error(QStringLiteral("cannot move %1 into %2").arg(name, m_folder));
    }
    if (!serverUsable())
        throw Error(QStringLiteral("the certificates made in %1 cannot be used").arg(m_folder));
    return outcome;
}

bool CertificateStore::authorityUsable() const {
    const QSslCertificate ca = loadCertificate(caCertificatePath());
    // The cheap checks come first, so openssl is started only for a current authority certificate.
    // The key must match because it is needed for signing.
    return current(ca) && isAuthority(ca) && keyMatches(ca, caKeyPath(), m_folder);
}

bool CertificateStore::serverUsable() const {
    const QSslCertificate ca = loadCertificate(caCertificatePath());
    const QSslCertificate server = loadCertificate(serverCertificatePath());
    if (!current(ca) || !current(server) || isAuthority(server) || !coversLocalhost(server))
        return false;
    if (!keyMatches(server, serverKeyPath(), m_folder))
        return false;
    // Signed by this CA.
    const QByteArray verified = opensslOrEmpty(
        {QStringLiteral("verify"), QStringLiteral("-CAfile"), caCertificatePath(),
         QStringLiteral("-purpose"), QStringLiteral("sslserver"), serverCertificatePath()},
        m_folder);
    // openssl prints the file path followed by ": OK" on success. A failed run gives empty output
    // here and so counts as not verified.
    return verified.trimmed().endsWith(": OK");
}

void CertificateStore::makeAuthority(const QString& dir) const {
    // The name "ca" decides the file names: ensure() expects ca.key and ca.pem in this folder.
    try {
        LocalCertificates::makeAuthority(dir, QStringLiteral("ca"),
                                         QStringLiteral("Orvak Demo Shop CA"), caValidityDays);
    } catch (const LocalCertificates::Error& error) {
        throw Error(error.text());
    }
}

void CertificateStore::makeServerCertificate(const QString& dir, const QString& caCertificate,
                                             const QString& caKey) const {
    // The files must come out as server.key and server.pem, the names ensure() moves. The signing
    // pair may lie in the working folder or in the store's own.
    try {
        LocalCertificates::makeServerCertificate(
            dir, {QStringLiteral("server"), QStringLiteral("localhost"),
                  LocalCertificates::loopbackNames, caCertificate, caKey, serverValidityDays});
    } catch (const LocalCertificates::Error& error) {
        throw Error(error.text());
    }
}

QSslConfiguration CertificateStore::serverConfiguration() const {
    const QSslCertificate certificate = loadCertificate(serverCertificatePath());
    const QSslKey key = loadKey(serverKeyPath());
    if (certificate.isNull() || key.isNull())
        throw Error(QStringLiteral("cannot load the certificate and key in %1").arg(m_folder));
    // This is a copy, so the application's default configuration stays as it is.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    // Clients are not asked for a certificate of their own; the server still presents its
    // certificate to them.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    return tls;
}
