#include "app/my_app.h"

#include "app/app_theme.h"
#include "app/my_home_page.h"
#include "app/navigator.h"
#include "common/assets.h"
#include "pages/settings/settings_page.h"
#include "widgets/confirmation_dialog.h"
#include "widgets/focus_ring.h"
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

    m_window->installEventFilter(this);
    // Keyboard users see where they are, in the window and in its dialogs.
    new FocusRing(this);
#if QT_CONFIG(sessionmanager)
    // At a logout or shutdown the window closes without a question.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this] { m_sessionEnding = true; });
#endif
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

bool MyApp::eventFilter(QObject* watched, QEvent* event) {
    bool sessionEnding = m_sessionEnding;
#if QT_CONFIG(sessionmanager)
    sessionEnding = sessionEnding || qGuiApp->isSavingSession();
#endif
    if (watched == m_window.get() && event->type() == QEvent::Close && !m_closeAgreed &&
        !sessionEnding) {
        event->ignore();
        askToClose();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void MyApp::askToClose() {
    if (m_closeQuestion)
        return;
    auto* question = new ConfirmationDialog(
        QStringLiteral("Close Orvak?"),
        QStringLiteral("New orders will not be received while it is closed."), m_window.get(),
        QStringLiteral("Close"), QStringLiteral("Keep running"));
    question->setObjectName(QStringLiteral("closeQuestion"));
    question->setAttribute(Qt::WA_DeleteOnClose);
    connect(question, &QDialog::finished, this, [this](int result) {
        // Answered: the next close asks again, though this dialog is deleted only later.
        m_closeQuestion.clear();
        if (result != QDialog::Accepted)
            return;
        m_closeAgreed = true;
        m_window->close();
    });
    m_closeQuestion = question;
    // Opened once the close event has been handled: the window is still closing during it.
    QMetaObject::invokeMethod(question, &QDialog::open, Qt::QueuedConnection);
}
