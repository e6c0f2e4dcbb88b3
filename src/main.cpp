#include "app/my_app.h"
#include "app/stall_probe.h"
#include "app/startup_options.h"
#include "app/station_start.h"
#include "common/app_thread.h"
#include "common/diagnostics.h"
#include "common/heap_trim.h"
#include "common/instant_cache.h"
#include "common/log_file.h"
#include "common/startup_gate.h"
#include "config/app_config.h"
#include "config/data_paths.h"
#include "config/poll_interval.h"
#include "data/my_http_overrides.h"
#include "platform/default_printing_service.h"
#include "platform/media_alert_player.h"
#include "platform/network_watcher.h"
#include "platform/run_marker.h"
#include "platform/threaded_alert_player.h"
#ifndef Q_OS_WIN
#include "platform/station_supervisor.h"
#endif
#include "services/audio_output_report.h"
#include "services/local_data_service.h"
#include "services/order_history.h"
#include "services/order_intake.h"
#include "services/order_service.h"
#include "services/owner_alerts.h"
#include "services/printer_service.h"
#include "services/retention_schedule.h"
#include "services/station_health.h"
#include "services/url_service.h"
#include "ui/app_theme.h"
#include "ui/start_at_login.h"
#include "widgets/notice_sink.h"

#include "orvak_version.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <cstdio>

int main(int argc, char* argv[]) {
    configureHeap();
    // --help and --version are answered before the window system is needed.
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments.append(QString::fromLocal8Bit(argv[i]));
    if (const std::optional<QString> text = StartupOptions::parse(rawArguments).finalText) {
        std::fputs(text->toUtf8().constData(), stdout);
        return 0;
    }
    // The owner's commands run without a window and beside a running station.
    if (const std::optional<OwnerCommand> command =
            StartupOptions::parse(rawArguments).ownerCommand) {
        QCoreApplication core(argc, argv);
        return OwnerCommands::run(*command, DataPaths::historyFile());
    }
    // One station per data folder, and the crash supervisor (ends here in a later start and in
    // the supervisor).
    StationStart stationStart;
    if (const std::optional<int> status = stationStart.begin(argc, argv))
        return *status;

    // The toolkit's binding to the platform and its window system. It takes its own options
    // (-platform, ...) out of the arguments.
    QApplication app(argc, argv);
    StallProbe::installIfRequested();
    // Work the first page does not need waits until it has been drawn (app/my_home_page.cpp).
    StartupGate startupGate;
    startupGate.hold();
    // Threads for the rest of the run (children of the application, joined when it goes), started
    // once the gate opens: the audio back-end lives on the first, the network reachability
    // backend on the second.
    auto* audioThread = new AppThread(QStringLiteral("audio"));
    auto* reachabilityThread = new AppThread(QStringLiteral("reachability"));
    for (AppThread* thread : {audioThread, reachabilityThread})
        startupGate.whenOpen(thread, [thread] { thread->start(); });
    AppTheme::warmUpFonts();
    QCoreApplication::setApplicationName(MyApp::title);
    QCoreApplication::setApplicationVersion(QLatin1String(orvakVersion));
    const StartupOptions options = StartupOptions::parse(QCoreApplication::arguments());

    // Every diagnostic also goes to the log file; the client secret never does. The start is
    // marked in the log only, so standard output keeps its own list of lines.
    const auto log = std::make_shared<LogFile>(LogFile::defaultPath());
    log->hide(AppConfig::load().clientSecret.value_or(QString()));
    setDiagnosticsLog(log);
    log->write(QStringLiteral("Orvak %1 starting; log file %2")
                   .arg(QLatin1String(orvakVersion), QDir::toNativeSeparators(log->path())));
    // A station the supervisor started again after a crash has its line from the supervisor.
    int restartedAfter = 0;
    QString restartedBy;
#ifndef Q_OS_WIN
    restartedAfter = StationSupervisor::restartedAfter();
    restartedBy = StationSupervisor::signalName(restartedAfter);
#endif
    if (RunMarker::begin(DataPaths::dataDir()) && restartedAfter == 0)
        log->write(RunMarker::uncleanEndText);
    for (const QString& warning : options.warnings)
        printDiagnostic(warning);

    AppTheme::enablePlatformOverrideForDesktop();

    std::shared_ptr<const StartAtLogin> startAtLogin;
    if (options.startAtLogin)
        startAtLogin = StartAtLogin::forThisProgram();

    MyHttpOverrides::install(&startupGate);

    // The services of the whole run, made once and declared before the root, so they outlive
    // every screen that observes them.
    // Every read and write of the sources file goes through this one store.
    UrlService sources(DataPaths::urlsFile());
    OrderHistory history(DataPaths::historyFile(), Clock::system(), nullptr, {}, &startupGate);
    // Customers' details are kept only as long as the station settings say.
    RetentionSchedule retention(&history, std::chrono::hours(24), nullptr,
                                DataPaths::receiptSpoolDir(), Clock::system(), &startupGate);
    // The configuration is read once: the printer chosen here serves the whole run.
    PrinterService printer(createPrintingService(AppConfig::load()),
                           std::make_shared<LocalDataService>(DataPaths::printedIdsFile()),
                           &history);
    const std::chrono::milliseconds pollInterval =
        pollIntervalFromEnvironment(std::chrono::seconds(30));
    StationHealth health(Clock::system(), pollInterval);
    // Asking for the outputs starts the audio back-end: not before the first frame.
    startupGate.whenOpen(&health,
                         [&health, audioThread] { reportAudioOutputs(health, audioThread); });

    OrderIntakeOptions intakeOptions;
    // The orders' instants, found as replies are converted and used as the intake sorts.
    intakeOptions.orderTimes = std::make_shared<InstantCache>();
    intakeOptions.source =
        std::make_shared<OrderService>(sources, &history, intakeOptions.orderTimes);
    intakeOptions.audioPlayer = std::make_unique<ThreadedAlertPlayer>(
        audioThread, [] { return std::make_unique<MediaAlertPlayer>(); });
    intakeOptions.printer = &printer;
    intakeOptions.history = &history;
    intakeOptions.health = &health;
    intakeOptions.network = createNetworkWatcher(reachabilityThread, &startupGate);
    intakeOptions.pollInterval = pollInterval;
    OrderIntake intake(std::move(intakeOptions));

    // The owner's alerts by e-mail and webhook, from the same intake, printer and health.
    OwnerAlerts::Options alertOptions;
    alertOptions.intake = &intake;
    alertOptions.health = &health;
    alertOptions.printer = &printer;
    alertOptions.dataDir = DataPaths::dataDir();
    alertOptions.caFile = AppConfig::load().caFile.value_or(QString());
    OwnerAlerts ownerAlerts(std::move(alertOptions));
    if (restartedAfter != 0 && ownerAlerts.settings().restarts)
        ownerAlerts.raise(
            OwnerAlert::make(OwnerAlert::restarted,
                             QStringLiteral("Orvak restarted after a crash (%1)").arg(restartedBy),
                             QDateTime::currentDateTime()));
    else
        ownerAlerts.deliver(); // what an earlier run could not send

    MyApp root(startAtLogin, StationServices{&intake, &printer, &history, &health, &ownerAlerts,
                                             &sources, &startupGate, audioThread});
    // The history's and the intake's notices (both come from the event loop) go over the window.
    QObject::connect(&history, &OrderHistory::failed, &app,
                     [notices = root.notices()](const QString& text) { notices->showError(text); });
    QObject::connect(&intake, &OrderIntake::notice, &app,
                     [notices = root.notices()](const QString& text) { notices->showError(text); });
    stationStart.answerLaterStarts(root.window());
    root.show();
    const int status = app.exec();
    RunMarker::end(DataPaths::dataDir());
    return status;
}
