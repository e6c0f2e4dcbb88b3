#include "app/my_app.h"

#include "app/my_home_page.h"
#include "common/assets.h"
#include "pages/settings/settings_page.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "widgets/busy_indicator.h"
#include "widgets/confirmation_dialog.h"
#include "widgets/focus_ring.h"
#include "widgets/notice_sink.h"

#include <QGuiApplication>
#include <QLocale>
#include <QMainWindow>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>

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

    if (!station.sources)
        station.sources = &m_ownSources.emplace();
    m_navigator = new Navigator(stack, this);
    m_notices = std::make_shared<DialogNoticeSink>(m_window.get());
    m_navigator->setRoute(QStringLiteral("Home"), [this, startAtLogin, station] {
        return std::make_unique<MyHomePage>(startAtLogin, station, m_navigator, m_notices);
    });
    m_navigator->setRoute(QStringLiteral("Settings"), [this, station] {
        return std::make_unique<SettingsPage>(station.printer, station.sources, m_notices);
    });

    m_window->installEventFilter(this);
    // Keyboard users see where they are, in the window and in its dialogs.
    new FocusRing(this);
#if QT_CONFIG(sessionmanager)
    // At a logout or shutdown the window closes without a question.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this] { m_sessionEnding = true; });
#endif
}

MyApp::~MyApp() {
    // The pages go before the navigator that serves them.
    m_window.reset();
}

std::shared_ptr<NoticeSink> MyApp::notices() const {
    return m_notices;
}

void MyApp::show() {
    if (!m_navigator->currentPage())
        m_navigator->pushNamed(QStringLiteral("Home"));
    // The window is mapped at its final size: sized after its first frames, it would be drawn
    // again whole, in a new window buffer. Where nothing honours maximising (an X session without
    // a window manager, as on a kiosk), it still fills the screen's available area; elsewhere
    // this is the size it returns to when it is no longer maximised.
    if (const QScreen* screen = m_window->screen())
        m_window->setGeometry(screen->availableGeometry());
    m_window->setWindowTitle(title);
    // The home page reads the saved sources first (a few milliseconds), so that the window's
    // first frame is the view staff work with rather than the progress indicator drawn whole
    // and replaced at once; the indicator shows only when reading takes longer.
    auto* home = qobject_cast<MyHomePage*>(m_navigator->currentPage());
    if (!home || !qobject_cast<BusyIndicator*>(home->content())) {
        showWindow();
        return;
    }
    connect(home, &MyHomePage::contentChanged, this, &MyApp::showWindow, Qt::SingleShotConnection);
    QTimer::singleShot(m_loadingShownAfter, this, &MyApp::showWindow);
    // Once the event loop runs, as the page's showing would have started it.
    QMetaObject::invokeMethod(home, &MyHomePage::start, Qt::QueuedConnection);
}

void MyApp::showWindow() {
    if (!m_window->isVisible())
        m_window->showMaximized();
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
