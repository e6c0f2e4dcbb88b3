#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>

// Throwaway certificates for HTTPS on the loopback interface, made with the openssl command
// line (EC P-256 keys). Every function writes into `folder` and throws LocalCertificates::Error
// with openssl's own message when a step fails.
namespace LocalCertificates {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// The names a server certificate covers, as openssl writes them, e.g.
// "DNS:localhost,IP:127.0.0.1".
inline const QString loopbackNames = QStringLiteral("DNS:localhost,IP:127.0.0.1");

// Runs openssl with `arguments` in `folder` and returns its standard output.
QByteArray openssl(const QStringList& arguments, const QString& folder);

// A self-signed CA: `<name>.pem` and `<name>.key` (the key readable by its owner only).
void makeAuthority(const QString& folder, const QString& name, const QString& commonName,
                   int validDays);

struct ServerCertificate {
    QString name;           // writes <name>.pem and <name>.key
    QString commonName;     // the subject's CN
    QString alternateNames; // the subjectAltName value, e.g. loopbackNames
    QString caCertificate;  // the signing CA's PEM file
    QString caKey;          // and its key
    int validDays = 2;
};

// A TLS server certificate (not a CA, serverAuth only) signed by the given CA, with a random
// serial number.
void makeServerCertificate(const QString& folder, const ServerCertificate& certificate);

// The whole file, or throws.
QByteArray readFile(const QString& path);

} // namespace LocalCertificates
