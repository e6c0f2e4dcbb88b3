/*
 * Shows one of four views, chosen from what MyHomePageState reports, in a layout that holds a
 * single content widget. The constructor builds the first view at once, and start, which takes
 * effect once, sets off the check of the saved sources. The state's changed signal leads to
 * rebuild, which swaps the widget only when the kind of view differs and then emits
 * contentChanged. MyApp waits for that signal, up to a time limit, before it shows the window.
 */
#include "app/my_home_page.h"

#include "app/first_frame.h"
#include "app/my_home_page_state.h"
#include "app/stall_probe.h"
#include "common/async.h"
#include "common/diagnostics.h"
#include "layout/main_layout.h"
#include "ui/navigator.h"
#include "ui/start_at_login.h"
#include "widgets/add_url.h"
#include "widgets/busy_indicator.h"
#include "widgets/file_error_view.h"
#include "widgets/notice_sink.h"

#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr qreal mainLayoutPadding = 24.0;
} // namespace

// `station.sources` must not be null: it is dereferenced here for the state and later for AddUrl.
MyHomePage::MyHomePage(std::shared_ptr<const StartAtLogin> startAtLogin, StationServices station,
                       Navigator* navigator, std::shared_ptr<NoticeSink> notices, QWidget* parent)
    : QWidget(parent), m_startAtLogin(std::move(startAtLogin)), m_station(station),
      m_navigator(navigator), m_notices(noticesOrOwn(std::move(notices))),
      m_state(new MyHomePageState(*m_station.sources, this)) {
    setObjectName(QStringLiteral("homePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(m_state, &MyHomePageState::changed, this, &MyHomePage::rebuild);
    rebuild();
}

MyHomePage::~MyHomePage() = default;

void MyHomePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // MyApp::show may already have queued start when this page is first shown, so start tests the
    // flag again and the second of two queued calls does nothing.
    if (!m_started)
        QTimer::singleShot(0, this, &MyHomePage::start);
}

void MyHomePage::start() {
    if (m_started)
        return;
    m_started = true;
    startDetached(m_state->checkUrlExists(), QStringLiteral("Checking the saved sources"));
    init();
}

void MyHomePage::init() {
    if (m_startAtLogin)
        startDetached(StartAtLogin::applySaved(m_startAtLogin),
                      QStringLiteral("Applying the start-at-login setting"));
}

void MyHomePage::rebuild() {
    View view = View::Loading;
    // Loading wins over an error, and an error over the answer about sources; an unset answer
    // counts as no source and gives AddUrl.
    if (m_state->isLoading())
        view = View::Loading;
    else if (m_state->loadError())
        view = View::FileError;
    else if (m_state->hasSource().value_or(false))
        view = View::MainLayout;
    else
        view = View::AddUrl;
    if (m_view == view)
        return;
    m_view = view;

    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    if (m_content) {
        // Retry replaces the error view from inside its own button's signal.
        layout->removeWidget(m_content);
        // deleteLater leaves the old widget alive until the event loop runs, so without hiding it
        // would stay visible beside the new one.
        m_content->hide();
        m_content->deleteLater();
    }
    switch (view) {
    case View::Loading:
        m_content = new BusyIndicator(this);
        m_content->setObjectName(QStringLiteral("loadingIndicator"));
        layout->addWidget(m_content, 0, Qt::AlignCenter);
        break;
    case View::MainLayout:
        m_content = new MainLayout(mainLayoutPadding, m_station, m_notices, this);
        layout->addWidget(m_content);
        break;
    case View::AddUrl: {
        auto* addUrl = new AddUrl(*m_station.sources, m_notices, this);
        // Once saved, the main layout opens over the first-run screen.
        connect(addUrl, &AddUrl::sourceSaved, this, [this] {
            if (m_navigator)
                m_navigator->push(new MainLayout(mainLayoutPadding, m_station, m_notices));
            else
                printDiagnostic(QStringLiteral("No navigator to open the main layout on"));
        });
        m_content = addUrl;
        layout->addWidget(m_content);
        break;
    }
    case View::FileError: {
        auto* errorView = new FileErrorView(QStringLiteral("The saved sources cannot be read"),
                                            *m_state->loadError(), this);
        connect(errorView, &FileErrorView::retryRequested, m_state, &MyHomePageState::retry);
        m_content = errorView;
        layout->addWidget(m_content);
        break;
    }
    }
    // Shown before contentChanged, since MyApp may show the window in response. The constructor's
    // own rebuild emits before a listener can connect, so MyApp::show looks at content() instead.
    m_content->show();
    emit contentChanged();
    // Work held back at start-up waits until the first view past the progress indicator has
    // been drawn: it would slow the building of that view.
    if (view != View::Loading) {
        // Later view changes come here too; the call returns at once when the gate is already
        // open.
        if (m_station.startupGate)
            openStartupGateAfterFirstFrame(*m_station.startupGate, window());
        StallProbe::markUsableView();
    }
}
