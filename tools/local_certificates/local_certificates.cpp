/*
 * Builds a small certificate chain by running the openssl program step by step in one folder.
 * makeAuthority must come first, since makeServerCertificate signs with the CA's certificate and
 * key files. Both go through openssl(), which blocks until the program ends and turns failure into
 * an Error, so a later step never runs on the output of a failed one.
 */
#include "local_certificates.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

namespace LocalCertificates {

namespace {

constexpr int opensslTimeoutMs = 60'000;

// Shared by both kinds of certificate. -nodes leaves the key without a pass phrase, so openssl
// does not stop to ask for one.
const QStringList ecKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        throw Error(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

void makeOwnerOnly(const QString& path) {
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw Error(QStringLiteral("cannot restrict access to %1").arg(path));
}

} // namespace

// Relative file names in the arguments are resolved in `folder`, the working directory of the
// process. Needs no event loop, as it waits on the process itself.
QByteArray openssl(const QStringList& arguments, const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForStarted())
        throw Error(
            QStringLiteral("cannot run openssl (is it installed?): %1").arg(process.errorString()));
    if (!process.waitForFinished(opensslTimeoutMs)) {
        process.kill();
        // Waits for the killed process to be gone before QProcess is destroyed.
        process.waitForFinished();
        throw Error(QStringLiteral("openssl %1 did not finish").arg(arguments.value(0)));
    }
    // A crash and a non-zero exit code both count as failure; openssl's standard error becomes the
    // message. value(0) gives an empty text for an empty list, where at(0) would assert.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Error(QStringLiteral("openssl %1 failed: %2")
                        .arg(arguments.value(0),
                             QString::fromLocal8Bit(process.readAllStandardError()).trimmed()));
    return process.readAllStandardOutput();
}

void makeAuthority(const QString& folder, const QString& name, const QString& commonName,
                   int validDays) {
    const QString key = name + QStringLiteral(".key");
    // With -x509, req makes the key and the self-signed certificate in a single run. The name goes
    // into -subj as it stands, where an unescaped "/" would start another subject field.
    openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
                QStringList{QStringLiteral("-days"), QString::number(validDays),
                            QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName,
                            QStringLiteral("-keyout"), key, QStringLiteral("-out"),
                            name + QStringLiteral(".pem"), QStringLiteral("-addext"),
                            QStringLiteral("basicConstraints=critical,CA:TRUE"),
                            QStringLiteral("-addext"),
                            QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
            folder);
    makeOwnerOnly(folder + QLatin1Char('/') + key);
}

void makeServerCertificate(const QString& folder, const ServerCertificate& certificate) {
    const QString key = certificate.name + QStringLiteral(".key");
    const QString request = certificate.name + QStringLiteral(".csr");
    const QString extensions = certificate.name + QStringLiteral(".ext");
    // The signing request carries just the key and the subject. The extensions come from the .ext
    // file at signing, because x509 -req does not take them from a request by default.
    openssl(QStringList{QStringLiteral("req")} + ecKey +
                QStringList{QStringLiteral("-subj"),
                            QStringLiteral("/CN=") + certificate.commonName,
                            QStringLiteral("-keyout"), key, QStringLiteral("-out"), request},
            folder);
    makeOwnerOnly(folder + QLatin1Char('/') + key);
    writeFile(folder + QLatin1Char('/') + extensions, "basicConstraints=critical,CA:FALSE\n"
                                                      "keyUsage=critical,digitalSignature\n"
                                                      "extendedKeyUsage=serverAuth\n"
                                                      "subjectAltName=" +
                                                          certificate.alternateNames.toUtf8() +
                                                          '\n');
    // Shifting out one of 64 random bits leaves a number below 2^63, which fits a positive DER
    // integer of eight bytes. Giving the serial here also spares openssl a serial number file
    // beside the CA.
    const QString serial =
        QStringLiteral("0x") + QString::number(QRandomGenerator::system()->generate64() >> 1, 16);
    // caCertificate and caKey may be bare file names if the CA lies in `folder`; otherwise they
    // need a full path.
    openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
             QStringLiteral("-CA"), certificate.caCertificate, QStringLiteral("-CAkey"),
             certificate.caKey, QStringLiteral("-set_serial"), serial, QStringLiteral("-days"),
             QString::number(certificate.validDays), QStringLiteral("-extfile"), extensions,
             QStringLiteral("-out"), certificate.name + QStringLiteral(".pem")},
            folder);
    // Only the signing step reads the request and the extensions, so they go once it has
    // succeeded.
    QFile::remove(folder + QLatin1Char('/') + request);
    QFile::remove(folder + QLatin1Char('/') + extensions);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

} // namespace LocalCertificates
