#pragma once

#include <QWidget>

class QScrollArea;
class QVBoxLayout;
class SideBar;

// The frame of the station once a source is saved: the sidebar along the left edge and, beside
// it, a scrolling content area showing one page (the orders page at first, the settings
// page or the reports page) inset by contentPadding on all four sides.
class MainLayout : public QWidget {
    Q_OBJECT

public:
    explicit MainLayout(qreal contentPadding, QWidget* parent = nullptr);

    qreal contentPadding() const { return m_contentPadding; }
    QWidget* currentPage() const { return m_currentPage; }
    SideBar* sideBar() const { return m_sideBar; }
    QScrollArea* contentArea() const { return m_contentArea; }

    // "Home" shows a new orders page, "Settings" a new settings page and "Reports" a new
    // reports page, unless a page of that kind is shown already; the page left is deleted at
    // once, so it must not be the caller. Any other title does nothing.
    void navigateTo(const QString& title);

private:
    void showPage(QWidget* page);

    qreal m_contentPadding;
    SideBar* m_sideBar;
    QScrollArea* m_contentArea;
    QVBoxLayout* m_contentLayout;
    QWidget* m_currentPage = nullptr;
};
