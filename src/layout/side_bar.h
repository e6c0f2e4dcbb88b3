#pragma once

#include "layout/side_bar_menu_item.h"

#include <QList>
#include <QWidget>

class HealthLights;
class StationHealth;

// The 80-pixel orange bar at the left of the main layout with one entry per menu item, stacked
// from the top in menu order, all calling the same onNavigate, and the station's health lights
// at the bottom (when a health is given).
class SideBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int barWidth = 80;

    explicit SideBar(SideBarMenuItem::NavigateCallback onNavigate, StationHealth* health = nullptr,
                     QWidget* parent = nullptr);

    const QList<SideBarMenuItem*>& items() const { return m_items; }
    // The entry with this title, or null.
    SideBarMenuItem* item(const QString& title) const;
    // Null without a health.
    HealthLights* healthLights() const { return m_healthLights; }

private:
    QList<SideBarMenuItem*> m_items;
    HealthLights* m_healthLights = nullptr;
};
