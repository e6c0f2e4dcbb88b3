/*
 * Makes network managers that put the same TLS, redirect and time-out settings on every request,
 * and reads the system's root certificates ahead of need. install() hangs that reading on the
 * startup gate and runs it on a worker, whenReady() awaits both, and createHttpClient() copies the
 * current time-outs into a new client, so changing them later leaves existing clients as they are.
 * The worker's result is shared through rootsLoading under rootsMutex; the other globals have no
 * lock and belong to one thread.
 */
#include "data/my_http_overrides.h"

#include "common/diagnostics.h"
#include "common/startup_gate.h"
#include "config/app_config.h"

#include <QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

std::chrono::milliseconds currentTimeout = MyHttpOverrides::defaultTransferTimeout;
std::chrono::milliseconds currentDeadline = MyHttpOverrides::defaultReplyDeadline;
// Set on a reply by its deadline timer and read back by deadlinePassed().
constexpr char deadlineProperty[] = "orvakDeadlinePassed";
bool installed = false;
// The gate install() was given: clients wait for it (main's, which outlives them).
QPointer<StartupGate> installedGate;
int clientCount = 0;

// The extra trusted CA certificates of the configuration; empty when none is configured or the
// file cannot be used (then said on standard output).
QList<QSslCertificate> configuredCaCertificates() {
    const std::optional<QString> path = AppConfig::load().caFile;
    if (!path)
        return {};
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        printDiagnostic(QStringLiteral("The CA file %1 cannot be read (%2); it is ignored")
                            .arg(*path, file.errorString()));
        return {};
    }
    // fromData() expects PEM unless told otherwise, so a file in DER form gives an empty list
    // here.
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll());
    if (certificates.isEmpty())
        printDiagnostic(
            QStringLiteral("The CA file %1 holds no PEM certificate; it is ignored").arg(*path));
    return certificates;
}

// The system's trusted roots, read once: parsing them takes a noticeable moment, so install()
// starts reading them on a worker and a client made before that ends waits for it.
QList<QSslCertificate> readSystemRoots() {
    return QSslConfiguration::systemCaCertificates();
}

QMutex rootsMutex;
QFuture<QList<QSslCertificate>> rootsLoading;

const QList<QSslCertificate>& systemRoots() {
    // Runs once, on first use: a started load is waited for, otherwise the roots are read on the
    // calling thread. The lock is held during that wait, which cannot deadlock because the worker
    // never takes rootsMutex.
    static const QList<QSslCertificate> roots = [] {
        const QMutexLocker lock(&rootsMutex);
        return rootsLoading.isValid() ? rootsLoading.result() : readSystemRoots();
    }();
    return roots;
}

// Applies the factory's settings to every request, whoever builds it.
class HttpsClient : public QNetworkAccessManager {
public:
    HttpsClient(QList<QSslCertificate> extraCa, std::chrono::milliseconds timeout,
                std::chrono::milliseconds deadline, QObject* parent)
        : QNetworkAccessManager(parent), m_timeout(timeout), m_deadline(deadline) {
        m_ssl = QSslConfiguration::defaultConfiguration();
        // setCaCertificates() replaces the whole list, so the system roots go back in beside the
        // extra ones; without extra ones the default configuration stays as it is.
        if (!extraCa.isEmpty())
            m_ssl.setCaCertificates(systemRoots() + extraCa);
        setProxy(QNetworkProxy::NoProxy);
        setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        setTransferTimeout(static_cast<int>(timeout.count()));
        ++clientCount;
    }
    ~HttpsClient() override { --clientCount; }

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& original,
                                 QIODevice* outgoingData) override {
        QNetworkRequest request(original);
        request.setSslConfiguration(m_ssl);
        // Set on the request too, because an attribute in the caller's own request would otherwise
        // override the manager's policy.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setTransferTimeout(static_cast<int>(m_timeout.count()));
        QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
        // The transfer time-out only ends a silence; this ends a reply that never completes.
        auto* deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, reply, [reply] {
            if (reply->isFinished())
                return;
            // Marked before abort(), which emits finished() itself: a handler asking
            // deadlinePassed() must already find the mark.
            reply->setProperty(deadlineProperty, true);
            reply->abort();
        });
        connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
        // Runs from the sending, connection time included: with both limits at 30 s, a reply
        // bringing a few bytes every 10 s never trips the transfer time-out but is aborted here at
        // 30 s.
        deadline->start(m_deadline);
        return reply;
    }

private:
    QSslConfiguration m_ssl;
    std::chrono::milliseconds m_timeout;
    std::chrono::milliseconds m_deadline;
};

} // namespace

void MyHttpOverrides::install(StartupGate* startupGate) {
    // A repeated call keeps the first gate and starts no second load.
    if (installed)
        return;
    installed = true;
    installedGate = startupGate;
    whenOpen(startupGate, startupGate, [] {
        const QMutexLocker lock(&rootsMutex);
        rootsLoading = QtConcurrent::run([] {
            // Loads the TLS library (a plugin and OpenSSL) on this worker too.
            if (!QSslSocket::supportsSsl()) {
                printDiagnostic(
                    QStringLiteral("TLS is not available (%1): no source can be reached")
                        .arg(QSslSocket::sslLibraryBuildVersionString()));
                // An empty list still finishes the future, so whenReady() ends without TLS as
                // well.
                return QList<QSslCertificate>();
            }
            return readSystemRoots();
        });
    });
}

QCoro::Task<void> MyHttpOverrides::whenReady() {
    // A gate already destroyed reads as null and is not awaited.
    if (const QPointer<StartupGate> gate = installedGate)
        co_await gate->opened();
    QFuture<QList<QSslCertificate>> loading;
    {
        // The future is copied out and the lock released before co_await, since a suspended
        // coroutine would keep the mutex locked.
        const QMutexLocker lock(&rootsMutex);
        loading = rootsLoading;
    }
    if (!loading.isValid() || loading.isFinished())
        co_return;
    co_await loading;
}

QNetworkAccessManager* MyHttpOverrides::createHttpClient(QObject* parent) {
    return new HttpsClient(configuredCaCertificates(), currentTimeout, currentDeadline, parent);
}

std::chrono::milliseconds MyHttpOverrides::transferTimeout() {
    return currentTimeout;
}

int MyHttpOverrides::liveClients() {
    return clientCount;
}

void MyHttpOverrides::setTransferTimeout(std::chrono::milliseconds timeout) {
    currentTimeout = timeout;
}

std::chrono::milliseconds MyHttpOverrides::replyDeadline() {
    return currentDeadline;
}

void MyHttpOverrides::setReplyDeadline(std::chrono::milliseconds deadline) {
    currentDeadline = deadline;
}

bool MyHttpOverrides::deadlinePassed(const QNetworkReply& reply) {
    return reply.property(deadlineProperty).toBool();
}
