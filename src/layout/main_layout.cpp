#include "layout/main_layout.h"

#include "common/startup_gate.h"
#include "config/poll_interval.h"
#include "layout/side_bar.h"
#include "pages/orders/orders_page.h"
#include "pages/reports/reports_page.h"
#include "pages/settings/settings_page.h"
#include "platform/audio_outputs.h"
#include "services/station_health.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The orders page's own defaults, with the poll interval tests may shorten.
OrdersPageOptions stationOptions() {
    OrdersPageOptions options;
    options.pollInterval = pollIntervalFromEnvironment(options.pollInterval);
    return options;
}

// The health counts in the orders page's poll intervals.
StationHealth* makeStationHealth(QObject* owner) {
    const OrdersPageOptions defaults = stationOptions();
    auto* health = new StationHealth(defaults.clock, defaults.pollInterval, owner);
    // Asking for the outputs starts the audio back-end: not before the first frame.
    StartupGate::whenOpen(health, [health] { reportAudioOutputs(*health); });
    return health;
}

OrdersPage* makeOrdersPage(StationHealth* health) {
    OrdersPageOptions options = stationOptions();
    options.health = health;
    return new OrdersPage(std::move(options));
}

} // namespace

MainLayout::MainLayout(qreal contentPadding, QWidget* parent)
    : MainLayout(contentPadding, nullptr, parent) {}

MainLayout::MainLayout(qreal contentPadding, StationHealth* health, QWidget* parent)
    : QWidget(parent), m_contentPadding(contentPadding),
      m_health(health ? health : makeStationHealth(this)) {
    setObjectName(QStringLiteral("mainLayout"));
    m_sideBar = new SideBar([this](const QString& title) { navigateTo(title); }, m_health, this);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("contentPage"));
    m_contentLayout = new QVBoxLayout(content);
    const int inset = static_cast<int>(std::lround(contentPadding));
    m_contentLayout->setContentsMargins(inset, inset, inset, inset);

    m_contentArea = new QScrollArea(this);
    m_contentArea->setObjectName(QStringLiteral("contentArea"));
    m_contentArea->setFrameShape(QFrame::NoFrame);
    m_contentArea->setWidgetResizable(true);
    m_contentArea->setWidget(content);

    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(m_sideBar);
    columns->addWidget(m_contentArea, 1);

    showPage(makeOrdersPage(m_health));
}

void MainLayout::navigateTo(const QString& title) {
    if (title == QLatin1String("Home")) {
        if (!qobject_cast<OrdersPage*>(m_currentPage))
            showPage(makeOrdersPage(m_health));
    } else if (title == QLatin1String("Settings")) {
        if (!qobject_cast<SettingsPage*>(m_currentPage))
            showPage(new SettingsPage);
    } else if (title == QLatin1String("Reports")) {
        if (!qobject_cast<ReportsPage*>(m_currentPage))
            showPage(new ReportsPage);
    }
}

void MainLayout::showPage(QWidget* page) {
    // The page left goes at once, so its timers and sound end with it.
    delete m_currentPage;
    m_currentPage = page;
    m_contentLayout->addWidget(page);
    page->show();
}
