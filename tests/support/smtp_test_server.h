#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>

class QSslSocket;

// An SMTP server of the tests' own on 127.0.0.1: it offers STARTTLS under the tests' CA
// (TestHttpsServer::caFile(), certificate for localhost and 127.0.0.1), takes AUTH PLAIN only once
// encrypted, and keeps every message it accepts. It runs on the test's own event loop.
class SmtpTestServer : public QTcpServer {
    Q_OBJECT
public:
    struct Mail {
        QByteArray from;
        QList<QByteArray> to;
        QByteArray text; // headers and body, dots unstuffed
        QByteArray user; // as given to AUTH, empty without
        bool encrypted = false;
    };

    // `ca`: the signing CA's files without ".pem" and ".key" (another CA the station trusts,
    // such as the demo shop's); empty: the tests' CA.
    explicit SmtpTestServer(const QString& ca = QString(), QObject* parent = nullptr);
    ~SmtpTestServer() override;

    quint16 port() const { return m_port; }
    QList<Mail> mails() const { return m_mails; }

    // Logins must name this user and password; others get "535 5.7.8 Authentication credentials
    // invalid". Unset: any login is taken, and none is needed.
    void requireLogin(const QByteArray& user, const QByteArray& password);
    // Stops listening and drops every connection: the port refuses. listenAgain() takes the same
    // port back.
    void goDown();
    bool listenAgain();

signals:
    void mailReceived();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslConfiguration m_ssl;

    struct Session {
        QByteArray buffer;
        bool inData = false;
        bool authed = false;
        bool awaitingAuth = false;
        Mail mail;
    };

    void readFrom(QSslSocket* socket);
    void command(QSslSocket* socket, Session& session, const QByteArray& line);
    void checkLogin(QSslSocket* socket, Session& session, const QByteArray& encoded);

    quint16 m_port = 0;
    QByteArray m_user;
    QByteArray m_password;
    QList<Mail> m_mails;
    QHash<QSslSocket*, Session> m_sessions;
};
