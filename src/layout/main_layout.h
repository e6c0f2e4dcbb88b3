#pragma once

#include <QWidget>

class QScrollArea;
class QVBoxLayout;
class SideBar;
class StationHealth;

// The frame of the station once a source is saved: the sidebar along the left edge and, beside
// it, a scrolling content area showing one page (the orders page at first, the settings
// page or the reports page) inset by contentPadding on all four sides. It holds the station's
// health for as long as it lives, so the health survives page switches: every orders page
// reports into it and the sidebar's lights show it.
class MainLayout : public QWidget {
    Q_OBJECT

public:
    // Makes the station's health (the orders page's default clock and poll interval) and reports
    // the machine's audio outputs to its sound light.
    explicit MainLayout(qreal contentPadding, QWidget* parent = nullptr);
    // Uses `health` (not owned; it must outlive the layout) as it is: tests hand in their own.
    MainLayout(qreal contentPadding, StationHealth* health, QWidget* parent = nullptr);

    qreal contentPadding() const { return m_contentPadding; }
    QWidget* currentPage() const { return m_currentPage; }
    SideBar* sideBar() const { return m_sideBar; }
    QScrollArea* contentArea() const { return m_contentArea; }
    StationHealth* health() const { return m_health; }

    // "Home" shows a new orders page, "Settings" a new settings page and "Reports" a new
    // reports page, unless a page of that kind is shown already; the page left is deleted at
    // once, so it must not be the caller. Any other title does nothing.
    void navigateTo(const QString& title);

private:
    void showPage(QWidget* page);

    qreal m_contentPadding;
    StationHealth* m_health;
    SideBar* m_sideBar;
    QScrollArea* m_contentArea;
    QVBoxLayout* m_contentLayout;
    QWidget* m_currentPage = nullptr;
};
