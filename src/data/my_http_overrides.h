#pragma once

#include <QCoroTask>
#include <QObject>
#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;
class StartupGate;

// The one factory of HTTPS clients in the program. Every request gets a fresh manager from
// createHttpClient; nothing else creates network clients.
//
// Each manager, and every request sent through it:
// - validates server certificates the standard way (system roots and host name), and also trusts
//   the CA certificate of the "ca_file" setting when one is configured (read anew for every
//   client; a file that cannot be used is reported on standard output and ignored);
// - does not follow redirects: a 3xx reply reaches the caller as it is;
// - aborts a transfer that makes no progress for transferTimeout() (30 s) with
//   QNetworkReply::OperationCanceledError;
// - aborts a reply that is not complete replyDeadline() (30 s) after the request was sent, however
//   steadily it trickles in, with OperationCanceledError too; deadlinePassed() tells the two apart;
// - uses no proxy and speaks HTTP/1.1.
class MyHttpOverrides {
public:
    // Makes the factory ready: once `startupGate` is open (at once without one), a worker loads
    // the TLS library (printing when TLS is unavailable) and reads the system's trusted roots, so
    // that the caller's thread does neither; called once at start-up, safe to repeat. The gate
    // must outlive the clients.
    static void install(StartupGate* startupGate = nullptr);
    // Ends once createHttpClient() can make a client without blocking: when the gate given to
    // install() is open and the worker above is done. Never throws.
    static QCoro::Task<void> whenReady();
    // A new manager for one request. The caller releases it (and its reply) with deleteLater().
    static QNetworkAccessManager* createHttpClient(QObject* parent = nullptr);

    static constexpr std::chrono::milliseconds defaultTransferTimeout{30000};
    static std::chrono::milliseconds transferTimeout();
    // For tests: applies to clients created afterwards.
    static void setTransferTimeout(std::chrono::milliseconds timeout);
    static constexpr std::chrono::milliseconds defaultReplyDeadline{30000};
    static std::chrono::milliseconds replyDeadline();
    // For tests: applies to clients created afterwards.
    static void setReplyDeadline(std::chrono::milliseconds deadline);
    // True when `reply`, made by one of these clients, was aborted for passing its deadline.
    static bool deadlinePassed(const QNetworkReply& reply);

    // How many clients exist right now (a released client counts until it is deleted).
    static int liveClients();
};
