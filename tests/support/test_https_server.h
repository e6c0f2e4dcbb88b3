#pragma once

#include "support/scoped_ca_file.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QTcpSocket>
#include <memory>
#include <utility>
#include <vector>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

// A scripted HTTPS back-end for tests, listening on 127.0.0.1 on a free port.
//
// Its certificates come from a throwaway CA that `openssl` makes once per test process. Trust
// that CA the way a user would, through the configuration:
//
//     TestHttpsServer server;
//     ScopedCaFile trust(TestHttpsServer::caFile());
//     server.enqueue("/app/v1/orders.php/post", TestHttpsServer::Reply::json("[]"));
//     ... run the code under test against server.baseUrl() ...
//     QCOMPARE(server.requests().size(), 1);
//
// Replies are scripted per request path (the request target exactly as sent, query included):
// queued replies are used first, one per request, then the path's default reply; a path with
// neither gets 404 "text/plain" "no reply scripted". Every request is recorded as it arrives.
// HTTP comes from QHttpServer (a trickled reply is written by hand); each reply has a
// Content-Length body and closes its connection.
// The server runs on the test's own event loop.
class TestHttpsServer : public QObject {
    Q_OBJECT
public:
    enum class Certificate {
        Trusted,       // for DNS:localhost and IP:127.0.0.1, signed by caFile()
        OtherHostName, // for DNS:shop.invalid only, signed by caFile()
        UntrustedCa,   // for DNS:localhost and IP:127.0.0.1, signed by a CA nobody trusts
    };

    struct Reply {
        int status = 200;
        QByteArray contentType = "application/json"; // empty: no Content-Type header
        QByteArray body;
        QByteArray location;                              // a Location header when not empty
        QList<std::pair<QByteArray, QByteArray>> headers; // further headers
        bool never = false; // accept the request but never answer (the connection stays open)
        int delayMs = 0;    // answer only after this many milliseconds
        bool held = false;  // answer only when the test calls releaseHeld()
        // When above 0: the head goes out at once, the body a few bytes at a time, spread
        // evenly over this many milliseconds (the connection is never silent for long).
        int trickleMs = 0;

        static Reply json(QByteArray body, int status = 200);
        static Reply withType(QByteArray contentType, QByteArray body, int status = 200);
        static Reply redirect(QByteArray location, int status = 302);
        static Reply noReply();
        // `reply`, sent when the test releases it.
        static Reply late(Reply reply);
        // `reply` with its body spread over `ms` milliseconds.
        static Reply trickled(Reply reply, int ms);
    };

    struct Request {
        QByteArray method;
        QByteArray path;                                  // the request target as sent
        QList<std::pair<QByteArray, QByteArray>> headers; // in arrival order, names as sent
        QByteArray body;

        // The value of the first header of that name (any case); empty when absent.
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
    };

    explicit TestHttpsServer(Certificate certificate = Certificate::Trusted,
                             QObject* parent = nullptr);
    ~TestHttpsServer() override;

    // "https://localhost:<port>" (no trailing slash).
    QString baseUrl() const;
    quint16 port() const;
    // The PEM file of the CA that signs the Trusted and OtherHostName certificates.
    static QString caFile();
    // The PEM file of the CA that signs the UntrustedCa certificate.
    static QString untrustedCaFile();

    void enqueue(const QByteArray& path, Reply reply);
    void setDefault(const QByteArray& path, Reply reply);

    QList<Request> requests() const { return m_requests; }
    QList<Request> requests(const QByteArray& path) const;
    void clearRequests() { m_requests.clear(); }

    // Sends the held replies whose requests have arrived, oldest first; returns how many.
    int releaseHeld();
    int heldCount() const { return static_cast<int>(m_held.size()); }

signals:
    // Emitted as each request arrives, before its reply is sent.
    void requestReceived(const TestHttpsServer::Request& request);

private:
    using Responder = std::shared_ptr<QHttpServerResponder>;

    void answer(const QHttpServerRequest& received, Responder responder);
    Reply replyFor(const QByteArray& path);
    // `socket` is the responder's connection, checked as it stands now.
    static void send(QHttpServerResponder& responder, QTcpSocket* socket, const Reply& reply);
    // Writes the reply on the socket itself, its body piece by piece.
    static void trickle(QTcpSocket* socket, const Reply& reply);

    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    QHash<QByteArray, QQueue<Reply>> m_queued;
    QHash<QByteArray, Reply> m_defaults;
    QList<Request> m_requests;
    // Requests not answered at once (never, or after a delay) keep their responder, and so
    // their connection, while the server lives.
    std::vector<Responder> m_unanswered;
    struct Held {
        Responder responder;
        QPointer<QTcpSocket> socket;
        Reply reply;
    };
    std::vector<Held> m_held;
};

Q_DECLARE_METATYPE(TestHttpsServer::Reply)
Q_DECLARE_METATYPE(TestHttpsServer::Certificate)
