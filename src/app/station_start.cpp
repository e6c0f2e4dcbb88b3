/*
 * Decides at the top of the program whether this process goes on as the station, and later lets
 * the running station answer further starts. begin() tries to lock the data folder: if the lock is
 * busy it asks the station there to come forward and returns an exit status, otherwise it goes on,
 * on POSIX systems normally through the supervisor. answerLaterStarts() must be called on the same
 * object after begin(), because it acts only while that object holds the lock.
 */
#include "app/station_start.h"

#include "common/diagnostics.h"
#include "common/log_file.h"
#include "config/app_config.h"
#include "config/data_paths.h"
#include "data/alert_senders.h"
#include "platform/data_folder_lock.h"
#include "platform/run_marker.h"
#include "platform/single_instance.h"
#include "services/owner_alert_outbox.h"
#include "services/owner_alert_store.h"
#include "widgets/window_attention.h"

#ifndef Q_OS_WIN
#include "platform/station_supervisor.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QWidget>
#include <cstdio>

namespace {

// A later start gives up on a station that does not answer after this long.
constexpr int handOverTimeoutMs = 4000;

// A line of the start on standard output and in the log (the station's own log is not set up yet,
// and the supervisor never sets one up).
void reportStart(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Standard output is buffered when it goes to a file or pipe; without the flush the line could
    // appear much later.
    std::fflush(stdout);
    LogFile(LogFile::defaultPath()).write(line);
}

#ifndef Q_OS_WIN
StationSupervisor::Hooks supervisorHooks(const QString& dataDir) {
    // The hooks outlive this call, so each captures its own copy of `dataDir` instead of the
    // reference.
    StationSupervisor::Hooks hooks;
    hooks.closed = [dataDir] { RunMarker::end(dataDir); };
    // No station is left to send it: the supervisor sends the alert itself, once, before it ends.
    hooks.gaveUp = [dataDir](const QString& line) {
        const OwnerAlertSettings settings = OwnerAlertStore::load(dataDir);
        // Nothing is queued when restart alerts are switched off or nobody is there to receive
        // them.
        if (!settings.restarts || settings.recipients.isEmpty())
            return;
        OwnerAlertOutbox outbox(OwnerAlertStore::outboxPath(dataDir));
        outbox.add(OwnerAlert::make(OwnerAlert::stopped, line, QDateTime::currentDateTime()),
                   settings.recipients);
        const QString caFile = AppConfig::load().caFile.value_or(QString());
        // The sender refers to `settings` and `caFile` in this stack frame, so it must not be
        // called after deliver() has returned.
        outbox.deliver([&](const OwnerAlert& alert, const QString& recipient) {
            return AlertSenders::send(alert, recipient, settings, caFile);
        });
    };
    return hooks;
}
#endif

} // namespace

// Constructor and destructor are defined here because unique_ptr needs the complete DataFolderLock
// to delete it, and the header only declares that class.
StationStart::StationStart() = default;
StationStart::~StationStart() = default;

std::optional<int> StationStart::begin(int& argc, char** argv) {
    const QString dataDir = DataPaths::dataDir();
    // A member, not a local, so that the lock outlasts begin() and answerLaterStarts() can look at
    // its state.
    m_lock = std::make_unique<DataFolderLock>(dataDir);
    // Reported whatever the lock's state is. It does not stop the start by itself, but it changes
    // which message a busy lock leads to.
    if (!m_lock->foreignOwner().isEmpty())
        reportStart(QStringLiteral("The data folder's lock is not trusted: %1")
                        .arg(m_lock->foreignOwner()));
    switch (m_lock->state()) {
    case DataFolderLock::State::Held:
        break;
    case DataFolderLock::State::Busy: {
        // Local to this branch, which always returns: a process can have only one application
        // object at a time, and the station creates its QApplication after begin().
        const QCoreApplication app(argc, argv);
        const SingleInstance::Answer answer = SingleInstance::askToBringForward(
            SingleInstance::serverPath(dataDir), QDeadlineTimer(handOverTimeoutMs));
        if (answer.broughtForward) {
            reportStart(QStringLiteral("Orvak is already running; its window was brought forward"));
            return 0;
        }
        // Silence is put down to a running station only if neither the socket nor the lock gave
        // reason to doubt whose it is. The status is 1, not 0, since no window came forward.
        if (answer.untrusted.isEmpty() && m_lock->foreignOwner().isEmpty()) {
            reportStart(QStringLiteral("Orvak is already running on the data folder %1, but it did "
                                       "not answer; no second station is started")
                            .arg(QDir::toNativeSeparators(dataDir)));
            return 1;
        }
        // Not told "already running": nothing shows that a station of this user runs.
        reportStart(QStringLiteral("The data folder %1 is locked, but no station of this user "
                                   "answered%2; no second station is started")
                        .arg(QDir::toNativeSeparators(dataDir),
                             answer.untrusted.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" (the station's socket is not trusted: %1)")
                                       .arg(answer.untrusted)));
        return 1;
    }
    // A failed lock does not keep the station from starting. It runs without the guard against a
    // second start, and answerLaterStarts() then does nothing.
    case DataFolderLock::State::Failed:
        reportStart(QStringLiteral("The data folder cannot be locked (%1); a second station on it "
                                   "would not be noticed")
                        .arg(m_lock->error()));
        break;
    }
#ifndef Q_OS_WIN
    // Only the exact value 1 skips the supervisor; `0` or `true` do not. This step follows the
    // locking so that the supervisor and its stations share the one lock.
    if (qEnvironmentVariable("ORVAK_NO_SUPERVISOR") != QLatin1String("1"))
        return StationSupervisor::run(reportStart, supervisorHooks(dataDir));
#endif
    return std::nullopt;
}

void StationStart::answerLaterStarts(QWidget* window) {
    // The socket's path follows from the data folder, so a station that does not hold the lock
    // must not listen there: another one may be using the same path.
    if (!m_lock || m_lock->state() != DataFolderLock::State::Held || !window)
        return;
    // Owned by the window: nothing is brought forward once it has gone.
    const auto listener = new SingleInstanceListener(
        SingleInstance::serverPath(DataPaths::dataDir()),
        [window = QPointer<QWidget>(window)] {
            bringToFront(window);
            printDiagnostic(QStringLiteral("Another start on this data folder: the window was "
                                           "brought forward"));
        },
        window);
    if (!listener->notice().isEmpty())
        printDiagnostic(
            QStringLiteral("The station's socket was not trusted: %1").arg(listener->notice()));
    // Not fatal: this station keeps running, but a later start on the folder gets no answer and
    // ends with status 1.
    if (!listener->isListening())
        printDiagnostic(QStringLiteral("Later starts cannot reach this station: %1")
                            .arg(listener->errorString()));
}
