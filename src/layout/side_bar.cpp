/*
 * Builds the bar from the shared menu list and finds its entries again by title. The entries sit
 * at the top, the stretch after them takes up the spare height, and the health lights, added last,
 * therefore land at the bottom edge.
 */
#include "layout/side_bar.h"

#include "layout/health_lights.h"
#include "ui/app_theme.h"

#include <QVBoxLayout>

SideBar::SideBar(SideBarMenuItem::NavigateCallback onNavigate, StationHealth* health,
                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("sideBar"));
    setFixedWidth(barWidth);
    // A child widget is not filled by default, so without this the orange set on the Window role
    // would not show.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, AppTheme::sideBarOrange);
    setPalette(colours);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const MenuItem& menuItem : menuItems()) {
        auto* entry = new SideBarMenuItem(menuItem, onNavigate, this);
        layout->addWidget(entry);
        m_items.append(entry);
    }
    layout->addStretch(1);
    if (health) {
        m_healthLights = new HealthLights(health, this);
        layout->addWidget(m_healthLights);
    }
}

SideBarMenuItem* SideBar::item(const QString& title) const {
    for (SideBarMenuItem* entry : m_items) {
        if (entry->menuItem().title == title)
            return entry;
    }
    return nullptr;
}
