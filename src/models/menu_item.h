#pragma once

#include <QList>
#include <QString>

// One sidebar entry: its title (also the key of navigation) and its icon, the resource path of
// one of our SVG icons.
struct MenuItem {
    QString title;
    QString icon;
};

// The six sidebar entries in their order, built once on first use.
const QList<MenuItem>& menuItems();
