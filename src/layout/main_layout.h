#pragma once

#include "services/station_services.h"

#include <QWidget>
#include <memory>

class AlertBanner;
class NewOrderAlert;
class NoticeSink;
class QScrollArea;
class QVBoxLayout;
class SideBar;
class StationHealth;

// The frame of the station once a source is saved: the sidebar along the left edge and, beside
// it, a scrolling content area showing one page (the orders page at first, the settings
// page or the reports page) inset by contentPadding on all four sides. The pages observe the
// station's services, which live on when a page goes: the intake keeps polling, printing and
// ringing on every page. Over the settings and reports pages a banner flashes while the alert
// is on (the orders page has its own), and a new order raises the window there too.
class MainLayout : public QWidget {
    Q_OBJECT

public:
    // Without a health model in `station`, the layout makes one (the default poll interval) and
    // reports the machine's audio outputs to its sound light, asked on `station.audioThread`.
    // The pages' notices go to `notices` (noticesOrOwn).
    explicit MainLayout(qreal contentPadding, StationServices station = {},
                        std::shared_ptr<NoticeSink> notices = nullptr, QWidget* parent = nullptr);

    qreal contentPadding() const { return m_contentPadding; }
    QWidget* currentPage() const { return m_currentPage; }
    SideBar* sideBar() const { return m_sideBar; }
    QScrollArea* contentArea() const { return m_contentArea; }
    StationHealth* health() const { return m_station.health; }
    const StationServices& station() const { return m_station; }
    // The banner over the pages other than the orders page.
    AlertBanner* alertBanner() const { return m_banner; }

    // "Home" shows a new orders page, "Settings" a new settings page and "Reports" a new
    // reports page, unless a page of that kind is shown already; the page left is deleted at
    // once, so it must not be the caller. Any other title does nothing.
    void navigateTo(const QString& title);

private:
    void showPage(QWidget* page);

    qreal m_contentPadding;
    StationServices m_station;
    std::shared_ptr<NoticeSink> m_notices;
    SideBar* m_sideBar;
    AlertBanner* m_banner;
    NewOrderAlert* m_alert;
    QScrollArea* m_contentArea;
    QVBoxLayout* m_contentLayout;
    QWidget* m_currentPage = nullptr;
};
