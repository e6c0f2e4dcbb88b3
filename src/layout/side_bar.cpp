#include "layout/side_bar.h"

#include "app/app_theme.h"

#include <QVBoxLayout>

SideBar::SideBar(SideBarMenuItem::NavigateCallback onNavigate, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sideBar"));
    setFixedWidth(barWidth);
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
}

SideBarMenuItem* SideBar::item(const QString& title) const {
    for (SideBarMenuItem* entry : m_items) {
        if (entry->menuItem().title == title)
            return entry;
    }
    return nullptr;
}
