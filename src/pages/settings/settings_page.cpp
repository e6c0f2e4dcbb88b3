/*
 * Lays out the settings screen as a side panel of buttons next to a content panel that holds one
 * form at a time. A button only asks SettingsPageState for another view; when the view really
 * differs, the state emits changed and showCurrentView replaces the form. Forms are made anew on
 * each switch and get the services and the notice sink they need from this page. Both panels take
 * their height from the window whenever the page is resized.
 */
#include "pages/settings/settings_page.h"

#include "pages/settings/components/owner_alert_settings.h"
#include "pages/settings/components/printer_settings.h"
#include "pages/settings/components/station_settings.h"
#include "pages/settings/components/url_settings.h"
#include "services/url_service.h"
#include "widgets/notice_sink.h"
#include "widgets/touch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int sidePanelWidth = 200;
constexpr int contentPanelWidth = 700;
// On a narrow screen the content panel gives way down to this width.
constexpr int narrowestContentPanel = 560;
// The share of the whole window's height that the panels ask for; fitPanels still caps it at the
// page's own height.
constexpr double heightShare = 0.95;

// The button is returned without a parent; adding it to the side panel's layout gives it its
// owner.
QPushButton* sideButton(const QString& label, const QString& name, const QString& colour) {
    auto* button = new QPushButton(label);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    Touch::fitForFinger(button);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none;"
                                         " border-radius: 6px; padding: 0 16px; font-size: 14px;"
                                         " color: #212121; }")
                              .arg(colour));
    return button;
}
} // namespace

SettingsPage::SettingsPage(PrinterService* printer, UrlService* sources,
                           std::shared_ptr<NoticeSink> notices, QWidget* parent)
    : QWidget(parent), m_state(new SettingsPageState(this)), m_printer(printer),
      m_notices(noticesOrOwn(std::move(notices))), m_sources(sources) {
    setObjectName(QStringLiteral("settingsPage"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(sideNavs(), 0, Qt::AlignTop);
    // The side panel is fixed at 200 and there is no spacing, so the row needs at least 200 + 560
    // = 760 pixels. The content panel takes the width beyond that until it reaches 700, at a page
    // width of 900.
    row->addWidget(details(), 1, Qt::AlignTop);
    row->addStretch(0);
    connect(m_state, &SettingsPageState::changed, this, &SettingsPage::showCurrentView);
    // The state emits nothing for its start value, so the first form is made here. This has to
    // follow details(), which creates the layout the form goes into.
    showCurrentView();
}

QFrame* SettingsPage::sideNavs() {
    m_sidePanel = new QFrame;
    m_sidePanel->setObjectName(QStringLiteral("settingsSidePanel"));
    m_sidePanel->setFixedWidth(sidePanelWidth);
    m_sidePanel->setStyleSheet(QStringLiteral("#settingsSidePanel { background: #fff9c4; }"));

    auto* printer = sideButton(QStringLiteral("Printer Settings"),
                               QStringLiteral("printerSettingsButton"), QStringLiteral("#c8e6c9"));
    auto* urls = sideButton(QStringLiteral("URL Settings"), QStringLiteral("urlSettingsButton"),
                            QStringLiteral("#ffe0b2"));
    auto* station = sideButton(QStringLiteral("Station Settings"),
                               QStringLiteral("stationSettingsButton"), QStringLiteral("#bbdefb"));
    connect(printer, &QPushButton::clicked, this,
            [this] { m_state->switchView(SettingsPageState::View::PrinterSettings); });
    connect(urls, &QPushButton::clicked, this,
            [this] { m_state->switchView(SettingsPageState::View::UrlSettings); });
    connect(station, &QPushButton::clicked, this,
            [this] { m_state->switchView(SettingsPageState::View::StationSettings); });
    auto* ownerAlerts = sideButton(QStringLiteral("Owner Alerts"),
                                   QStringLiteral("ownerAlertsButton"), QStringLiteral("#f8bbd0"));
    connect(ownerAlerts, &QPushButton::clicked, this,
            [this] { m_state->switchView(SettingsPageState::View::OwnerAlerts); });

    auto* column = new QVBoxLayout(m_sidePanel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // This stretch and the equal one after the buttons keep the group in the middle of the panel's
    // height.
    column->addStretch(1);
    column->addWidget(printer, 0, Qt::AlignLeft);
    column->addWidget(urls, 0, Qt::AlignLeft);
    column->addWidget(station, 0, Qt::AlignLeft);
    column->addWidget(ownerAlerts, 0, Qt::AlignLeft);
    column->addStretch(1);
    return m_sidePanel;
}

QFrame* SettingsPage::details() {
    m_contentPanel = new QFrame;
    m_contentPanel->setObjectName(QStringLiteral("settingsContentPanel"));
    m_contentPanel->setMinimumWidth(narrowestContentPanel);
    m_contentPanel->setMaximumWidth(contentPanelWidth);
    m_contentPanel->setStyleSheet(QStringLiteral("#settingsContentPanel { background: white; }"));
    m_contentLayout = new QVBoxLayout(m_contentPanel);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    return m_contentPanel;
}

void SettingsPage::showCurrentView() {
    // The form left behind goes with its unsaved input; the new one loads afresh.
    if (m_form) {
        m_contentLayout->removeWidget(m_form);
        m_form->hide();
        // The old form lives on until the event loop runs again, so it is taken out of the layout
        // and hidden first. Work a URL form still has waiting finds its guard empty once the form
        // is gone.
        m_form->deleteLater();
    }
    switch (m_state->currentView()) {
    case SettingsPageState::View::PrinterSettings:
        m_form = new PrinterSettings(m_notices);
        break;
    case SettingsPageState::View::StationSettings:
        // The lambda is called on the spot, to fill in the options within one expression; the
        // fields it does not set keep their defaults.
        m_form = new StationSettings([this] {
            StationSettingsOptions options;
            options.printer = m_printer;
            options.notices = m_notices;
            return options;
        }());
        break;
    case SettingsPageState::View::UrlSettings:
        // The form takes the service by value. The pointer must not be null even during
        // construction, because this is the view the page starts with.
        m_form = new UrlSettings(*m_sources, m_notices);
        break;
    case SettingsPageState::View::OwnerAlerts:
        // The form gets the pointer as it is at this moment, so setOwnerAlerts has to be called
        // before this view is opened; a form already open does not pick up a later value.
        m_form = new OwnerAlertSettingsForm(m_ownerAlerts, m_notices);
        break;
    }
    // Adding the form to the layout makes the content panel its parent, and so its owner.
    m_contentLayout->addWidget(m_form);
}

void SettingsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitPanels();
}

void SettingsPage::fitPanels() {
    // With a window 1000 high the panels want 950. A page 980 high lets them have it, while a page
    // 900 high holds them to 900.
    const int wanted = static_cast<int>(window()->height() * heightShare);
    const int panelHeight = qMax(0, qMin(wanted, height()));
    m_sidePanel->setFixedHeight(panelHeight);
    m_contentPanel->setFixedHeight(panelHeight);
}
