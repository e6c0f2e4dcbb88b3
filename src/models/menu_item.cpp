/*
 * Holds the sidebar's entries in one static list that callers share by reference; renaming Home,
 * Settings or Reports here alone would leave that entry opening nothing, since
 * MainLayout::navigateTo compares exact titles.
 */
#include "models/menu_item.h"

const QList<MenuItem>& menuItems() {
    static const QList<MenuItem> items{
        {QStringLiteral("Home"), QStringLiteral(":/assets/icons/house.svg")},
        {QStringLiteral("New Order"), QStringLiteral(":/assets/icons/list_sheet.svg")},
        {QStringLiteral("Manage Items"), QStringLiteral(":/assets/icons/pencil.svg")},
        {QStringLiteral("Settings"), QStringLiteral(":/assets/icons/gear.svg")},
        {QStringLiteral("Reports"), QStringLiteral(":/assets/icons/bar_chart.svg")},
        {QStringLiteral("Online orders"), QStringLiteral(":/assets/icons/globe.svg")},
    };
    return items;
}
