#include "layout/main_layout.h"

#include "common/startup_gate.h"
#include "config/poll_interval.h"
#include "layout/health_lights.h"
#include "layout/side_bar.h"
#include "pages/orders/components/alert_banner.h"
#include "pages/orders/components/new_order_alert.h"
#include "pages/orders/orders_page.h"
#include "pages/reports/reports_page.h"
#include "pages/settings/settings_page.h"
#include "services/audio_output_report.h"
#include "services/printer_service.h"
#include "services/station_health.h"
#include "widgets/notice_sink.h"
#include "widgets/touch.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QThread>
#include <QVBoxLayout>
#include <cmath>

namespace {

// A health model of the layout's own, counting in the station's poll interval; told about the
// audio outputs when the station has an audio thread.
StationHealth* makeStationHealth(const StationServices& station, QObject* owner) {
    auto* health = new StationHealth(Clock::system(),
                                     pollIntervalFromEnvironment(std::chrono::seconds(30)), owner);
    // Asking for the outputs starts the audio back-end: not before the first frame.
    if (QThread* audio = station.audioThread)
        whenOpen(station.startupGate, health,
                 [health, audio] { reportAudioOutputs(*health, audio); });
    return health;
}

} // namespace

MainLayout::MainLayout(qreal contentPadding, StationServices station,
                       std::shared_ptr<NoticeSink> notices, QWidget* parent)
    : QWidget(parent), m_contentPadding(contentPadding), m_station(station),
      m_notices(noticesOrOwn(std::move(notices))) {
    setObjectName(QStringLiteral("mainLayout"));
    if (!m_station.health)
        m_station.health = makeStationHealth(m_station, this);
    m_sideBar =
        new SideBar([this](const QString& title) { navigateTo(title); }, m_station.health, this);
    if (m_sideBar->healthLights() && m_station.printer)
        m_sideBar->healthLights()->setTickets(&m_station.printer->tickets());

    m_banner = new AlertBanner(this);
    m_banner->setObjectName(QStringLiteral("layoutAlertBanner"));
    m_alert = new NewOrderAlert(m_station.intake, m_banner, this);
    // The banner leads to the orders, the newest waiting one chosen (as a new orders page does
    // while the alert is on).
    connect(m_banner, &AlertBanner::tapped, this, [this] { navigateTo(QStringLiteral("Home")); });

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
    // Tab goes to the page's controls, not to the area around them.
    m_contentArea->setFocusPolicy(Qt::NoFocus);
    Touch::scrollByDragging(m_contentArea);

    auto* rightColumn = new QVBoxLayout;
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(0);
    rightColumn->addWidget(m_banner);
    rightColumn->addWidget(m_contentArea, 1);

    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(m_sideBar);
    columns->addLayout(rightColumn, 1);

    showPage(new OrdersPage(m_station.intake, m_station.printer));
}

void MainLayout::navigateTo(const QString& title) {
    if (title == QLatin1String("Home")) {
        if (!qobject_cast<OrdersPage*>(m_currentPage))
            showPage(new OrdersPage(m_station.intake, m_station.printer));
    } else if (title == QLatin1String("Settings")) {
        if (!qobject_cast<SettingsPage*>(m_currentPage)) {
            auto* settings = new SettingsPage(m_station.printer, m_station.sources, m_notices);
            settings->setOwnerAlerts(m_station.alerts);
            showPage(settings);
        }
    } else if (title == QLatin1String("Reports")) {
        if (!qobject_cast<ReportsPage*>(m_currentPage))
            showPage(new ReportsPage(m_station.history, m_station.printer, m_notices));
    }
}

void MainLayout::showPage(QWidget* page) {
    // The page left goes at once; the services it observed go on.
    delete m_currentPage;
    m_currentPage = page;
    m_contentLayout->addWidget(page);
    // The orders page shows the alert itself.
    m_alert->setActive(!qobject_cast<OrdersPage*>(page));
    page->show();
}
