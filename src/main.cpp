#include "app/app_theme.h"
#include "app/my_app.h"
#include "app/stall_probe.h"
#include "app/start_at_login.h"
#include "data/my_http_overrides.h"
#include "platform/default_printing_service.h"
#include "platform/login_item_registrar_factory.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

int main(int argc, char* argv[]) {
    // The toolkit's binding to the platform and its window system.
    QApplication app(argc, argv);
    StallProbe::installIfRequested();
    QCoreApplication::setApplicationName(MyApp::title);

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Order-receiving station"));
    options.addHelpOption();
    const QCommandLineOption noStartAtLogin(
        QStringLiteral("no-start-at-login"),
        QStringLiteral("Do not register the program to start at login (demo and trial runs)."));
    options.addOption(noStartAtLogin);
    options.process(app);

    AppTheme::enablePlatformOverrideForDesktop();

    const QString appName = QCoreApplication::applicationName();
    const QString appPath = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    std::shared_ptr<const StartAtLogin> startAtLogin;
    if (!options.isSet(noStartAtLogin))
        startAtLogin = std::make_shared<StartAtLogin>(createLoginItemRegistrar(), appName, appPath);

    MyHttpOverrides::install();
    installPlatformPrintingService();

    MyApp root(startAtLogin);
    root.show();
    return app.exec();
}
