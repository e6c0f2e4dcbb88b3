#include "app/app_theme.h"
#include "app/my_app.h"
#include "app/start_at_login.h"
#include "data/my_http_overrides.h"
#include "platform/default_printing_service.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char* argv[]) {
    // The toolkit's binding to the platform and its window system.
    QApplication app(argc, argv);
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

    std::shared_ptr<const StartAtLogin> startAtLogin;
    if (!options.isSet(noStartAtLogin))
        startAtLogin = StartAtLogin::forThisProgram();

    MyHttpOverrides::install();
    installPlatformPrintingService();

    MyApp root(startAtLogin);
    root.show();
    return app.exec();
}
