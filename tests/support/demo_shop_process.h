#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QProcess>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// The real orvak-demo-shop program, run for one test on a free port with its own state folder,
// and a small HTTPS client that trusts the shop's CA (standard validation stays on).
class DemoShopProcess : public QObject {
    Q_OBJECT
public:
    // The credentials the shop is started with (through its environment variables).
    static QString username() { return QStringLiteral("dm"); }
    static QString secret() { return QStringLiteral("481kqzvwp"); }

    struct Reply {
        int status = 0; // 0 when no HTTP reply arrived (see error)
        QByteArray contentType;
        QByteArray body;
        QString error;
    };

    enum class Credentials { InEnvironment, AsOptions };

    // `arguments` come after "--port 0 --state-dir <folder>". With an empty `stateDir` the
    // process gets a temporary folder of its own.
    explicit DemoShopProcess(QStringList arguments = {}, QString stateDir = {},
                             Credentials credentials = Credentials::InEnvironment);
    ~DemoShopProcess() override;

    static QString programPath();

    // Starts the program and reads its port and CA path from its first lines; false (with the
    // reason in `failure()`) when it does not come up in time.
    bool start(int timeoutMs = 30000);
    QString failure() const { return m_failure; }

    quint16 port() const { return m_port; }
    QString baseUrl() const;
    QString caFile() const { return m_caFile; }
    QString stateDir() const { return m_stateDir; }
    bool running() const { return m_process.state() == QProcess::Running; }

    // Everything the program wrote so far.
    QByteArray standardOutput() const { return m_stdout; }
    QByteArray standardError() const { return m_stderr; }
    // Runs the event loop until the standard output holds `text`.
    bool waitForOutput(const QByteArray& text, int timeoutMs = 10000);

    // The TLS settings of a client that trusts the shop's CA on top of the system's.
    QSslConfiguration trustingConfiguration() const;

    // One HTTPS request to the shop, waited for with the event loop running; no reply within
    // `timeoutMs` gives status 0.
    Reply request(const QByteArray& method, const QString& path, const QByteArray& body = {},
                  const QList<QPair<QByteArray, QByteArray>>& headers = {}, int timeoutMs = 10000);
    // A successful login's token, or empty.
    QByteArray login();
    // The "order_status" of the order with this id in the shop's whole book; "<missing>" when
    // the book has no such order, "<no book>" when the book cannot be read.
    QString orderStatus(const QString& id);

private:
    QStringList m_arguments;
    QString m_stateDir;
    Credentials m_credentials;
    std::unique_ptr<QTemporaryDir> m_ownStateDir;
    QProcess m_process;
    QNetworkAccessManager m_network;
    QByteArray m_stdout;
    QByteArray m_stderr;
    QString m_failure;
    quint16 m_port = 0;
    QString m_caFile;
};
