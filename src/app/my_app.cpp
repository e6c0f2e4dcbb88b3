#include "app/my_app.h"

#include "app/app_theme.h"
#include "app/my_home_page.h"
#include "app/navigator.h"
#include "common/assets.h"
#include "pages/settings/settings_page.h"
#include "widgets/notice_sink.h"

#include <QGuiApplication>
#include <QLocale>
#include <QMainWindow>
#include <QStackedWidget>

const QString MyApp::title = QStringLiteral("Orvak");

MyApp::MyApp(std::shared_ptr<const StartAtLogin> startAtLogin, StationServices station,
             QObject* parent)
    : QObject(parent), m_window(std::make_unique<QMainWindow>()) {
    initAssets();
    AppTheme::apply();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QGuiApplication::setApplicationDisplayName(title);

    m_window->setObjectName(QStringLiteral("mainWindow"));
    m_window->setMinimumSize(640, 480);
    auto* stack = new QStackedWidget(m_window.get());
    stack->setObjectName(QStringLiteral("pageStack"));
    m_window->setCentralWidget(stack);

    m_navigator = new Navigator(stack, this);
    m_navigator->setRoute(QStringLiteral("Home"), [startAtLogin, station] {
        return std::make_unique<MyHomePage>(startAtLogin, station);
    });
    m_navigator->setRoute(QStringLiteral("Settings"),
                          [station] { return std::make_unique<SettingsPage>(station.printer); });
    m_notices = std::make_shared<DialogNoticeSink>(m_window.get());
    Notices::install(m_notices);
}

MyApp::~MyApp() {
    if (Notices::current() == m_notices)
        Notices::install(nullptr);
    // The pages go before the navigator that serves them.
    m_window.reset();
}

void MyApp::show() {
    if (!m_navigator->currentPage())
        m_navigator->pushNamed(QStringLiteral("Home"));
    m_window->show();
}
